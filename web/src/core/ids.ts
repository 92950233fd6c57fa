// Transfer ids are made here, on the phone: 16 random bytes in unpadded base64url.
const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

export type RandomSource = (bytes: Uint8Array) => Uint8Array;

const webRandom: RandomSource = (bytes) => crypto.getRandomValues(bytes);

export function base64UrlNoPad(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const left = bytes.length - i;
    out += alphabet[(n >> 18) & 63] + alphabet[(n >> 12) & 63];
    if (left > 1) out += alphabet[(n >> 6) & 63];
    if (left > 2) out += alphabet[n & 63];
  }
  return out;
}

export function randomId(byteCount = 16, random: RandomSource = webRandom): string {
  return base64UrlNoPad(random(new Uint8Array(byteCount)));
}

const idChars = /^[A-Za-z0-9_-]+$/;

export const isValidTransferId = (id: string): boolean => id.length >= 8 && id.length <= 64 && idChars.test(id);
export const isValidFileId = (id: string): boolean => id.length >= 1 && id.length <= 64 && idChars.test(id);
