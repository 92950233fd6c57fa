// Files picked on the phone arrive in the computer's save folder byte for byte, also when the
// receiver dies or the page is reloaded half-way.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { computerName } from './harness/network.mjs';
import { sha256OfFile, writePhoto, writeRandomFile } from './harness/files.mjs';
import { withSession } from './harness/session.mjs';

const MiB = 1024 * 1024;

// What a phone's folder holds: a video, photos of both kinds and a name with an emoji.
async function cameraFolder(session) {
  return [
    await writeRandomFile(session.file('holiday.mp4'), 200 * MiB + 17),
    await writePhoto(session.file('beach.jpg'), 1),
    await writePhoto(session.file('sunset.jpg'), 2),
    await writePhoto(session.file('map.png'), 3),
    await writeRandomFile(session.file('party 🎉.txt'), 4321),
  ];
}

// Every picked file is in the save folder under its own name, with the same bytes.
async function assertArrived(receiver, files) {
  assert.deepEqual(await receiver.savedNames(), files.map((file) => path.basename(file)).sort());
  for (const file of files) {
    assert.equal(await sha256OfFile(path.join(receiver.saveDir, path.basename(file))), await sha256OfFile(file), path.basename(file));
  }
  assert.equal(await receiver.heldBytes(), 0, 'no part file is left');
}

test('a folder of a 200 MiB video, photos and an emoji-named file arrives byte for byte', () =>
  withSession(async (session) => {
    const { receiver, phonePage } = session;
    await session.pairPhone();
    const files = await cameraFolder(session);
    await phonePage.pick(files);
    await receiver.waitFor(`finished: ${files.length} files`, 120_000);
    await phonePage.waitForText(`Sent ${files.length} files to ${computerName}`);
    await assertArrived(receiver, files);
  }));

// The page is interrupted once the receiver holds part of the video; `interrupt` does it.
const interruptions = [
  ['the receiver killed mid-upload and started again: the page resumes by itself', async (session) => {
    await session.receiver.kill();
    await session.receiver.start();
  }],
  ['the page reloaded mid-upload and the same files picked again resumes without a second copy', async (session, files) => {
    await session.page.reload({ waitUntil: 'load' });
    await session.phonePage.waitForHome();
    await session.phonePage.pick(files);
  }],
];
for (const [name, interrupt] of interruptions) {
  test(name, () =>
    withSession(async (session) => {
      const { receiver, phonePage } = session;
      await session.pairPhone();
      const files = await cameraFolder(session);
      const uploads = phonePage.recordUploads();
      await phonePage.pick(files);
      await receiver.waitUntilHeld(8 * MiB);
      const before = uploads.length;
      await interrupt(session, files);
      await receiver.waitFor(`finished: ${files.length} files`, 120_000);
      await phonePage.waitForText(`Sent ${files.length} files to ${computerName}`);
      await assertArrived(receiver, files);
      // Each file goes up in one request from where the computer's copy ends: the video went on
      // from the bytes held, not from its start.
      const after = uploads.slice(before);
      assert.ok(after.some((upload) => upload.offset > 0), `every upload after the interruption began at 0: ${JSON.stringify(after)}`);
    }));
}
