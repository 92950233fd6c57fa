// Sizes, speeds and times as the page shows them: decimal units, as phones count storage.
import { Offer } from './protocol';

const units = ['B', 'KB', 'MB', 'GB', 'TB'];
// A number never ends a line apart from its unit.
const nbsp = '\u00a0';

export function formatSize(bytes: number): string {
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  if (unit > 0 && value >= 999.5 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const digits = unit === 0 || value >= 9.95 ? 0 : 1;
  return `${value.toFixed(digits)}${nbsp}${units[unit]}`;
}

export const formatSpeed = (bytesPerSecond: number): string => `${formatSize(bytesPerSecond)}/s`;

export function formatTimeLeft(remaining: number, bytesPerSecond: number): string | undefined {
  if (!(bytesPerSecond > 0)) return undefined;
  const s = Math.ceil(remaining / bytesPerSecond);
  if (s < 5) return 'a few seconds left';
  if (s < 60) return `${s} seconds left`;
  const m = Math.round(s / 60);
  if (m < 60) return m === 1 ? '1 minute left' : `${m} minutes left`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  const hours = `${h} ${h === 1 ? 'hour' : 'hours'}`;
  const minutes = r === 0 ? '' : ` ${r} ${r === 1 ? 'minute' : 'minutes'}`;
  return `${hours}${minutes} left`;
}

export const countOfFiles = (n: number): string => (n === 1 ? '1 file' : `${n} files`);

// Only what is still to come counts: files the phone already confirmed are not offered again.
export function offerSummary(offer: Offer, computer: string): string {
  const left = offer.files.filter((f) => !f.done);
  const bytes = left.reduce((sum, f) => sum + f.size, 0);
  return `${countOfFiles(left.length)} from ${computer}, ${formatSize(bytes)}`;
}
