import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseInvite } from '../src/core/invite';

const good = 'v=1&id=Rcv1d2e3f4g5h6i7j8k9lA&n=Anna%E2%80%99s+PC&h=192.168.1.20%2C10.0.0.5&p=52530&fp=AB%3ACD&s=S3cr3tS3cr3tS3cr3tS3cA';

test('an invitation reads its seven form-encoded parameters', () => {
  const read = parseInvite(`#${good}`);
  assert.deepEqual(read, {
    ok: true,
    invite: {
      receiverId: 'Rcv1d2e3f4g5h6i7j8k9lA',
      name: 'Anna’s PC',
      addresses: ['192.168.1.20', '10.0.0.5'],
      port: 52530,
      fingerprint: 'AB:CD',
      secret: 'S3cr3tS3cr3tS3cr3tS3cA',
    },
  });
});

test('unknown parameters are ignored and the first of a repeated key counts', () => {
  const read = parseInvite(`${good}&extra=1&n=Other`);
  assert.ok(read.ok);
  assert.equal(read.invite.name, 'Anna’s PC');
});

test('a name keeps a literal plus sign written as %2B and markup as text', () => {
  const read = parseInvite(good.replace('Anna%E2%80%99s+PC', '%3Cb%3EC%2B%2B%3C%2Fb%3E'));
  assert.ok(read.ok);
  assert.equal(read.invite.name, '<b>C++</b>');
});

test('broken invitations say what is wrong', () => {
  const cases: [string, string][] = [
    ['', 'incomplete'],
    [good.replace('v=1', 'v=2'), 'version'],
    [good.replace('v=1&', ''), 'incomplete'],
    [good.replace(/&s=[^&]*/, ''), 'incomplete'],
    [good.replace(/&s=[^&]*/, '&s'), 'incomplete'],
    [good.replace('p=52530', 'p=99999'), 'incomplete'],
    [good.replace('p=52530', 'p=52530x'), 'incomplete'],
    [good.replace('n=Anna%E2%80%99s+PC', 'n=%E2%80'), 'encoding'],
    [good.replace('n=Anna%E2%80%99s+PC', 'n=100%'), 'encoding'],
  ];
  for (const [fragment, problem] of cases) assert.deepEqual(parseInvite(fragment), { ok: false, problem }, fragment);
});
