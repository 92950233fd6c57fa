import assert from 'node:assert/strict';
import { test } from 'node:test';
import { base64UrlNoPad, isValidFileId, isValidTransferId, randomId } from '../src/core/ids';
import { batchesOf, maxFilesPerTransfer, signatureOf } from '../src/core/manifest';
import { planFrom } from '../src/core/plan';
import { ProtocolError } from '../src/core/protocol';
import { webcrypto } from 'node:crypto';

const picked = (n: number) => Array.from({ length: n }, (_, i) => ({ name: `IMG_${i}.jpg`, size: i, lastModified: 5 }));

test('transfer ids are 22 base64url characters that the computer accepts', () => {
  const id = randomId(16, (b) => webcrypto.getRandomValues(b));
  assert.equal(id.length, 22);
  assert.ok(isValidTransferId(id));
  assert.equal(base64UrlNoPad(new Uint8Array([0xfb, 0xff])), '-_8');
  assert.equal(base64UrlNoPad(new Uint8Array([0x4d, 0x61, 0x6e])), 'TWFu');
});

test('a manifest numbers its files from 1 with their names and sizes', () => {
  const [batch] = batchesOf(picked(3), () => 'transfer-1');
  assert.deepEqual(batch.entries, [
    { id: '1', name: 'IMG_0.jpg', size: 0 },
    { id: '2', name: 'IMG_1.jpg', size: 1 },
    { id: '3', name: 'IMG_2.jpg', size: 2 },
  ]);
  assert.ok(batch.entries.every((e) => isValidFileId(e.id)));
});

test('more than 10000 files are split into transfers of their own', () => {
  let n = 0;
  const batches = batchesOf(picked(maxFilesPerTransfer * 2 + 1), () => `transfer-${++n}`);
  assert.deepEqual(batches.map((b) => [b.transferId, b.files.length]), [['transfer-1', 10000], ['transfer-2', 10000], ['transfer-3', 1]]);
  assert.equal(batches[1].entries[0].id, '1');
  assert.equal(batches[1].files[0].name, 'IMG_10000.jpg');
  assert.equal(batchesOf(picked(maxFilesPerTransfer), () => 'x').length, 1);
});

test('the signature changes with a name, a size or a modification time', () => {
  const files = picked(2);
  const base = signatureOf(files);
  assert.equal(signatureOf(picked(2)), base);
  for (const change of [{ name: 'other' }, { size: 99 }, { lastModified: 6 }]) {
    assert.notEqual(signatureOf([files[0], { ...files[1], ...change }]), base);
  }
  assert.notEqual(signatureOf([files[1], files[0]]), base);
});

test('resume planning takes each file from the bytes the computer holds', () => {
  const entries = [
    { id: '1', name: 'a', size: 100 },
    { id: '2', name: 'b', size: 100 },
    { id: '3', name: 'c', size: 100 },
    { id: '4', name: 'd', size: 100 },
  ];
  const plan = planFrom(entries, [
    { id: '1', received: 100, done: true },
    { id: '2', received: 40, done: false },
    { id: '3', received: 0, done: false },
    { id: '4', received: 150, done: false },
  ]);
  assert.deepEqual(plan, [
    { held: 100, done: true },
    { held: 40, done: false },
    { held: 0, done: false },
    { held: 0, done: false },
  ]);
  assert.throws(() => planFrom(entries, []), ProtocolError);
  assert.throws(() => planFrom(entries.slice(0, 1), [{ id: '9', received: 0, done: false }]), /file "9"/);
});
