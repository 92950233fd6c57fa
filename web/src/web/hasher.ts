// SHA-256 of picked files, computed in a worker so the page never stalls.
import { Hasher } from '../core/sender';

type Answer = { id: number; hex: string } | { id: number; error: string; name: string };

export class WorkerHasher implements Hasher {
  private readonly worker: Worker;
  private readonly waiting = new Map<number, { resolve: (hex: string) => void; reject: (e: Error) => void }>();
  private next = 1;

  constructor(url: string) {
    this.worker = new Worker(url, { type: 'module' });
    this.worker.onmessage = (event: MessageEvent<Answer>) => {
      const answer = event.data;
      const job = this.waiting.get(answer.id);
      if (!job) return;
      this.waiting.delete(answer.id);
      if ('hex' in answer) {
        job.resolve(answer.hex);
      } else {
        const error = new Error(answer.error);
        error.name = answer.name;
        job.reject(error);
      }
    };
    this.worker.onerror = (event) => {
      const error = new Error(`the hashing worker failed: ${event.message}`);
      for (const job of this.waiting.values()) job.reject(error);
      this.waiting.clear();
    };
  }

  sha256(file: Blob): Promise<string> {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, file });
    });
  }
}
