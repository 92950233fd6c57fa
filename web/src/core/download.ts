// One offered file downloaded into a Blob: the bytes are kept as a list of Blob parts, so the
// browser may keep them out of the page's memory, and a broken download resumes with a Range.
import { NetworkError, ProtocolError, isAbort } from './protocol';
import { Retrier } from './retry';

export interface DownloadAnswer {
  status: number;
  body: ReadableStream<Uint8Array> | null;
}

export type GetFrom = (start: number, signal?: AbortSignal) => Promise<DownloadAnswer>;

// Bytes gather in small arrays and fold into a Blob part every few MiB.
const foldBytes = 4 * 1024 * 1024;

class HeldBytes {
  private parts: Blob[] = [];
  private pending: Uint8Array[] = [];
  private pendingBytes = 0;
  size = 0;

  push(chunk: Uint8Array): void {
    this.pending.push(chunk);
    this.pendingBytes += chunk.length;
    this.size += chunk.length;
    if (this.pendingBytes >= foldBytes) this.fold();
  }

  clear(): void {
    this.parts = [];
    this.pending = [];
    this.pendingBytes = 0;
    this.size = 0;
  }

  blob(): Blob {
    this.fold();
    return new Blob(this.parts, { type: 'application/octet-stream' });
  }

  private fold(): void {
    if (this.pending.length === 0) return;
    this.parts.push(new Blob(this.pending as BlobPart[]));
    this.pending = [];
    this.pendingBytes = 0;
  }
}

export async function downloadFile(
  get: GetFrom,
  size: number,
  retrier: Retrier,
  onHeld: (bytes: number) => void,
  signal?: AbortSignal,
): Promise<Blob> {
  const held = new HeldBytes();
  for (;;) {
    const start = held.size;
    try {
      const answer = await get(start, signal);
      // The whole file comes again when the computer did not take the range.
      if (start > 0 && answer.status !== 206) held.clear();
      await readInto(answer.body, held, size, onHeld, signal);
      if (held.size === size) return held.blob();
      if (held.size === start) throw new NetworkError('the download stopped before its end');
    } catch (error) {
      if (signal?.aborted || !(error instanceof NetworkError)) throw error;
      // A break after some bytes is taken up again at once; only a computer that gives nothing is waited for.
      if (held.size === start) await retrier.pause(error, signal);
    }
    if (held.size > start) retrier.succeeded();
  }
}

async function readInto(
  body: ReadableStream<Uint8Array> | null,
  held: HeldBytes,
  size: number,
  onHeld: (bytes: number) => void,
  signal?: AbortSignal,
): Promise<void> {
  if (!body) return;
  const reader = body.getReader();
  try {
    for (;;) {
      let part: ReadableStreamReadResult<Uint8Array>;
      try {
        part = await reader.read();
      } catch (error) {
        if (signal?.aborted || isAbort(error)) throw error;
        throw new NetworkError(`the download broke off: ${String(error)}`);
      }
      if (part.done) return;
      if (held.size + part.value.length > size) throw new ProtocolError('the computer sent more than the file’s size');
      held.push(part.value);
      onHeld(held.size);
    }
  } finally {
    reader.releaseLock();
  }
}

