// Jobs for workers of one script, each sent to the least busy of them; answers come back as
// { id, value } or { id, error }. A worker with an abandoned job is ended, not told to stop.
import { NetworkError } from '../core/protocol';
import { WireError, errorFromWire } from '../core/wire';

type Answer = { id: number; value: unknown } | { id: number; error: WireError };

export type WorkerLike = Pick<Worker, 'postMessage' | 'terminate' | 'onmessage' | 'onerror'>;

export const moduleWorker = (url: string) => (): WorkerLike => new Worker(url, { type: 'module' });

interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

class Lane {
  readonly waiting = new Map<number, Waiting>();

  constructor(
    readonly worker: WorkerLike,
    failed: (error: Error) => void,
  ) {
    worker.onmessage = (event: MessageEvent<Answer>) => {
      const answer = event.data;
      const job = this.waiting.get(answer.id);
      if (!job) return;
      this.waiting.delete(answer.id);
      if ('error' in answer) job.reject(errorFromWire(answer.error));
      else job.resolve(answer.value);
    };
    // A bare event, without a message, is a script that did not load: the computer went away.
    worker.onerror = (event) =>
      failed(event.message ? new Error(`a worker of the page failed: ${event.message}`) : new NetworkError('a worker of the page did not load'));
  }

  fail(error: Error): void {
    for (const job of this.waiting.values()) job.reject(error);
    this.waiting.clear();
  }
}

export class WorkerPool {
  private readonly lanes: Lane[] = [];
  private next = 1;

  constructor(
    private readonly start: () => WorkerLike,
    private readonly size: number,
  ) {}

  run<T>(job: Record<string, unknown>, signal?: AbortSignal): Promise<T> {
    const lane = this.pick();
    const id = this.next++;
    return new Promise<T>((resolve, reject) => {
      const onAbort = (): void => {
        lane.waiting.delete(id);
        this.end(lane, new NetworkError('stopped with a worker of the page'));
        reject(new DOMException('stopped', 'AbortError'));
      };
      signal?.addEventListener('abort', onAbort, { once: true });
      const settled = (): void => signal?.removeEventListener('abort', onAbort);
      lane.waiting.set(id, {
        resolve: (value) => (settled(), resolve(value as T)),
        reject: (error) => (settled(), reject(error)),
      });
      lane.worker.postMessage({ ...job, id });
    });
  }

  // Ending a worker stops its requests for certain; a broken one would take jobs and answer none.
  // A fresh worker takes its place when next needed.
  private end(lane: Lane, error: Error): void {
    const at = this.lanes.indexOf(lane);
    if (at < 0) return;
    this.lanes.splice(at, 1);
    lane.worker.terminate();
    lane.fail(error);
  }

  // Workers start when first needed, up to the pool's size.
  private pick(): Lane {
    const idle = this.lanes.find((lane) => lane.waiting.size === 0);
    if (idle) return idle;
    if (this.lanes.length < this.size) {
      const lane: Lane = new Lane(this.start(), (error) => this.end(lane, error));
      this.lanes.push(lane);
      return lane;
    }
    return this.lanes.reduce((a, b) => (b.waiting.size < a.waiting.size ? b : a));
  }
}
