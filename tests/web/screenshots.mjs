// Every state of the phone page at a phone's size, dark and light, reached by driving the real
// page against the real receiver in Chromium:
//   node tests/web/screenshots.mjs OUTDIR RECEIVER-BINARY
// writes OUTDIR/web-<state>-<dark|light>.png. In a network of its own when the machine allows
// one, else on loopback.
import { spawnSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { writePhoto, writeRandomFile } from './harness/files.mjs';
import { inPrivateNetwork, whyNoPrivateNetwork } from './harness/network.mjs';
import { withSession } from './harness/session.mjs';

const MB = 1_000_000;
const [outDir, receiver] = process.argv.slice(2);
if (!outDir || !receiver) {
  console.error('usage: node tests/web/screenshots.mjs OUTDIR RECEIVER-BINARY');
  process.exit(2);
}
process.env.TOLKA_RECEIVER_BINARY = path.resolve(receiver);
const loopback = whyNoPrivateNetwork() !== undefined;
if (!loopback && !process.env.TOLKA_WEB_IN_NETWORK) {
  const argv = inPrivateNetwork([process.execPath, fileURLToPath(import.meta.url), path.resolve(outDir), receiver]);
  const run = spawnSync(argv[0], argv.slice(1), { stdio: 'inherit', env: { ...process.env, TOLKA_WEB_IN_NETWORK: '1' } });
  process.exit(run.status ?? 1);
}
await mkdir(outDir, { recursive: true });

const shot = (session) => async (state) => {
  const { page } = session;
  for (const scheme of ['dark', 'light']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    // Two frames: the new colours are painted.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: path.join(outDir, `web-${state}-${scheme}.png`) });
  }
  console.log(`web-${state}`);
};

const options = { engine: 'chromium', receiver: { loopback } };

// From the first open to pairing, sending, receiving and losing the computer.
await withSession(async (session) => {
  const { receiver: computer, phonePage, page } = session;
  const screenshot = shot(session);
  const origin = new URL(computer.webAddress()).origin;
  await phonePage.open(`${origin}/web/`);
  await phonePage.waitForText('Connect this phone');
  await screenshot('no-code');

  const code = computer.webAddress();
  await phonePage.open(code);
  await phonePage.waitForText('Pair');
  await screenshot('pairing-form');
  await phonePage.pair();
  await computer.waitFor(`Pair with "${session.phoneName}"`);
  await phonePage.waitForText('Waiting for');
  await screenshot('waiting-for-approval');
  computer.write('n');
  await phonePage.waitForText('didn’t accept this phone');
  await screenshot('declined');

  // The declined code is used up: it answers as an expired one.
  await phonePage.open(code);
  await phonePage.pair();
  await phonePage.waitForText('This code has expired');
  await screenshot('expired-code');

  await computer.newCode();
  await session.pairPhone();
  await screenshot('paired-home');

  const photos = [];
  for (let i = 1; i <= 6; i++) photos.push(await writePhoto(session.file(`IMG_${1000 + i}.jpg`), i, { width: 2000, height: 1500 }));
  photos.push(await writeRandomFile(session.file('VID_2001.mp4'), 200 * MB));
  // Loopback is too quick to catch a send half-way, with the photos still on the list: the
  // phone's network is slowed meanwhile.
  await page.emulateNetworkConditions({ download: -1, upload: MB, latency: 20 });
  await phonePage.pick(photos);
  await new Promise((resolve) => setTimeout(resolve, 1200));
  await screenshot('sending');
  await page.emulateNetworkConditions(null);
  await phonePage.waitForText(`Sent ${photos.length} files`, 120_000);
  await screenshot('sent');

  const offered = [
    await writeRandomFile(session.file('Contract.pdf'), 2 * MB),
    await writeRandomFile(session.file('Slides.key'), 3 * MB),
    await writeRandomFile(session.file('Recording.m4a'), 7 * MB),
  ];
  await session.queueForPhone(offered);
  await phonePage.waitForText('3 files from');
  await screenshot('offer');
  // And a download half-way.
  await page.emulateNetworkConditions({ download: 2 * MB, upload: -1, latency: 20 });
  await phonePage.saveOffer();
  await new Promise((resolve) => setTimeout(resolve, 2500));
  await screenshot('receiving');
  await page.emulateNetworkConditions(null);
  await phonePage.waitForText('Saved 3 files', 60_000);

  // The page's wait for offers finds the computer gone.
  await computer.kill();
  await phonePage.waitForText('Can’t reach', 120_000);
  await screenshot('unreachable');
  await computer.start();
  await page.reload({ waitUntil: 'load' });
  await phonePage.waitForHome();

  await computer.command(`unpair ${session.phoneName}`, 'Unpaired');
  await phonePage.waitForText('This phone is no longer paired');
  await screenshot('unpaired');
}, options);

// A save folder of 4 MB, and a file too big for it: a mount namespace, only where there is one.
if (loopback) {
  console.log('web-disk-full left out: a small save folder needs a mount namespace (root)');
  process.exit(0);
}
await withSession(async (session) => {
  await session.pairPhone();
  await session.phonePage.pick([await writeRandomFile(session.file('VID_2002.mp4'), 20 * MB)]);
  await session.phonePage.waitForText('Not enough free space');
  await shot(session)('disk-full');
}, { ...options, receiver: { ...options.receiver, saveDirBytes: 4 * MB } });
