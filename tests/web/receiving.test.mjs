// Files the computer queues for the phone: offered on the page, saved into the phone's downloads
// intact and confirmed; names from the computer are shown as text, never as markup.
import assert from 'node:assert/strict';
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { computerName } from './harness/network.mjs';
import { sha256OfFile, writePhoto, writeRandomFile } from './harness/files.mjs';
import { withSession } from './harness/session.mjs';

// A host name may hold any character; a file name anything but "/".
const markupName = '<b>x</b> <img src=x onerror=alert(1)>';
const markupFile = '<img src=y onerror=alert(2)><b>y.txt';

// Waits until the phone's downloads hold `count` finished files; their digests, sorted. Firefox
// puts an empty file under the final name while the bytes go to NAME.part, so a download is
// finished only once no partial file is left.
async function downloadedDigests(session, count) {
  const dir = session.phone.downloadDir;
  const end = Date.now() + 60_000;
  const partial = (name) => /\.(crdownload|part)$/.test(name);
  for (;;) {
    const entries = await readdir(dir);
    const names = entries.filter((name) => !partial(name));
    if (names.length >= count && !entries.some(partial)) {
      return Promise.all(names.map((name) => sha256OfFile(path.join(dir, name)))).then((digests) => digests.sort());
    }
    if (Date.now() > end) throw new Error(`only ${names.join(', ')} downloaded`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('three queued files are offered with their count and size, saved intact and confirmed', () =>
  withSession(async (session) => {
    const { receiver, phonePage } = session;
    await session.pairPhone();
    const files = [
      await writeRandomFile(session.file('report.pdf'), 7_000_000),
      await writePhoto(session.file('scan.jpg'), 4),
    ];
    // 12 MB in all, as the page counts.
    files.push(await writeRandomFile(session.file('notes.txt'), 5_000_000 - (await stat(files[1])).size));
    const transfer = await session.queueForPhone(files);
    await phonePage.waitForText(`3 files from ${computerName}, 12\u00a0MB`);
    await phonePage.saveOffer();
    assert.deepEqual(await downloadedDigests(session, 3), (await Promise.all(files.map(sha256OfFile))).sort());
    await receiver.waitFor(`Transfer ${transfer} to ${session.phoneName} finished: the phone has every file`, 30_000);
  }));

test('a computer name and a queued file name made of markup are shown as text', () =>
  withSession(async (session) => {
    const { phonePage, page } = session;
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss().catch(() => {});
    });
    await session.pairPhone();
    await session.queueForPhone([await writeRandomFile(session.file(markupFile), 1000)]);
    await phonePage.waitForText(`1 file from ${markupName}`);
    await phonePage.saveOffer();
    await phonePage.waitForText(markupFile);
    const shown = await page.evaluate(() => ({
      text: document.body.textContent,
      images: document.querySelectorAll('img[onerror]').length,
      bold: document.querySelectorAll('b').length,
    }));
    assert.ok(shown.text.includes(markupName), 'the computer name, literally');
    assert.ok(shown.text.includes(markupFile), 'the file name, literally');
    assert.equal(shown.images, 0, 'no image made of a name');
    assert.equal(shown.bold, 0, 'no bold made of a name');
    assert.deepEqual(dialogs, []);
  }, { receiver: { name: markupName } }));
