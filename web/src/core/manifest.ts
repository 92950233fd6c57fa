// What the phone announces: the picked files cut into transfers of at most 10000 files.
import { FileEntry } from './protocol';

export const maxFilesPerTransfer = 10000;

export interface PickedFile {
  readonly name: string;
  readonly size: number;
  readonly lastModified: number;
}

export interface Batch<F extends PickedFile> {
  transferId: string;
  files: F[];
  entries: FileEntry[];
}

export function batchesOf<F extends PickedFile>(files: F[], newTransferId: () => string): Batch<F>[] {
  const batches: Batch<F>[] = [];
  for (let first = 0; first < files.length; first += maxFilesPerTransfer) {
    const part = files.slice(first, first + maxFilesPerTransfer);
    batches.push({
      transferId: newTransferId(),
      files: part,
      entries: part.map((file, i) => ({ id: String(i + 1), name: file.name, size: file.size })),
    });
  }
  return batches;
}

// The same files picked again after a reload give the same text, so the same transfer is found.
export function signatureOf(files: readonly PickedFile[]): string {
  return JSON.stringify(files.map((f) => [f.name, f.size, f.lastModified]));
}
