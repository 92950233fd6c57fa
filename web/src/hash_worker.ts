// Hashes one file at a time, reading it in pieces so that no file is held whole; the next piece
// is read while this one is hashed.
import { createSHA256 } from 'hash-wasm';
import { errorToWire } from './core/wire';

const pieceBytes = 4 * 1024 * 1024;

interface Job {
  id: number;
  file: Blob;
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Job>) => void) | null;
  postMessage(message: unknown): void;
};

let queue: Promise<void> = Promise.resolve();

const pieceAt = (file: Blob, at: number): Promise<ArrayBuffer> => file.slice(at, at + pieceBytes).arrayBuffer();

async function hash(job: Job): Promise<void> {
  try {
    const hasher = await createSHA256();
    hasher.init();
    let next = pieceAt(job.file, 0);
    for (let at = 0; at < job.file.size; at += pieceBytes) {
      const piece = await next;
      if (at + pieceBytes < job.file.size) next = pieceAt(job.file, at + pieceBytes);
      hasher.update(new Uint8Array(piece));
    }
    scope.postMessage({ id: job.id, value: hasher.digest('hex') });
  } catch (error) {
    scope.postMessage({ id: job.id, error: errorToWire(error) });
  }
}

scope.onmessage = (event) => {
  queue = queue.then(() => hash(event.data));
};
