import assert from 'node:assert/strict';
import { test } from 'node:test';
import { NetworkError } from '../src/core/protocol';
import { WorkerLike, WorkerPool } from '../src/web/worker_pool';

// A worker that keeps its jobs until the test answers them, or answers nothing at all.
class FakeWorker implements WorkerLike {
  onmessage: WorkerLike['onmessage'] = null;
  onerror: WorkerLike['onerror'] = null;
  readonly jobs: { id: number }[] = [];
  terminated = false;

  postMessage(job: { id: number }): void {
    this.jobs.push(job);
  }

  terminate(): void {
    this.terminated = true;
  }

  answer(value: unknown): void {
    const job = this.jobs.shift();
    this.onmessage?.call(this as unknown as Worker, { data: { id: job?.id, value } } as MessageEvent);
  }
}

function pool(size: number) {
  const workers: FakeWorker[] = [];
  const lanes = new WorkerPool(() => {
    const worker = new FakeWorker();
    workers.push(worker);
    return worker;
  }, size);
  return { lanes, workers };
}

async function takenByASecondWorker(lanes: WorkerPool, workers: FakeWorker[]) {
  const next = lanes.run<string>({ op: 'sha256' });
  assert.equal(workers.length, 2);
  workers[1].answer('abc');
  assert.equal(await next, 'abc');
}

test('a worker that never answers an abandoned job is ended and a fresh one takes the next', async () => {
  const { lanes, workers } = pool(1);
  const round = new AbortController();
  const hung = lanes.run({ op: 'upload' }, round.signal);
  const digest = lanes.run({ op: 'sha256' });
  round.abort();
  await assert.rejects(hung, { name: 'AbortError' });
  assert.equal(workers[0].terminated, true);
  // Left on the ended worker, the digest would never settle.
  await assert.rejects(digest, NetworkError);
  await takenByASecondWorker(lanes, workers);
});

test('a worker whose script did not load is replaced and its jobs are retried as a broken connection', async () => {
  const { lanes, workers } = pool(1);
  const job = lanes.run({ op: 'sha256' });
  workers[0].onerror?.call(workers[0] as unknown as Worker, new Event('error') as ErrorEvent);
  await assert.rejects(job, NetworkError);
  assert.equal(workers[0].terminated, true);
  await takenByASecondWorker(lanes, workers);
});

test('answers reach their jobs and a busy pool adds workers up to its size', async () => {
  const { lanes, workers } = pool(2);
  const first = lanes.run<number>({ op: 'sha256' });
  const second = lanes.run<number>({ op: 'sha256' });
  const third = lanes.run<number>({ op: 'sha256' });
  assert.equal(workers.length, 2);
  workers[1].answer(2);
  workers[0].answer(1);
  workers[0].answer(3);
  assert.deepEqual(await Promise.all([first, second, third]), [1, 2, 3]);
  assert.equal(workers.some((w) => w.terminated), false);
});
