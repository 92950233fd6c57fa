// Saving one offer from the computer: each file not yet confirmed is downloaded, handed to the
// browser's downloads, then confirmed.
import { downloadFile, GetFrom } from './download';
import { ApiError, NetworkError, Offer, OfferedFile } from './protocol';
import { RateMeter } from './rate';
import { Clock, Retrier, Wakeup } from './retry';

export interface OutboxTransport {
  get(transferId: string, fileId: string): GetFrom;
  delivered(transferId: string, fileId: string): Promise<void>;
}

export type Deliver = (blob: Blob, name: string) => void;

export type ReceivePhase = 'receiving' | 'waiting' | 'finished' | 'stopped';

export interface ReceivedFile {
  readonly file: OfferedFile;
  held: number;
  phase: 'waiting' | 'receiving' | 'saved' | 'changed';
}

export type ReceiveOutcome = { kind: 'finished'; changed: string[] } | { kind: 'stopped'; error: Error };

export class OfferSaver {
  readonly files: ReceivedFile[];
  readonly totalBytes: number;
  phase: ReceivePhase = 'receiving';
  retryAt: number | null = null;
  private readonly retrier: Retrier;
  private readonly rateMeter = new RateMeter();

  constructor(
    readonly offer: Offer,
    private readonly transport: OutboxTransport,
    private readonly deliver: Deliver,
    private readonly clock: Clock,
    wakeup: Wakeup,
    private readonly onChange: () => void,
  ) {
    this.files = offer.files.filter((f) => !f.done).map((file) => ({ file, held: 0, phase: 'waiting' }));
    this.totalBytes = this.files.reduce((sum, f) => sum + f.file.size, 0);
    this.retrier = new Retrier(clock, wakeup, (retryAt) => {
      this.retryAt = retryAt;
      this.setPhase(retryAt === null ? 'receiving' : 'waiting');
    });
  }

  get heldBytes(): number {
    return this.files.reduce((sum, f) => sum + f.held, 0);
  }

  rate(): number {
    return this.rateMeter.rate();
  }

  async save(): Promise<ReceiveOutcome> {
    try {
      for (const item of this.files) await this.saveFile(item);
    } catch (error) {
      this.setPhase('stopped');
      return { kind: 'stopped', error: error instanceof Error ? error : new Error(String(error)) };
    }
    this.setPhase('finished');
    return { kind: 'finished', changed: this.files.filter((f) => f.phase === 'changed').map((f) => f.file.name) };
  }

  private async saveFile(item: ReceivedFile): Promise<void> {
    const { id: transferId } = this.offer;
    item.phase = 'receiving';
    this.onChange();
    let blob: Blob;
    try {
      blob = await downloadFile(this.transport.get(transferId, item.file.id), item.file.size, this.retrier, (held) => {
        item.held = held;
        this.rateMeter.add(this.clock.now(), this.heldBytes);
        this.onChange();
      });
    } catch (error) {
      // The computer will never send this file as it was offered; the others may still come.
      if (error instanceof ApiError && error.code === 'source_changed') {
        item.phase = 'changed';
        item.held = 0;
        this.onChange();
        return;
      }
      throw error;
    }
    this.deliver(blob, item.file.name);
    for (;;) {
      try {
        await this.transport.delivered(transferId, item.file.id);
        break;
      } catch (error) {
        if (!(error instanceof NetworkError)) throw error;
        await this.retrier.pause(error);
      }
    }
    this.retrier.succeeded();
    item.phase = 'saved';
    this.onChange();
  }

  private setPhase(phase: ReceivePhase): void {
    this.phase = phase;
    this.onChange();
  }
}
