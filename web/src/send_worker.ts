// Hashes, uploads and completes small files off the page's thread: for a thousand photos the
// browser's work per request, not the bytes, takes the time, and several workers share it.
import { Client } from './core/client';
import { sha256Hex } from './core/digest';
import { errorToWire } from './core/wire';

export type SendJob = { id: number } & (
  | { op: 'sha256'; file: Blob }
  | { op: 'upload'; token: string; transferId: string; fileId: string; body: Blob; offset: number }
  | { op: 'complete'; token: string; transferId: string; fileId: string; sha256: string }
);

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<SendJob>) => void) | null;
  postMessage(message: unknown): void;
};

const client = new Client((url, init) => fetch(url, init));

async function perform(job: SendJob): Promise<unknown> {
  switch (job.op) {
    case 'sha256':
      return sha256Hex(await job.file.arrayBuffer());
    case 'upload':
      client.setToken(job.token);
      return client.upload(job.transferId, job.fileId, job.body, job.offset);
    case 'complete':
      client.setToken(job.token);
      return client.complete(job.transferId, job.fileId, job.sha256);
  }
}

scope.onmessage = async (event) => {
  const job = event.data;
  try {
    scope.postMessage({ id: job.id, value: await perform(job) });
  } catch (error) {
    scope.postMessage({ id: job.id, error: errorToWire(error) });
  }
};
