// Waits on the computer's outbox while the page is open, and hands each answer on.
import { ApiError, NetworkError, Offer } from './protocol';
import { Clock, Retrier, Wakeup, wait } from './retry';

export type Poll = (waitSeconds: number, signal: AbortSignal) => Promise<Offer[]>;

// The computer answers at once while it offers something; this keeps the page from asking without pause.
const idleWhileOfferedMs = 5000;
const longestWaitSeconds = 30;

export interface OutboxEvents {
  offers(offers: Offer[]): void;
  unreachable(error: Error | null): void;
  // An answer that ends the watching, such as 401 for a phone that was unpaired.
  refused(error: ApiError): void;
}

export class OutboxWatcher {
  private readonly stopper = new AbortController();
  private readonly retrier: Retrier;

  constructor(
    private readonly poll: Poll,
    private readonly clock: Clock,
    private readonly wakeup: Wakeup,
    private readonly events: OutboxEvents,
  ) {
    this.retrier = new Retrier(clock, wakeup);
  }

  stop(): void {
    this.stopper.abort();
  }

  async run(): Promise<void> {
    const signal = this.stopper.signal;
    while (!signal.aborted) {
      try {
        const offers = await this.poll(longestWaitSeconds, signal);
        this.retrier.succeeded();
        this.events.unreachable(null);
        this.events.offers(offers);
        if (offers.length > 0) await wait(idleWhileOfferedMs, this.clock, this.wakeup, signal);
      } catch (error) {
        if (signal.aborted) return;
        if (error instanceof ApiError && error.status === 401) {
          this.events.refused(error);
          return;
        }
        const failure = error instanceof Error ? error : new Error(String(error));
        if (error instanceof NetworkError) this.events.unreachable(failure);
        else console.warn(`Tolka: the outbox answered: ${failure.message}`);
        await this.retrier.pause(failure, signal);
      }
    }
  }
}
