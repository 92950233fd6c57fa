// Sends the picked files: announces each transfer, uploads several small files side by side
// and big ones alone, completes each with its SHA-256, and carries on by itself after a broken
// connection from what the computer says it holds.
import { Batch, PickedFile } from './manifest';
import { planFrom } from './plan';
import { ApiError, FileEntry, FileStatus, NetworkError, isAbort } from './protocol';
import { RateMeter } from './rate';
import { Clock, Retrier, Wakeup } from './retry';

export interface UploadTransport {
  announce(transferId: string, files: FileEntry[]): Promise<FileStatus[]>;
  // Resolves with the bytes the computer holds after this body.
  upload(
    transferId: string,
    fileId: string,
    body: Blob,
    offset: number,
    onSent: (bytes: number) => void,
    signal: AbortSignal,
  ): Promise<number>;
  complete(transferId: string, fileId: string, sha256: string, signal: AbortSignal): Promise<string>;
  cancel(transferId: string): Promise<void>;
}

export interface Hasher {
  sha256(file: Blob): Promise<string>;
}

export type SendFile = Blob & PickedFile;

export type FilePhase = 'waiting' | 'sending' | 'done' | 'damaged';

export interface FileProgress {
  readonly file: SendFile;
  held: number;
  phase: FilePhase;
}

export type SendPhase = 'announcing' | 'sending' | 'waiting' | 'finished' | 'stopped' | 'cancelled';

export type SendOutcome =
  | { kind: 'finished'; damaged: string[] }
  | { kind: 'stopped'; error: Error; fileName?: string }
  | { kind: 'cancelled' };

export interface SenderOptions<F extends SendFile> {
  batches: Batch<F>[];
  transport: UploadTransport;
  hasher: Hasher;
  clock: Clock;
  wakeup: Wakeup;
  newTransferId: () => string;
  onChange: () => void;
  // A transfer id was replaced; the caller keeps the ids for a later reload.
  onTransferIds?: (ids: string[]) => void;
  inFlight?: number;
  bigFile?: number;
}

// A file that arrives damaged is sent once more from its start before the user is told.
const damagedResends = 1;
// A transfer that vanished from the computer (cleaned up, a new save folder) is announced again.
const vanishedReannouncements = 3;
// Files up to this size go side by side; bigger ones alone, with the whole link to themselves.
const defaultBigFile = 16 * 1024 * 1024;
// Five uploads leave the sixth of the browser's connections to a host for the outbox.
const defaultInFlight = 5;

class Cancelled extends Error {}

class StoppedAt extends Error {
  constructor(
    override readonly cause: Error,
    readonly fileName: string,
  ) {
    super(cause.message);
  }
}

function codeOf(error: unknown): string | undefined {
  const cause = error instanceof StoppedAt ? error.cause : error;
  return cause instanceof ApiError ? cause.code : undefined;
}

export class TransferSender<F extends SendFile> {
  readonly files: FileProgress[];
  phase: SendPhase = 'announcing';
  retryAt: number | null = null;
  lastFailure: Error | null = null;
  readonly totalBytes: number;
  // The files in the order they began to go, for a list of the latest ones.
  readonly started: FileProgress[] = [];
  private held = 0;
  private done = 0;
  private readonly rateMeter = new RateMeter();
  private readonly retrier: Retrier;
  private readonly digests = new Map<FileProgress, Promise<string>>();
  private readonly stop = new AbortController();
  private round = new AbortController();
  private cancelled = false;

  constructor(private readonly options: SenderOptions<F>) {
    this.files = options.batches.flatMap((b) => b.files.map((file) => ({ file, held: 0, phase: 'waiting' as FilePhase })));
    this.totalBytes = this.files.reduce((sum, f) => sum + f.file.size, 0);
    this.retrier = new Retrier(options.clock, options.wakeup, (retryAt) => {
      this.retryAt = retryAt;
      if (retryAt !== null) this.setPhase('waiting');
    });
  }

  // Kept as running totals: a thousand photos report progress thousands of times.
  get heldBytes(): number {
    return this.held;
  }

  get doneCount(): number {
    return this.done;
  }

  rate(): number {
    return this.rateMeter.rate();
  }

  async run(): Promise<SendOutcome> {
    let offset = 0;
    try {
      for (const batch of this.options.batches) {
        await this.runBatch(batch, this.files.slice(offset, offset + batch.files.length));
        offset += batch.files.length;
      }
    } catch (error) {
      if (error instanceof Cancelled || this.cancelled) return this.finish({ kind: 'cancelled' });
      if (error instanceof StoppedAt) return this.finish({ kind: 'stopped', error: error.cause, fileName: error.fileName });
      return this.finish({ kind: 'stopped', error: error instanceof Error ? error : new Error(String(error)) });
    }
    const damaged = this.files.filter((f) => f.phase === 'damaged').map((f) => f.file.name);
    return this.finish({ kind: 'finished', damaged });
  }

  // Cancel here, and tell the computer to drop what it holds of every transfer of this send.
  async cancel(): Promise<void> {
    // Given up after a stop: the outcome was told already, only the phase follows.
    if (this.phase === 'stopped') this.setPhase('cancelled');
    this.cancelled = true;
    this.stop.abort();
    this.round.abort();
    for (const batch of this.options.batches) {
      try {
        await this.options.transport.cancel(batch.transferId);
      } catch (error) {
        console.warn(`Tolka: the computer was not told of the cancel: ${(error as Error).message}`);
      }
    }
  }

  private finish(outcome: SendOutcome): SendOutcome {
    this.retryAt = null;
    this.setPhase(outcome.kind === 'finished' ? 'finished' : outcome.kind);
    return outcome;
  }

