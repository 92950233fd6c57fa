// The built tolka-receiver as a child process: its console read and typed into, its save folder
// looked at. Pairing codes it prints are kept out of every message, since they hold the secret.
import { spawn } from 'node:child_process';
import { readdir } from 'node:fs/promises';
import path from 'node:path';

// The secret of a pairing code ("s=…"), wherever a code is quoted.
export function redacted(text) {
  return text.replace(/([?&#]s=)[^&\s]+/g, '$1…');
}

export class Receiver {
  // home: TOLKA_HOME, kept across restarts. name: the computer's name, set as the host name of a
  // namespace of its own; without it the receiver takes the test's host name.
  constructor({ binary, home, name, environment = {} }) {
    this.binary = binary;
    this.home = home;
    this.name = name;
    this.environment = environment;
    this.output = '';
    this.process = null;
  }

  get saveDir() {
    return path.join(this.home, 'Tolka');
  }

  // Starts the receiver and waits for its first pairing code.
  async start() {
    const argv = this.name === undefined
      ? [this.binary]
      : ['unshare', '--uts', 'sh', '-c', 'printf %s "$0" > /proc/sys/kernel/hostname && exec "$1"', this.name, this.binary];
    this.output = '';
    this.errors = '';
    this.process = spawn(argv[0], argv.slice(1), {
      env: {
        ...process.env,
        TOLKA_HOME: this.home,
        TOLKA_LOOPBACK: '',
        // No mDNS daemon to announce it to.
        DBUS_SYSTEM_BUS_ADDRESS: 'unix:path=' + path.join(this.home, 'no-bus'),
        ...this.environment,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.process.stdout.setEncoding('utf8').on('data', (text) => { this.output += text; });
    this.process.stderr.setEncoding('utf8').on('data', (text) => { this.errors += text; });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve(signal ?? code)));
    await this.waitFor('Scan it with the phone', 20_000);
    return this;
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
    const addresses = this.output.match(/https:\/\/\S+\/web\/#\S+/g);
    if (!addresses) throw new Error('the receiver printed no web address');
    return addresses[addresses.length - 1];
  }

  // Asks for a new pairing code; the one before stops working.
  async newCode() {
    await this.command('pair', 'Scan it with the phone');
    return this.webAddress();
  }

  // Waits for the pairing question of the phone named `phone` and answers it.
  async answerPairing(phone, yes) {
    await this.waitFor(`Pair with "${phone}"`, 20_000);
    this.write(yes ? 'y' : 'n');
  }

  // SIGKILL, as a crash or a power cut would.
  async kill() {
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
}
