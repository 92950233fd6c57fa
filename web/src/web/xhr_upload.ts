// Uploads go by XMLHttpRequest for its progress events; the body is a slice of the picked
// File, which the browser streams from storage.
import { filePath } from '../core/client';
import { NetworkError, asObject, errorFromBody, member } from '../core/protocol';
import { UploadTransport } from '../core/sender';

// As long as the computer waits for a silent upload before it gives up on it.
const stallMs = 60_000;

export function xhrUpload(token: () => string): UploadTransport['upload'] {
  return (transferId, fileId, body, offset, onSent, signal) =>
    new Promise<number>((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      let stall: ReturnType<typeof setTimeout> | undefined;
      const watch = (): void => {
        clearTimeout(stall);
        stall = setTimeout(() => {
          xhr.abort();
          reject(new NetworkError('the upload made no progress for 60 s'));
        }, stallMs);
      };
      const onAbort = (): void => {
        xhr.abort();
        reject(new DOMException('upload stopped', 'AbortError'));
      };
      const end = (): void => {
        clearTimeout(stall);
        signal.removeEventListener('abort', onAbort);
      };
      xhr.open('PUT', `${filePath(transferId, fileId)}?offset=${offset}`);
      xhr.setRequestHeader('Authorization', `Bearer ${token()}`);
      xhr.setRequestHeader('Content-Type', 'application/octet-stream');
      xhr.upload.onprogress = (event) => {
        watch();
        onSent(event.loaded);
      };
      xhr.onload = () => {
        end();
        if (xhr.status !== 200) return reject(errorFromBody(xhr.status, xhr.responseText));
        try {
          resolve(member(asObject(JSON.parse(xhr.responseText), 'upload answer'), 'received', 'number'));
        } catch (error) {
          reject(error);
        }
      };
      xhr.onerror = () => {
        end();
        reject(new NetworkError('the upload broke off'));
      };
      signal.addEventListener('abort', onAbort);
      watch();
      xhr.send(body);
    });
}
