// Files for the phone to pick and the digests to compare them by.
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, createWriteStream } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { pipeline } from 'node:stream/promises';

// `size` random bytes, written a MiB at a time so no file is ever held whole.
export async function writeRandomFile(file, size) {
  await mkdir(path.dirname(file), { recursive: true });
  async function* chunks() {
    for (let left = size; left > 0; left -= 1 << 20) yield randomBytes(Math.min(left, 1 << 20));
  }
  await pipeline(chunks, createWriteStream(file));
  return file;
}

// A real photo (JPEG or PNG by the name's extension), each `seed` of its own colours, so that
// thumbnails show and no two photos are the same bytes.
export async function writePhoto(file, seed, { width = 640, height = 480 } = {}) {
  await mkdir(path.dirname(file), { recursive: true });
  // Noise, as a camera's sensor gives: the photo is about as big as a real one, not a few KB.
  const filter = `hue=h=${(seed * 47) % 360},noise=alls=30:allf=t+u`;
  const argv = ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `testsrc2=s=${width}x${height}:d=1`, '-vf', filter,
    '-frames:v', '1', file];
  await new Promise((resolve, reject) => {
    const ffmpeg = spawn('ffmpeg', argv, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    ffmpeg.stderr.on('data', (text) => { errors += text; });
    ffmpeg.on('error', reject);
    ffmpeg.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg made no ${file}: ${errors}`))));
  });
  return file;
}

export async function sha256OfFile(file) {
  const hash = createHash('sha256');
  await pipeline(createReadStream(file), hash);
  return hash.digest('hex');
}
