// Builds the phone page into one flat folder: index.html and assets named by their content's
// hash, so the receiver can let browsers keep them for good. Usage: node build.mjs OUTDIR
import { createHash } from 'node:crypto';
import { mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build.mjs OUTDIR');
  process.exit(2);
}

const hashed = (name, ext, bytes) =>
  `${name}.${createHash('sha256').update(bytes).digest('hex').slice(0, 12)}.${ext}`;

async function bundle(entry) {
  const result = await esbuild.build({
    entryPoints: [join(here, 'src', entry)],
    bundle: true,
    minify: true,
    format: 'esm',
    target: ['es2020', 'safari15'],
    write: false,
    legalComments: 'none',
  });
  return result.outputFiles[0].contents;
}

const files = new Map();
const add = (name, ext, bytes) => {
  const fileName = hashed(name, ext, bytes);
  files.set(fileName, bytes);
  return fileName;
};

const hashWorker = add('hash-worker', 'js', await bundle('hash_worker.ts'));
const sendWorker = add('send-worker', 'js', await bundle('send_worker.ts'));
// The page finds its workers by the names written into it at build time.
const appSource = Buffer.from(await bundle('main.ts'))
  .toString('utf8')
  .replaceAll('__HASH_WORKER__', hashWorker)
  .replaceAll('__SEND_WORKER__', sendWorker);
const app = add('app', 'js', Buffer.from(appSource));
const style = add('style', 'css', await readFile(join(here, 'src', 'style.css')));
const icon = add('icon', 'svg', await readFile(join(here, 'src', 'icon.svg')));
const html = (await readFile(join(here, 'src', 'index.html'), 'utf8'))
  .replaceAll('__APP__', app)
  .replaceAll('__STYLE__', style)
  .replaceAll('__ICON__', icon);
files.set('index.html', Buffer.from(html));

await rm(out, { recursive: true, force: true });
await mkdir(out, { recursive: true });
for (const [name, bytes] of files) await writeFile(join(out, name), bytes);
console.log(`web page: ${(await readdir(out)).length} files in ${out}`);
