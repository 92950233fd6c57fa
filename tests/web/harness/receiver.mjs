// The built tolka-receiver as a child process: its console read and typed into, its save folder
// looked at. Pairing codes it prints are kept out of every message, since they hold the secret.
import { spawn } from 'node:child_process';
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';

// The secret of a pairing code ("s=…"), wherever a code is quoted.
export function redacted(text) {
  return text.replace(/([?&#]s=)[^&\s]+/g, '$1…');
}

// The pairing code's address for a phone's camera, as the receiver prints it on a line of its own.
const webAddressLine = /^https:\/\/\S+\/web\/#\S+$/m;

export class Receiver {
  // home: TOLKA_HOME, kept across restarts. name: the computer's name, set as the host name of a
  // namespace of its own; without it the receiver takes the test's host name. saveDirBytes: the
  // size of a small file system mounted on the save folder, in a mount namespace of its own.
  // loopback: listen on 127.0.0.1 only.
  constructor({ binary, home, name, saveDirBytes, loopback = false, environment = {} }) {
    Object.assign(this, { binary, home, name, saveDirBytes, loopback, environment });
    this.output = '';
    this.process = null;
  }

  get saveDir() {
    return path.join(this.home, 'Tolka');
  }

  // Starts the receiver and waits for its first pairing code.
  async start() {
    const argv = this.argv();
    this.output = '';
    this.errors = '';
    this.process = spawn(argv[0], argv.slice(1), {
      env: {
        ...process.env,
        TOLKA_HOME: this.home,
        TOLKA_LOOPBACK: this.loopback ? '1' : '',
        // No mDNS daemon to announce it to.
        DBUS_SYSTEM_BUS_ADDRESS: 'unix:path=' + path.join(this.home, 'no-bus'),
        ...this.environment,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.process.stdout.setEncoding('utf8').on('data', (text) => { this.output += text; });
    this.process.stderr.setEncoding('utf8').on('data', (text) => { this.errors += text; });
    // A receiver that died has no console to type into; its exit tells the rest.
    this.process.stdin.on('error', (error) => { this.errors += `console: ${error.message}\n`; });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve(signal ?? code)));
    await this.waitFor(webAddressLine, 20_000);
    return this;
  }

  // The receiver, inside the namespaces its options ask for; their settings come as the shell's
  // arguments, so no name needs quoting.
  argv() {
    const namespaces = [];
    const steps = [];
    if (this.name !== undefined) {
      namespaces.push('--uts');
      steps.push('printf %s "$1" > /proc/sys/kernel/hostname');
    }
    if (this.saveDirBytes !== undefined) {
      namespaces.push('--mount');
      steps.push('mkdir -p "$3" && mount -t tmpfs -o size="$2" tolka-small "$3"');
    }
    if (!namespaces.length) return [this.binary];
    return ['unshare', ...namespaces, 'sh', '-c', `${steps.join(' && ')} && exec "$0"`, this.binary,
      this.name ?? '', String(this.saveDirBytes ?? 0), this.saveDir];
  }

  // Waits until `pattern` (text or RegExp) appears in what was printed after offset `from`.
  async waitFor(pattern, timeoutMs = 15_000, from = 0) {
    const found = () => {
      const text = this.output.slice(from);
      return typeof pattern === 'string' ? text.includes(pattern) : pattern.test(text);
    };
    const end = Date.now() + timeoutMs;
    while (!found()) {
      if (Date.now() > end) {
        throw new Error(`the receiver did not print ${pattern}; it printed:\n${redacted(this.output.slice(from))}${redacted(this.errors)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  write(line) {
    this.process.stdin.write(line + '\n');
  }

  // Types a command and waits for `until` in its answer.
  async command(line, until) {
    const from = this.output.length;
    this.write(line);
    await this.waitFor(until, 15_000, from);
    return this.output.slice(from);
  }

  // The web address of the latest pairing code, for the phone's camera.
  webAddress() {
    const addresses = this.output.match(new RegExp(webAddressLine, 'gm'));
    if (!addresses) throw new Error('the receiver printed no web address');
    return addresses[addresses.length - 1];
  }

  // Asks for a new pairing code; the one before stops working.
  async newCode() {
    const before = this.webAddress();
    await this.command('pair', webAddressLine);
    const after = this.webAddress();
    if (after === before) throw new Error('the receiver printed the same code again');
    return after;
  }

  // Waits for the pairing question of the phone named `phone` and answers it.
  async answerPairing(phone, yes) {
    await this.waitFor(`Pair with "${phone}"`, 20_000);
    this.write(yes ? 'y' : 'n');
  }

  // SIGKILL, as a crash or a power cut would.
  async kill() {
    if (!this.process) return;
    this.process.kill('SIGKILL');
    await this.exited;
    this.process = null;
  }

  async quit() {
    if (!this.process) return;
    this.write('quit');
    const stopped = await Promise.race([this.exited, new Promise((resolve) => setTimeout(resolve, 10_000, 'timeout'))]);
    if (stopped === 'timeout') {
      this.process.kill('SIGKILL');
      await this.exited;
      this.process = null;
      throw new Error('the receiver did not stop on quit');
    }
    this.process = null;
  }

  // Names of the saved files (the partial folder left out), sorted.
  async savedNames() {
    const names = await readdir(this.saveDir).catch(() => []);
    return names.filter((name) => name !== '.tolka-partial').sort();
  }

  // Bytes held in part files of unfinished transfers.
  async heldBytes() {
    const entries = await readdir(path.join(this.saveDir, '.tolka-partial'), { recursive: true }).catch(() => []);
    let held = 0;
    for (const entry of entries.filter((name) => name.endsWith('.part'))) {
      held += await stat(path.join(this.saveDir, '.tolka-partial', entry)).then((s) => s.size, () => 0);
    }
    return held;
  }

  // Waits until part files hold at least `bytes`.
  async waitUntilHeld(bytes, timeoutMs = 60_000) {
    const end = Date.now() + timeoutMs;
    let held = 0;
    while ((held = await this.heldBytes()) < bytes) {
      if (Date.now() > end) throw new Error(`only ${held} bytes arrived`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return held;
  }
}