  private setPhase(phase: SendPhase): void {
    this.phase = phase;
    this.options.onChange();
  }

  private checkCancelled(): void {
    if (this.cancelled) throw new Cancelled();
  }

  private async runBatch(batch: Batch<F>, files: FileProgress[]): Promise<void> {
    let vanished = 0;
    let replaced = false;
    for (;;) {
      this.checkCancelled();
      try {
        this.setPhase('announcing');
        const statuses = await this.options.transport.announce(batch.transferId, batch.entries);
        planFrom(batch.entries, statuses).forEach((state, i) => {
          if (files[i].phase === 'done' || files[i].phase === 'damaged') return;
          this.setHeld(files[i], state.held);
          if (state.done) this.setFilePhase(files[i], 'done');
        });
        this.retrier.succeeded();
        this.rateMeter.reset();
        this.setPhase('sending');
        await this.sendAll(batch, files);
        return;
      } catch (error) {
        this.checkCancelled();
        if (error instanceof NetworkError) {
          this.lastFailure = error;
          await this.retrier.pause(error, this.stop.signal);
          continue;
        }
        const code = codeOf(error);
        if (code === 'not_found' && ++vanished <= vanishedReannouncements) continue;
        // The remembered id belongs to other files on the computer: start this transfer afresh.
        if (code === 'manifest_mismatch' && !replaced) {
          replaced = true;
          batch.transferId = this.options.newTransferId();
          this.options.onTransferIds?.(this.options.batches.map((b) => b.transferId));
          continue;
        }
        throw error;
      }
    }
  }

  private async sendAll(batch: Batch<F>, files: FileProgress[]): Promise<void> {
    this.round = new AbortController();
    const signal = this.round.signal;
    const bigFile = this.options.bigFile ?? defaultBigFile;
    const inFlight = this.options.inFlight ?? defaultInFlight;
    const running = new Set<Promise<void>>();
    let failure: unknown = null;
    for (let i = 0; i < files.length && failure === null; i++) {
      if (files[i].phase === 'done' || files[i].phase === 'damaged') continue;
      const big = files[i].file.size > bigFile;
      while (running.size >= (big ? 1 : inFlight) && failure === null) await Promise.race(running);
      if (failure !== null) break;
      const sending: Promise<void> = this.sendFile(batch, i, files[i], signal)
        .catch((error: unknown) => {
          if (failure === null) {
            failure = error;
            this.round.abort();
          }
        })
        .finally(() => running.delete(sending));
      running.add(sending);
    }
    await Promise.all(running);
    if (failure !== null) throw failure;
  }

  private digestOf(progress: FileProgress): Promise<string> {
    let digest = this.digests.get(progress);
    if (!digest) {
      digest = this.options.hasher.sha256(progress.file);
      digest.catch(() => this.digests.delete(progress));
      this.digests.set(progress, digest);
    }
    return digest;
  }

  private async sendFile(batch: Batch<F>, index: number, progress: FileProgress, signal: AbortSignal): Promise<void> {
    const { transport } = this.options;
    const fileId = batch.entries[index].id;
    const size = progress.file.size;
    let damaged = 0;
    this.setFilePhase(progress, 'sending');
    this.options.onChange();
    // Hashing starts with the upload and runs beside it in the worker.
    let digest = this.digestOf(progress);
    for (;;) {
      if (signal.aborted) throw new NetworkError('stopped with the other uploads');
      try {
        if (progress.held < size) {
          const offset = progress.held;
          const received = await transport.upload(
            batch.transferId,
            fileId,
            offset === 0 ? progress.file : progress.file.slice(offset),
            offset,
            (sent) => this.noteSent(progress, offset + sent),
            signal,
          );
          // Only progress counts as success, so a computer that keeps taking nothing is waited for.
          if (received <= offset) throw new NetworkError('the computer stopped taking data');
          this.noteSent(progress, Math.min(received, size));
          this.retrier.succeeded();
          continue;
        }
        // Stopped with the round too: a request left hanging would hold the whole round.
        await transport.complete(batch.transferId, fileId, await digest, signal);
        this.setFilePhase(progress, 'done');
        this.retrier.succeeded();
        this.options.onChange();
        return;
      } catch (error) {
        if (isAbort(error)) throw new NetworkError('stopped with the other uploads');
        if (error instanceof NetworkError) throw error;
        if (!(error instanceof ApiError)) throw new StoppedAt(error as Error, progress.file.name);
        if (error.code === 'offset_mismatch' && error.received !== undefined) {
          this.noteSent(progress, Math.min(error.received, size));
        } else if (error.code === 'incomplete' && error.received !== undefined) {
          this.noteSent(progress, Math.min(error.received, size));
        } else if (error.code === 'already_done') {
          this.noteSent(progress, size);
        } else if (error.code === 'checksum_mismatch' && ++damaged <= damagedResends) {
          this.digests.delete(progress);
          digest = this.digestOf(progress);
          this.noteSent(progress, 0);
        } else if (error.code === 'checksum_mismatch') {
          this.setFilePhase(progress, 'damaged');
          this.options.onChange();
          return;
        } else {
          throw new StoppedAt(error, progress.file.name);
        }
      }
    }
  }

  private setFilePhase(progress: FileProgress, phase: FilePhase): void {
    if (progress.phase === 'waiting' && phase === 'sending') this.started.push(progress);
    this.done += Number(phase === 'done') - Number(progress.phase === 'done');
    progress.phase = phase;
  }

  private setHeld(progress: FileProgress, held: number): void {
    this.held += held - progress.held;
    progress.held = held;
  }

  private noteSent(progress: FileProgress, held: number): void {
    this.setHeld(progress, held);
    this.rateMeter.add(this.options.clock.now(), this.heldBytes);
    this.options.onChange();
  }
}
