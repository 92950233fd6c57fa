import assert from 'node:assert/strict';
import { test } from 'node:test';
import { batchesOf } from '../src/core/manifest';
import { ApiError } from '../src/core/protocol';
import { Wakeup } from '../src/core/retry';
import { SendFile, TransferSender } from '../src/core/sender';
import { FakeClock, FakeComputer, fileOf, nodeHasher, patterned } from './fakes';

const MiB = 1024 * 1024;

function sending(files: SendFile[], computer: FakeComputer, options: { transferId?: string; bigFile?: number } = {}) {
  const clock = new FakeClock();
  let fresh = 0;
  const sender = new TransferSender({
    batches: batchesOf(files, () => options.transferId ?? `transfer${++fresh}`),
    transport: computer,
    hasher: nodeHasher,
    clock,
    wakeup: new Wakeup(),
    newTransferId: () => `replaced${++fresh}`,
    onChange: () => {},
    bigFile: options.bigFile,
  });
  return { sender, clock };
}

const bytesOf = (computer: FakeComputer, transferId: string, fileId: string) => computer.file(transferId, fileId).bytes;

test('files arrive byte for byte and each is completed', async () => {
  const computer = new FakeComputer();
  const files = [fileOf('a.jpg', 1000), fileOf('b.txt', 0), fileOf('c.mov', 3 * MiB)];
  const { sender } = sending(files, computer, { bigFile: 2 * MiB });
  assert.deepEqual(await sender.run(), { kind: 'finished', damaged: [] });
  assert.deepEqual(bytesOf(computer, 'transfer1', '3'), patterned(3 * MiB));
  assert.equal(bytesOf(computer, 'transfer1', '2').length, 0);
  assert.equal(sender.doneCount, 3);
  assert.equal(sender.heldBytes, sender.totalBytes);
  assert.ok(!computer.calls.includes('upload 2@0'), 'an empty file needs no upload');
});

test('a dropped connection mid-file pauses, announces again and continues from the computer’s count', async () => {
  const computer = new FakeComputer();
  computer.dropAfter.set('1', 700);
  const { sender, clock } = sending([fileOf('clip.mov', 2000)], computer);
  // The computer stays away for three more tries after the drop.
  const upload = computer.upload.bind(computer);
  computer.upload = async (...args) => {
    const result = upload(...args);
    result.catch(() => (computer.away = 3));
    return result;
  };
  assert.equal((await sender.run()).kind, 'finished');
  assert.deepEqual(computer.calls.filter((c) => !c.startsWith('complete')), [
    'announce transfer1',
    'upload 1@0',
    'announce transfer1',
    'announce transfer1',
    'announce transfer1',
    'announce transfer1',
    'upload 1@700',
  ]);
  assert.deepEqual(clock.delays, [1000, 2000, 4000, 8000]);
  assert.deepEqual(bytesOf(computer, 'transfer1', '1'), patterned(2000));
});

test('the back-off doubles up to 30 s and starts again after a success', async () => {
  const computer = new FakeComputer();
  computer.away = 8;
  const { sender, clock } = sending([fileOf('a', 10)], computer);
  assert.equal((await sender.run()).kind, 'finished');
  assert.deepEqual(clock.delays, [1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000]);
});

test('an offset the computer does not hold is corrected from its answer', async () => {
  const computer = new FakeComputer();
  computer.transfers.set('kept-transfer', [{ entry: { id: '1', name: 'a', size: 5000 }, bytes: patterned(5000).slice(0, 1500) }]);
  // The count of the announcement is older than the part file, which another upload cut back.
  const announce = computer.announce.bind(computer);
  computer.announce = async (transferId, files) => (await announce(transferId, files)).map((s) => ({ ...s, received: 4000 }));
  const { sender, clock } = sending([fileOf('a', 5000)], computer, { transferId: 'kept-transfer' });
  assert.equal((await sender.run()).kind, 'finished');
  assert.deepEqual(computer.calls.filter((c) => c.startsWith('upload')), ['upload 1@4000', 'upload 1@1500']);
  assert.deepEqual(clock.delays, []);
  assert.deepEqual(bytesOf(computer, 'kept-transfer', '1'), patterned(5000));
});

