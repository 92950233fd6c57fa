// Hands a received file to the browser's downloads, which put it in the phone's files.
export function deliverToDownloads(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.append(link);
  link.click();
  link.remove();
  // The download has started long before this; until then the URL must stay valid.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
