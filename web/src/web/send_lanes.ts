// Uploads and completions through the send workers: small bodies go there whole, without
// progress events; bigger ones by XMLHttpRequest on the page, which reports their progress.
import { UploadTransport } from '../core/sender';
import { WorkerPool } from './worker_pool';

// Bodies up to this size are over before a frame is drawn, so their progress is not missed.
const quietUploadBytes = 1024 * 1024;

export function laneTransport(
  lanes: WorkerPool,
  token: () => string,
  loudUpload: UploadTransport['upload'],
): Pick<UploadTransport, 'upload' | 'complete'> {
  return {
    upload: (transferId, fileId, body, offset, onSent, signal) =>
      body.size > quietUploadBytes
        ? loudUpload(transferId, fileId, body, offset, onSent, signal)
        : lanes.run({ op: 'upload', token: token(), transferId, fileId, body, offset }, signal),
    complete: (transferId, fileId, sha256, signal) => lanes.run({ op: 'complete', token: token(), transferId, fileId, sha256 }, signal),
  };
}
