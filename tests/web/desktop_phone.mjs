// The phone's side of the desktop program's end-to-end test: headless Chromium opens the web
// address read from the window's QR code, asks to pair, and once the window approved sends one
// file.
//   node tests/web/desktop_phone.mjs FILE   (the address on the first line of standard input,
//   never in argv)
import { createInterface } from 'node:readline';
import { launchPhone } from './harness/browser.mjs';
import { PhonePage } from './harness/phone_page.mjs';
import { redacted } from './harness/receiver.mjs';

const [file] = process.argv.slice(2);
const lines = createInterface({ input: process.stdin });
const address = await new Promise((resolve) => lines.once('line', resolve));
lines.close();
const phone = await launchPhone('chromium');
try {
  const phonePage = new PhonePage(phone.page);
  await phonePage.open(address);
  await phonePage.pair();
  console.log('asked');
  await phonePage.waitForHome();
  await phonePage.pick([file]);
  await phonePage.waitForText(/Sent 1 file to /, 60_000);
  console.log('sent');
} catch (error) {
  console.error(`desktop_phone: ${redacted(String(error?.stack ?? error))}`);
  process.exitCode = 1;
} finally {
  await phone.close();
}
