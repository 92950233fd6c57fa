// Jobs for workers of one script, each sent to the least busy of them; answers come back as
// { id, value } or { id, error } and abandoned jobs are told to stop.
import { WireError, errorFromWire } from '../core/wire';

type Answer = { id: number; value: unknown } | { id: number; error: WireError };

interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

class Lane {
  readonly worker: Worker;
  readonly waiting = new Map<number, Waiting>();

  constructor(url: string) {
    this.worker = new Worker(url, { type: 'module' });
    this.worker.onmessage = (event: MessageEvent<Answer>) => {
      const answer = event.data;
      const job = this.waiting.get(answer.id);
      if (!job) return;
      this.waiting.delete(answer.id);
      if ('error' in answer) job.reject(errorFromWire(answer.error));
      else job.resolve(answer.value);
    };
    this.worker.onerror = (event) => {
      const error = new Error(`a worker of the page failed: ${event.message}`);
      for (const job of this.waiting.values()) job.reject(error);
      this.waiting.clear();
    };
  }
}

export class WorkerPool {
  private readonly lanes: Lane[] = [];
  private next = 1;

  constructor(
    private readonly url: string,
    private readonly size: number,
  ) {}

  run<T>(job: Record<string, unknown>, signal?: AbortSignal): Promise<T> {
    const lane = this.pick();
    const id = this.next++;
    return new Promise<T>((resolve, reject) => {
      const onAbort = (): void => {
        lane.waiting.delete(id);
        lane.worker.postMessage({ id, op: 'abort' });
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

  // Workers start when first needed, up to the pool's size.
  private pick(): Lane {
    const idle = this.lanes.find((lane) => lane.waiting.size === 0);
    if (idle) return idle;
    if (this.lanes.length < this.size) {
      const lane = new Lane(this.url);
      this.lanes.push(lane);
      return lane;
    }
    return this.lanes.reduce((a, b) => (b.waiting.size < a.waiting.size ? b : a));
  }
}