test('picking the same files again skips the saved ones and resumes the others', async () => {
  const computer = new FakeComputer();
  const files = [fileOf('a', 100), fileOf('b', 3000), fileOf('c', 100)];
  computer.dropAfter.set('2', 1200);
  computer.away = 0;
  const before = sending(files, computer, { transferId: 'kept-transfer', bigFile: 1000 });
  const upload = computer.upload.bind(computer);
  computer.upload = async (...args) => {
    const answer = upload(...args);
    // The page is closed as the connection drops.
    answer.catch(() => void before.sender.cancel().catch(() => {}));
    return answer;
  };
  await before.sender.run();
  computer.upload = upload;
  // The cancel above dropped the transfer; put back what the computer had kept.
  computer.transfers.set('kept-transfer', [
    { entry: { id: '1', name: 'a', size: 100 }, bytes: patterned(100), savedAs: 'a' },
    { entry: { id: '2', name: 'b', size: 3000 }, bytes: patterned(3000).slice(0, 1200) },
    { entry: { id: '3', name: 'c', size: 100 }, bytes: new Uint8Array(0) },
  ]);
  computer.calls.length = 0;
  const after = sending(files, computer, { transferId: 'kept-transfer', bigFile: 1000 });
  assert.equal((await after.sender.run()).kind, 'finished');
  assert.deepEqual(computer.calls.filter((c) => c.startsWith('upload')), ['upload 2@1200', 'upload 3@0']);
  assert.deepEqual(bytesOf(computer, 'kept-transfer', '2'), patterned(3000));
});

test('a damaged file is sent again from its start once, then reported while the others finish', async () => {
  const computer = new FakeComputer();
  computer.damaged.set('1', 1);
  computer.damaged.set('2', 2);
  const { sender } = sending([fileOf('once.jpg', 500), fileOf('twice.jpg', 500), fileOf('fine.jpg', 500)], computer);
  assert.deepEqual(await sender.run(), { kind: 'finished', damaged: ['twice.jpg'] });
  assert.equal(computer.calls.filter((c) => c === 'upload 1@0').length, 2);
  assert.equal(computer.calls.filter((c) => c === 'upload 2@0').length, 2);
  assert.equal(computer.file('transfer1', '1').savedAs, 'once.jpg');
  assert.equal(computer.file('transfer1', '3').savedAs, 'fine.jpg');
  assert.equal(sender.files[1].phase, 'damaged');
});

test('refusals that retrying cannot mend stop the send with their cause', async () => {
  for (const error of [
    new ApiError(507, 'insufficient_storage', 'The computer’s disk is full', { received: 0 }),
    new ApiError(410, 'cancelled', 'Cancelled on the computer'),
    new ApiError(401, 'unauthorized', 'This device is not paired'),
  ]) {
    const computer = new FakeComputer();
    computer.failWith = error;
    const { sender, clock } = sending([fileOf('a', 10)], computer);
    const outcome = await sender.run();
    assert.equal(outcome.kind, 'stopped');
    assert.equal(outcome.kind === 'stopped' && outcome.error, error);
    assert.deepEqual(clock.delays, [], 'no retry');
  }
});

test('a remembered transfer id that holds other files is replaced by a new one', async () => {
  const computer = new FakeComputer();
  const announce = computer.announce.bind(computer);
  computer.announce = async (transferId, files) => {
    if (transferId === 'kept-transfer') throw new ApiError(409, 'manifest_mismatch', 'This transfer was started with different files');
    return announce(transferId, files);
  };
  const { sender } = sending([fileOf('a', 10)], computer, { transferId: 'kept-transfer' });
  assert.equal((await sender.run()).kind, 'finished');
  assert.equal(computer.file('replaced1', '1').savedAs, 'a');
});

test('small files go five at a time, big files alone', async () => {
  const small = new FakeComputer();
  const smallRun = sending(Array.from({ length: 12 }, (_, i) => fileOf(`p${i}.jpg`, 2000)), small);
  assert.equal((await smallRun.sender.run()).kind, 'finished');
  assert.equal(small.mostInFlight, 5);

  const big = new FakeComputer();
  const bigRun = sending([fileOf('a.mov', 3000), fileOf('b.mov', 3000), fileOf('c.mov', 3000)], big, { bigFile: 1000 });
  assert.equal((await bigRun.sender.run()).kind, 'finished');
  assert.equal(big.mostInFlight, 1);
});

test('cancel tells the computer and ends the send as cancelled', async () => {
  const computer = new FakeComputer();
  computer.away = 1000;
  const { sender } = sending([fileOf('a', 10)], computer);
  const running = sender.run();
  await new Promise((resolve) => setImmediate(resolve));
  await sender.cancel();
  assert.deepEqual(await running, { kind: 'cancelled' });
  assert.ok(computer.calls.includes('cancel transfer1'));
});
