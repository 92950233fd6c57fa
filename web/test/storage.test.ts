import assert from 'node:assert/strict';
import { test } from 'node:test';
import { KeyValue, PageStore } from '../src/core/storage';

class MemoryStorage implements KeyValue {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

const pairing = { token: 't'.repeat(43), receiverId: 'R1', receiverName: 'PC', deviceId: 'D1', deviceName: 'iPhone' };

test('the device id is made once and kept', () => {
  const store = new PageStore(new MemoryStorage());
  assert.equal(store.deviceId(() => 'first'), 'first');
  assert.equal(store.deviceId(() => 'second'), 'first');
});

test('a pairing is kept whole, and a damaged one counts as none', () => {
  const kv = new MemoryStorage();
  const store = new PageStore(kv);
  store.savePairing(pairing);
  assert.deepEqual(new PageStore(kv).pairing(), pairing);
  kv.setItem('tolka.pairing', JSON.stringify({ ...pairing, token: 5 }));
  assert.equal(store.pairing(), null);
  kv.setItem('tolka.pairing', '{broken');
  assert.equal(store.pairing(), null);
  store.forgetPairing();
  assert.equal(store.pairing(), null);
});

test('an unfinished transfer is found by its files and computer, and forgotten when stale', () => {
  let now = 1_000_000;
  const kv = new MemoryStorage();
  const store = new PageStore(kv, () => now);
  store.rememberTransfer('[["a",1,2]]', 'R1', ['AAAAAAAAAAAAAAAAAAAAAA']);
  assert.deepEqual(store.unfinished('[["a",1,2]]', 'R1'), ['AAAAAAAAAAAAAAAAAAAAAA']);
  assert.equal(store.unfinished('[["a",1,3]]', 'R1'), null);
  assert.equal(store.unfinished('[["a",1,2]]', 'R2'), null);
  store.forgetTransfer('[["a",1,2]]');
  assert.equal(store.unfinished('[["a",1,2]]', 'R1'), null);
  store.rememberTransfer('[["b",1,2]]', 'R1', ['BBBBBBBBBBBBBBBBBBBBBB']);
  now += 3 * 24 * 3600 * 1000;
  assert.equal(store.unfinished('[["b",1,2]]', 'R1'), null);
});

test('a browser that refuses to store does not stop the page', () => {
  const kv = new MemoryStorage();
  kv.setItem = () => {
    throw new Error('QuotaExceededError');
  };
  const store = new PageStore(kv);
  assert.doesNotThrow(() => store.savePairing(pairing));
  assert.equal(store.pairing(), null);
});
