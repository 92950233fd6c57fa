// Pauses between attempts: doubling from 1 s to 30 s, cut short when the user asks to try now,
// the page is shown again or the network comes back.
export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class Wakeup {
  private readonly listeners = new Set<() => void>();

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  wake(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

// Resolves after ms, or at once on a wake-up or an abort.
export function wait(ms: number, clock: Clock, wakeup: Wakeup, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const done = (): void => {
      clock.clearTimeout(timer);
      unsubscribe();
      signal?.removeEventListener('abort', done);
      resolve();
    };
    const timer = clock.setTimeout(done, ms);
    const unsubscribe = wakeup.subscribe(done);
    signal?.addEventListener('abort', done);
  });
}

export const firstPauseMs = 1000;
export const longestPauseMs = 30_000;

export class Retrier {
  private pauseMs = firstPauseMs;

  constructor(
    private readonly clock: Clock,
    private readonly wakeup: Wakeup,
    private readonly onWaiting: (retryAt: number | null, cause: Error | null) => void = () => {},
  ) {}

  succeeded(): void {
    this.pauseMs = firstPauseMs;
  }

  async pause(cause: Error, signal?: AbortSignal): Promise<void> {
    const ms = this.pauseMs;
    this.pauseMs = Math.min(ms * 2, longestPauseMs);
    this.onWaiting(this.clock.now() + ms, cause);
    await wait(ms, this.clock, this.wakeup, signal);
    this.onWaiting(null, null);
  }
}
