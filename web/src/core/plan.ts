// Where each file of a transfer stands, from the computer's answer to the manifest.
import { FileEntry, FileStatus, ProtocolError } from './protocol';

export interface FileState {
  held: number;
  done: boolean;
}

export function planFrom(entries: readonly FileEntry[], statuses: readonly FileStatus[]): FileState[] {
  if (statuses.length !== entries.length) {
    throw new ProtocolError(`the computer answered for ${statuses.length} files instead of ${entries.length}`);
  }
  return entries.map((entry, i) => {
    const status = statuses[i];
    if (status.id !== entry.id) throw new ProtocolError(`the computer answered for file "${status.id}" instead of "${entry.id}"`);
    if (status.done) return { held: entry.size, done: true };
    // A count the file cannot have means the computer's bytes are of no use: start over.
    const held = Number.isSafeInteger(status.received) && status.received >= 0 && status.received <= entry.size ? status.received : 0;
    return { held, done: false };
  });
}
