// Type-checks the page, then bundles each *.test.ts for Node and runs them with its own runner.
import { spawnSync } from 'node:child_process';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..');

const run = (command, args) => spawnSync(command, args, { stdio: 'inherit', cwd: web }).status ?? 1;

if (run(process.execPath, [join(web, 'node_modules', 'typescript', 'bin', 'tsc'), '--noEmit', '-p', web]) !== 0) process.exit(1);

const tests = (await readdir(here)).filter((name) => name.endsWith('.test.ts')).sort();
const out = await mkdtemp(join(tmpdir(), 'tolka-web-tests-'));
try {
  await esbuild.build({
    entryPoints: tests.map((name) => join(here, name)),
    bundle: true,
    platform: 'node',
    format: 'esm',
    target: 'node18',
    outdir: out,
    outExtension: { '.js': '.mjs' },
    logLevel: 'warning',
  });
  const built = tests.map((name) => join(out, name.replace(/\.ts$/, '.mjs')));
  process.exitCode = run(process.execPath, ['--test', ...built]);
} finally {
  await rm(out, { recursive: true, force: true });
}
