import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ApiError, NetworkError, ProtocolError } from '../src/core/protocol';
import { endTitle, sayError } from '../src/core/texts';

const pc = 'Studio PC';

test('every answer of the computer has a human text and a next step', () => {
  const cases: [unknown, string, string][] = [
    [new NetworkError('refused'), 'Can’t reach Studio PC. Is this phone on the same Wi-Fi?', 'retry'],
    [new ApiError(401, 'unauthorized', 'This device is not paired'), 'This phone is no longer paired with Studio PC. Scan a new code.', 'rescan'],
    [new ApiError(403, 'bad_secret', 'Wrong pairing code'), 'This code didn’t work. Scan the code on Studio PC again.', 'rescan'],
    [new ApiError(403, 'bad_secret', 'This pairing code has expired. Show a new one on the computer.'), 'This code has expired. Show a new one on Studio PC and scan it again.', 'rescan'],
    [new ApiError(403, 'declined', 'Pairing was declined on the computer'), 'Studio PC didn’t accept this phone. Scan a new code to try again.', 'rescan'],
    [new ApiError(409, 'busy', 'Another device is waiting for confirmation'), 'Another phone is waiting for approval on Studio PC. Try again once it’s answered.', 'retry'],
    [new ApiError(507, 'insufficient_storage', 'Not enough free space on the computer (2500000 more bytes needed)'), 'Not enough free space on Studio PC: 2.5\u00a0MB more is needed.', 'retry'],
    [new ApiError(507, 'insufficient_storage', 'The computer’s disk is full', { received: 4 }), 'The disk of Studio PC is full. Free some space there, then try again.', 'retry'],
    [new ApiError(410, 'cancelled', 'Cancelled on the computer'), 'Cancelled on Studio PC.', 'none'],
    [new ApiError(422, 'checksum_mismatch', 'File arrived damaged; send it again'), '“clip.mov” arrived damaged twice. Send it again.', 'none'],
    [new ApiError(409, 'source_changed', 'clip.mov was changed or deleted on the computer'), '“clip.mov” was changed or deleted on Studio PC, so it can’t be received.', 'none'],
    [new ApiError(400, 'bad_request', 'a transfer needs 1 to 10000 files'), 'Too many files at once. Pick at most 10,000.', 'none'],
    [new ApiError(500, 'internal', 'disk on fire'), 'Something went wrong on Studio PC: disk on fire', 'retry'],
    [new ApiError(502, 'http', ''), 'Something went wrong on Studio PC: error 502', 'retry'],
    [new ProtocolError('"files" is missing or has the wrong type'), 'Studio PC gave an answer this page doesn’t understand ("files" is missing or has the wrong type).', 'retry'],
    [Object.assign(new Error('gone'), { name: 'NotReadableError' }), '“clip.mov” can’t be read any more on this phone. Pick it again.', 'none'],
  ];
  for (const [error, text, next] of cases) assert.deepEqual(sayError(error, pc, 'clip.mov'), { text, next }, text);
});

test('a screen that ends the course is headed by what happened, not by the pairing', () => {
  const cases: [unknown, string][] = [
    [new ApiError(401, 'unauthorized', 'This device is not paired'), 'No longer paired'],
    [new ApiError(403, 'bad_secret', 'This pairing code has expired. Show a new one on the computer.'), 'Code expired'],
    [new ApiError(403, 'bad_secret', 'Wrong pairing code'), 'Code didn’t work'],
    [new ApiError(403, 'declined', 'Pairing was declined on the computer'), 'Not accepted'],
    [new ProtocolError('"token" is missing or has the wrong type'), 'Can’t pair'],
  ];
  for (const [error, title] of cases) assert.equal(endTitle(error), title, String(error));
});

test('texts have typographic apostrophes only', () => {
  const said = sayError(new ApiError(403, 'declined', ''), 'Bob\'s <b>PC</b>');
  assert.equal(said.text, 'Bob\'s <b>PC</b> didn’t accept this phone. Scan a new code to try again.');
});
