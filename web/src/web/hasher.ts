// SHA-256 of picked files: a small file is read whole and hashed natively by a send worker; a big
// one goes through the hashing worker piece by piece, since no browser hashes a stream natively.
import { Hasher } from '../core/sender';
import { WorkerPool } from './worker_pool';

// As big as the files that go side by side, so only a few such reads are held at a time.
const wholeReadBytes = 16 * 1024 * 1024;

export class PageHasher implements Hasher {
  constructor(
    private readonly pieces: WorkerPool,
    private readonly whole: WorkerPool,
  ) {}

  sha256(file: Blob): Promise<string> {
    return file.size > wholeReadBytes ? this.pieces.run({ file }) : this.whole.run({ op: 'sha256', file });
  }
}
