// What the page keeps in this origin's storage: its device id, its pairing, and the transfers
// it has not finished, found again by the picked files.
import { isValidTransferId } from './ids';

export interface KeyValue {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface Pairing {
  token: string;
  receiverId: string;
  receiverName: string;
  deviceId: string;
  deviceName: string;
}

interface Unfinished {
  receiverId: string;
  transferIds: string[];
  at: number;
}

const keys = { device: 'tolka.deviceId', pairing: 'tolka.pairing', transfers: 'tolka.transfers' };
// The computer drops a transfer's bytes a day after its last news; a record twice that old is of no use.
const unfinishedKeptMs = 2 * 24 * 3600 * 1000;

// A short key for a long signature (10000 files give megabytes of names).
export function digestKey(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x01000193;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    a = Math.imul(a ^ c, 0x01000193);
    b = Math.imul(b ^ c, 0x5bd1e995) ^ (b >>> 13);
  }
  return `${(a >>> 0).toString(16).padStart(8, '0')}${(b >>> 0).toString(16).padStart(8, '0')}${text.length.toString(16)}`;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';

export class PageStore {
  constructor(
    private readonly kv: KeyValue,
    private readonly now: () => number = Date.now,
  ) {}

  deviceId(makeId: () => string): string {
    const kept = this.read(keys.device);
    if (typeof kept === 'string' && kept.length >= 1 && kept.length <= 64) return kept;
    const id = makeId();
    this.write(keys.device, id);
    return id;
  }

  pairing(): Pairing | null {
    const p = this.read(keys.pairing) as Partial<Pairing> | null;
    if (!p || ![p.token, p.receiverId, p.receiverName, p.deviceId, p.deviceName].every(isText)) return null;
    return p as Pairing;
  }

  savePairing(pairing: Pairing): void {
    this.write(keys.pairing, pairing);
  }

  forgetPairing(): void {
    this.kv.removeItem(keys.pairing);
  }

  unfinished(signature: string, receiverId: string): string[] | null {
    const record = this.transfers()[digestKey(signature)];
    if (!record || record.receiverId !== receiverId) return null;
    return record.transferIds;
  }

  rememberTransfer(signature: string, receiverId: string, transferIds: string[]): void {
    const all = this.transfers();
    all[digestKey(signature)] = { receiverId, transferIds, at: this.now() };
    this.write(keys.transfers, all);
  }

  forgetTransfer(signature: string): void {
    const all = this.transfers();
    delete all[digestKey(signature)];
    this.write(keys.transfers, all);
  }

  private transfers(): Record<string, Unfinished> {
    const stored = this.read(keys.transfers);
    const kept: Record<string, Unfinished> = {};
    if (typeof stored !== 'object' || stored === null) return kept;
    for (const [key, value] of Object.entries(stored as Record<string, Partial<Unfinished>>)) {
      const fresh = typeof value.at === 'number' && this.now() - value.at < unfinishedKeptMs;
      const ids = Array.isArray(value.transferIds) && value.transferIds.every((id) => isText(id) && isValidTransferId(id));
      if (fresh && ids && isText(value.receiverId)) kept[key] = value as Unfinished;
    }
    return kept;
  }

  private read(key: string): unknown {
    try {
      const text = this.kv.getItem(key);
      return text === null ? null : JSON.parse(text);
    } catch {
      return null;
    }
  }

  private write(key: string, value: unknown): void {
    try {
      this.kv.setItem(key, JSON.stringify(value));
    } catch (error) {
      console.warn(`Tolka: this browser did not keep ${key}: ${(error as Error).message}`);
    }
  }
}
