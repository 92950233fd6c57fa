// A small picture of a file being sent: photos show themselves, other files an icon.
import { el } from './dom';

export function thumbnail(file: Blob & { name: string }): HTMLElement {
  if (file.type.startsWith('image/')) {
    const url = URL.createObjectURL(file);
    const img = el('img', { class: 'thumb', attrs: { alt: '', decoding: 'async' } });
    // The picture is decoded once; the URL is not needed after that.
    const release = (): void => URL.revokeObjectURL(url);
    img.addEventListener('load', release, { once: true });
    img.addEventListener('error', () => {
      release();
      img.replaceWith(icon('file'));
    }, { once: true });
    img.src = url;
    return img;
  }
  return icon(file.type.startsWith('video/') ? 'video' : 'file');
}

function icon(kind: 'video' | 'file'): HTMLElement {
  return el('span', { class: `thumb icon ${kind}`, attrs: { 'aria-hidden': 'true' } });
}
