import assert from 'node:assert/strict';
import { test } from 'node:test';
import { downloadFile, DownloadAnswer } from '../src/core/download';
import { NetworkError, ProtocolError } from '../src/core/protocol';
import { Retrier, Wakeup } from '../src/core/retry';
import { FakeClock, patterned } from './fakes';

// A body that hands over the given pieces, then either ends or breaks.
function body(pieces: Uint8Array[], breaks = false): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream({
    pull(controller) {
      if (i < pieces.length) controller.enqueue(pieces[i++]);
      else if (breaks) controller.error(new TypeError('network error'));
      else controller.close();
    },
  });
}

function download(size: number, answers: (((start: number) => DownloadAnswer) | null)[]) {
  const starts: number[] = [];
  const clock = new FakeClock();
  let call = 0;
  const result = downloadFile(
    async (start) => {
      starts.push(start);
      const answer = answers[call++];
      if (!answer) throw new NetworkError('computer away');
      return answer(start);
    },
    size,
    new Retrier(clock, new Wakeup()),
    () => {},
  );
  return { result, starts, clock };
}

const bytes = patterned(10_000);

test('a broken download resumes with a range from the bytes already held', async () => {
  const { result, starts, clock } = download(10_000, [
    () => ({ status: 200, body: body([bytes.slice(0, 3000), bytes.slice(3000, 4000)], true) }),
    null,
    (start) => ({ status: 206, body: body([bytes.slice(start, 7000)], true) }),
    (start) => ({ status: 206, body: body([bytes.slice(start)]) }),
  ]);
  const blob = await result;
  assert.deepEqual(starts, [0, 4000, 4000, 7000]);
  assert.deepEqual(new Uint8Array(await blob.arrayBuffer()), bytes);
  assert.deepEqual(clock.delays, [1000], 'a break with progress resumes at once, one without waits');
});

test('a whole answer to a range starts the file again', async () => {
  const { result, starts } = download(10_000, [
    () => ({ status: 200, body: body([bytes.slice(0, 5000)], true) }),
    () => ({ status: 200, body: body([bytes]) }),
  ]);
  assert.deepEqual(new Uint8Array(await (await result).arrayBuffer()), bytes);
  assert.deepEqual(starts, [0, 5000]);
});

test('more bytes than the offered size fail the download', async () => {
  const { result } = download(5000, [() => ({ status: 200, body: body([bytes.slice(0, 6000)]) })]);
  await assert.rejects(result, ProtocolError);
});

test('an empty file is asked for once and gives an empty Blob', async () => {
  const { result, starts } = download(0, [() => ({ status: 200, body: body([]) })]);
  assert.equal((await result).size, 0);
  assert.deepEqual(starts, [0]);
});
