// Hashes one file at a time, reading it in pieces so that no file is held whole.
import { createSHA256 } from 'hash-wasm';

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

async function hash(job: Job): Promise<void> {
  try {
    const hasher = await createSHA256();
    hasher.init();
    for (let at = 0; at < job.file.size; at += pieceBytes) {
      hasher.update(new Uint8Array(await job.file.slice(at, at + pieceBytes).arrayBuffer()));
    }
    scope.postMessage({ id: job.id, hex: hasher.digest('hex') });
  } catch (error) {
    const e = error instanceof Error ? error : new Error(String(error));
    scope.postMessage({ id: job.id, error: e.message, name: e.name });
  }
}

scope.onmessage = (event) => {
  queue = queue.then(() => hash(event.data));
};
