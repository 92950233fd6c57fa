// The phone's side of the desktop program's end-to-end test: headless Chromium opens the web
// address read from the window's QR code, asks to pair, and once the window approved sends one
// file.
//   node tests/web/desktop_phone.mjs FILE   (the address on standard input, never in argv)
import { readFileSync } from 'node:fs';
import { launchPhone } from './harness/browser.mjs';
import { PhonePage } from './harness/phone_page.mjs';
import { redacted } from './harness/receiver.mjs';

const [file] = process.argv.slice(2);
const address = readFileSync(0, 'utf8').trim();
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
