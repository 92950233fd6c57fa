// Hashes, uploads and completes small files off the page's thread: for a thousand photos the
// browser's work per request, not the bytes, takes the time, and several workers share it.
import { Client } from './core/client';
import { sha256Hex } from './core/digest';
import { errorToWire } from './core/wire';

export type SendJob = { id: number } & (
  | { op: 'sha256'; file: Blob }
  | { op: 'upload'; token: string; transferId: string; fileId: string; body: Blob; offset: number }
  | { op: 'complete'; token: string; transferId: string; fileId: string; sha256: string }
  | { op: 'abort' }
);

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<SendJob>) => void) | null;
  postMessage(message: unknown): void;
};

const client = new Client((url, init) => fetch(url, init));
const running = new Map<number, AbortController>();

async function perform(job: SendJob, signal: AbortSignal): Promise<unknown> {
  switch (job.op) {
    case 'sha256':
      return sha256Hex(await job.file.arrayBuffer());
    case 'upload':
      client.setToken(job.token);
      return client.upload(job.transferId, job.fileId, job.body, job.offset, signal);
    case 'complete':
      client.setToken(job.token);
      return client.complete(job.transferId, job.fileId, job.sha256, signal);
    default:
      return undefined;
  }
}

scope.onmessage = async (event) => {
  const job = event.data;
  if (job.op === 'abort') return running.get(job.id)?.abort();
  const stop = new AbortController();
  running.set(job.id, stop);
  try {
    scope.postMessage({ id: job.id, value: await perform(job, stop.signal) });
  } catch (error) {
    scope.postMessage({ id: job.id, error: errorToWire(error) });
  } finally {
    running.delete(job.id);
  }
};
