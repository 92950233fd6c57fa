import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatSize, formatTimeLeft, offerSummary } from '../src/core/format';

test('sizes are given in decimal units, short, the unit bound to its number', () => {
  const cases: [number, string][] = [
    [0, '0\u00a0B'],
    [999, '999\u00a0B'],
    [1000, '1.0\u00a0KB'],
    [12_000_000, '12\u00a0MB'],
    [9_960_000, '10\u00a0MB'],
    [999_999, '1.0\u00a0MB'],
    [1_234_567_890, '1.2\u00a0GB'],
    [5e15, '5000\u00a0TB'],
  ];
  for (const [bytes, text] of cases) assert.equal(formatSize(bytes), text, String(bytes));
});

test('time left rounds up seconds and names hours and minutes', () => {
  const cases: [number, number, string | undefined][] = [
    [100, 0, undefined],
    [0, 10, 'a few seconds left'],
    [42, 10, '5 seconds left'],
    [595, 10, '1 minute left'],
    [900, 10, '2 minutes left'],
    [35_700, 10, '1 hour left'],
    [36_600, 10, '1 hour 1 minute left'],
    [93_000, 10, '2 hours 35 minutes left'],
  ];
  for (const [bytes, rate, text] of cases) assert.equal(formatTimeLeft(bytes, rate), text, `${bytes} at ${rate}`);
});

test('an offer is summed up by what is still to come', () => {
  const offer = {
    id: 'T',
    files: [
      { id: '1', name: 'a', size: 4_000_000, done: false },
      { id: '2', name: 'b', size: 8_000_000, done: false },
      { id: '3', name: 'c', size: 1, done: false },
      { id: '4', name: 'd', size: 5_000_000, done: true },
    ],
  };
  assert.equal(offerSummary(offer, 'Studio PC'), '3 files from Studio PC, 12\u00a0MB');
  assert.equal(offerSummary({ id: 'T', files: [offer.files[0]] }, 'PC'), '1 file from PC, 4.0\u00a0MB');
});
