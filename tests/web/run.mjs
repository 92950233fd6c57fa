// Runs the browser tests in one engine, inside a network of their own:
//   node tests/web/run.mjs chromium|firefox RECEIVER-BINARY
// Exits 77 (skipped) where the machine has no such network or no such browser.
import { spawnSync } from 'node:child_process';
import { accessSync, constants, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { engineOf } from './harness/browser.mjs';
import { inPrivateNetwork, whyNoPrivateNetwork } from './harness/network.mjs';

const skipped = 77;
const [engineName, receiver] = process.argv.slice(2);
if (!engineName || !receiver) {
  console.error('usage: node tests/web/run.mjs chromium|firefox RECEIVER-BINARY');
  process.exit(2);
}
const engine = engineOf(engineName);
try {
  accessSync(engine.executable, constants.X_OK);
} catch {
  console.log(`skipped: ${engine.executable} is not installed`);
  process.exit(skipped);
}
const reason = whyNoPrivateNetwork();
if (reason) {
  console.log(`skipped: ${reason}`);
  process.exit(skipped);
}

const here = path.dirname(fileURLToPath(import.meta.url));
const tests = readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort().map((name) => path.join(here, name));
// One file at a time: every receiver of the namespace wants the same port.
const argv = inPrivateNetwork([process.execPath, '--test', '--test-concurrency=1', ...tests]);
const run = spawnSync(argv[0], argv.slice(1), {
  stdio: 'inherit',
  env: { ...process.env, TOLKA_WEB_ENGINE: engineName, TOLKA_RECEIVER_BINARY: path.resolve(receiver) },
});
process.exit(run.status ?? 1);
