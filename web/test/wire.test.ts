import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ApiError, NetworkError, ProtocolError } from '../src/core/protocol';
import { errorFromWire, errorToWire } from '../src/core/wire';
import { sayError } from '../src/core/texts';

// What the user is told and what the sender decides from must survive the trip from a worker.
test('failures keep their kind, code and counts across a worker boundary', () => {
  const notReadable = new Error('the file is gone');
  notReadable.name = 'NotReadableError';
  const cases: Error[] = [
    new ApiError(409, 'offset_mismatch', 'Offset does not match', { received: 4096 }),
    new ApiError(507, 'insufficient_storage', 'Not enough space (1000 more bytes needed)'),
    new NetworkError('the upload broke off'),
    new ProtocolError('"received" is missing or has the wrong type'),
    notReadable,
  ];
  for (const original of cases) {
    const copy = errorFromWire(structuredClone(errorToWire(original)));
    assert.equal(copy.constructor, original.constructor, original.message);
    assert.equal(copy.name, original.name);
    assert.equal(copy.message, original.message);
    assert.equal(sayError(copy, 'Desk', 'a.jpg').text, sayError(original, 'Desk', 'a.jpg').text);
    if (original instanceof ApiError) assert.equal((copy as ApiError).received, original.received);
  }
});
