// One phone and one computer for a test: a fresh home folder, the receiver on it, a phone's
// browser, and folders for the files to pick and the files downloaded. Everything is removed
// when the test ends.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchPhone } from './browser.mjs';
import { PhonePage } from './phone_page.mjs';
import { Receiver } from './receiver.mjs';

function engineUnderTest() {
  return process.env.TOLKA_WEB_ENGINE ?? 'chromium';
}

function receiverBinary() {
  const binary = process.env.TOLKA_RECEIVER_BINARY;
  if (!binary) throw new Error('TOLKA_RECEIVER_BINARY names no receiver');
  return binary;
}

export class Session {
  // receiver: the Receiver's options (name, environment, saveDirBytes, loopback); phone: launchPhone's.
  static async open({ engine = engineUnderTest(), receiver = {}, phone = {} } = {}) {
    const session = new Session();
    try {
      await session.start(engine, receiver, phone);
    } catch (error) {
      await session.close().catch((problem) => console.error(`closing after a failed start: ${problem.message}`));
      throw error;
    }
    return session;
  }

  async start(engine, receiver, phone) {
    this.root = await mkdtemp(path.join(process.env.TOLKA_WEB_TMP ?? tmpdir(), 'tolka-web-'));
    this.filesDir = path.join(this.root, 'files');
    await mkdir(path.join(this.root, 'home'), { recursive: true });
    await mkdir(this.filesDir);
    await mkdir(path.join(this.root, 'downloads'));
    this.receiver = new Receiver({ binary: receiverBinary(), home: path.join(this.root, 'home'), ...receiver });
    await this.receiver.start();
    this.phone = await launchPhone(engine, { downloads: path.join(this.root, 'downloads'), ...phone });
    this.phonePage = new PhonePage(this.phone.page);
  }

  get page() {
    return this.phone.page;
  }

  // The phone's name as the page guesses it from the browser.
  get phoneName() {
    return this.phone.engine.phone;
  }

  // Opens the receiver's latest code on the phone and pairs, approved on the computer.
  async pairPhone() {
    await this.phonePage.open(this.receiver.webAddress());
    await this.phonePage.pair();
    await this.receiver.answerPairing(this.phoneName, true);
    await this.receiver.waitFor(`Paired with ${this.phoneName}`);
    await this.phonePage.waitForHome();
  }

  // Queues files for the phone on the receiver's console; returns the transfer id.
  async queueForPhone(files) {
    const quoted = files.map((file) => `"${file}"`).join(' ');
    const answer = await this.receiver.command(`send "${this.phoneName}" ${quoted}`, '· transfer ');
    return answer.match(/· transfer (\S+)/)[1];
  }

  file(name) {
    return path.join(this.filesDir, name);
  }

  async close() {
    const problems = [];
    await this.phone?.close();
    await this.receiver?.quit().catch((error) => problems.push(error));
    if (this.root) await rm(this.root, { recursive: true, force: true });
    if (problems.length) throw problems[0];
  }
}

// Runs `body` with a fresh session, closed however the body ends.
export async function withSession(body, options) {
  const session = await Session.open(options);
  try {
    await body(session);
  } finally {
    await session.close();
  }
}
