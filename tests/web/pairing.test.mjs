// Pairing from the camera's code in a phone's browser, answered on the receiver's console.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { address, computerName } from './harness/network.mjs';
import { withSession } from './harness/session.mjs';

test('pairs from the web address the receiver prints, approved on its console, and stays paired', () =>
  withSession(async (session) => {
    const { receiver, phonePage, page } = session;
    const code = receiver.webAddress();
    assert.ok(code.startsWith(`https://${address}:`) && code.includes('/web/#'), 'the code names the network address, not loopback');
    await phonePage.open(code);
    await phonePage.pair();
    await receiver.waitFor(`Pair with "${session.phoneName}" (${session.phone.engine.platform})? [y/N]`);
    // The secret never stays in the address bar or the history.
    assert.equal(await page.evaluate(() => location.hash), '');
    assert.equal(await page.evaluate(() => location.pathname), '/web/');
    receiver.write('y');
    await phonePage.waitForHome();
    assert.match(await receiver.command('devices', ' · id '), new RegExp(`${session.phoneName} · ${session.phone.engine.platform}`));

    await page.reload({ waitUntil: 'load' });
    await phonePage.waitForHome();
  }));

// The receiver has no setting that shortens the five minutes of a code; a code already used
// (here declined once) answers as an expired one does.
const refusals = [
  ['a phone declined on the computer is told so', 'declined',
    `${computerName} didn’t accept this phone. Scan a new code to try again.`],
  ['a code used once already is told it expired', 'used',
    `This code has expired. Show a new one on ${computerName} and scan it again.`],
  ['a code replaced by a newer one is told it did not work', 'replaced',
    `This code didn’t work. Scan the code on ${computerName} again.`],
];
for (const [name, code, shown] of refusals) {
  test(name, () =>
    withSession(async (session) => {
      const { receiver, phonePage } = session;
      const first = receiver.webAddress();
      if (code === 'replaced') await receiver.newCode();
      await phonePage.open(first);
      await phonePage.pair();
      if (code !== 'replaced') await receiver.answerPairing(session.phoneName, false);
      if (code === 'used') {
        await phonePage.waitForText('didn’t accept this phone');
        await phonePage.open(first);
        await phonePage.pair();
      }
      await phonePage.waitForText(shown);
      assert.match(await receiver.command('devices', '\n'), /No paired phones/);
    }));
}

test('a phone unpaired on the computer is told so', () =>
  withSession(async (session) => {
    const { receiver, phonePage } = session;
    await session.pairPhone();
    await receiver.command(`unpair ${session.phoneName}`, `Unpaired ${session.phoneName}`);
    await phonePage.waitForText(`This phone is no longer paired with ${computerName}. Scan a new code.`);
  }));
