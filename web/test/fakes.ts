// Stand-ins for the computer, the clock and the hasher, so the page's logic runs in Node.
import { createHash } from 'node:crypto';
import { FileEntry, FileStatus, ApiError, NetworkError } from '../src/core/protocol';
import { Clock } from '../src/core/retry';
import { Hasher, SendFile, UploadTransport } from '../src/core/sender';

export function fileOf(name: string, bytes: Uint8Array | number, lastModified = 1700000000000, type = ''): SendFile {
  const content = typeof bytes === 'number' ? patterned(bytes) : bytes;
  return Object.assign(new Blob([content as BlobPart], { type }), { name, lastModified });
}

export function patterned(size: number, seed = 7): Uint8Array {
  const out = new Uint8Array(size);
  for (let i = 0; i < size; i++) out[i] = (i * 31 + seed) & 0xff;
  return out;
}

export const sha256Hex = (bytes: Uint8Array): string => createHash('sha256').update(bytes).digest('hex');

export const nodeHasher: Hasher = {
  async sha256(file) {
    return sha256Hex(new Uint8Array(await file.arrayBuffer()));
  },
};

// Timers fire on the next turn of the event loop; the clock moves by the delay asked for, and
// every delay is kept so a test can read the back-off.
export class FakeClock implements Clock {
  time = 0;
  readonly delays: number[] = [];
  private next = 1;
  private readonly live = new Set<number>();

  now(): number {
    return this.time;
  }

  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.delays.push(ms);
    this.live.add(id);
    setImmediate(() => {
      if (!this.live.delete(id)) return;
      this.time += ms;
      fn();
    });
    return id;
  }

  clearTimeout(handle: unknown): void {
    this.live.delete(handle as number);
  }
}

interface Held {
  entry: FileEntry;
  bytes: Uint8Array;
  savedAs?: string;
}

// The computer's side of sending, holding the bytes it was given, with faults a test can plan.
export class FakeComputer implements UploadTransport {
  readonly transfers = new Map<string, Held[]>();
  readonly calls: string[] = [];
  // Upload of this file id breaks off once after this many bytes of its body.
  dropAfter = new Map<string, number>();
  // Completions of this file id answered as damaged, this many times.
  damaged = new Map<string, number>();
  // Every request fails as if the computer were away, this many times.
  away = 0;
  failWith: ApiError | null = null;
  inFlight = 0;
  mostInFlight = 0;

  async announce(transferId: string, files: FileEntry[]): Promise<FileStatus[]> {
    this.calls.push(`announce ${transferId}`);
    this.fault();
    let held = this.transfers.get(transferId);
    if (!held) {
      held = files.map((entry) => ({ entry, bytes: new Uint8Array(0) }));
      this.transfers.set(transferId, held);
    }
    return held.map((h) => ({ id: h.entry.id, received: h.bytes.length, done: h.savedAs !== undefined }));
  }

  async upload(transferId: string, fileId: string, body: Blob, offset: number, onSent: (n: number) => void): Promise<number> {
    this.calls.push(`upload ${fileId}@${offset}`);
    this.fault();
    const file = this.file(transferId, fileId);
    if (offset > file.bytes.length) {
      throw new ApiError(409, 'offset_mismatch', `Resume from byte ${file.bytes.length}`, { received: file.bytes.length });
    }
    this.inFlight++;
    this.mostInFlight = Math.max(this.mostInFlight, this.inFlight);
    try {
      await new Promise((resolve) => setImmediate(resolve));
      let bytes = new Uint8Array(await body.arrayBuffer());
      const drop = this.dropAfter.get(fileId);
      if (drop !== undefined) {
        this.dropAfter.delete(fileId);
        bytes = bytes.slice(0, drop);
      }
      const kept = new Uint8Array(offset + bytes.length);
      kept.set(file.bytes.subarray(0, offset));
      kept.set(bytes, offset);
      file.bytes = kept;
      onSent(bytes.length);
      if (drop !== undefined) throw new NetworkError('connection reset');
      return kept.length;
    } finally {
      this.inFlight--;
    }
  }

  async complete(transferId: string, fileId: string, sha256: string): Promise<string> {
    this.calls.push(`complete ${fileId}`);
    this.fault();
    const file = this.file(transferId, fileId);
    if (file.bytes.length !== file.entry.size) {
      throw new ApiError(409, 'incomplete', 'File is not fully received yet', { received: file.bytes.length });
    }
    const damaged = this.damaged.get(fileId) ?? 0;
    if (damaged > 0 || sha256 !== sha256Hex(file.bytes)) {
      this.damaged.set(fileId, damaged - 1);
      file.bytes = new Uint8Array(0);
      throw new ApiError(422, 'checksum_mismatch', 'File arrived damaged; send it again');
    }
    file.savedAs = file.entry.name;
    return file.savedAs;
  }

  async cancel(transferId: string): Promise<void> {
    this.calls.push(`cancel ${transferId}`);
    this.transfers.delete(transferId);
  }

  file(transferId: string, fileId: string): Held {
    const file = this.transfers.get(transferId)?.find((h) => h.entry.id === fileId);
    if (!file) throw new ApiError(404, 'not_found', 'No such transfer or file');
    return file;
  }

  private fault(): void {
    if (this.failWith) throw this.failWith;
    if (this.away > 0) {
      this.away--;
      throw new NetworkError('connection refused');
    }
  }
}
