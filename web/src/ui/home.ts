// The paired phone's screen: the send buttons, its sends, and the computer's offers below.
import { button, el } from './dom';
import { texts } from '../core/texts';

export interface Home {
  root: HTMLElement;
  transfers: HTMLElement;
  offers: HTMLElement;
}

function picker(id: string, accept: string | null, onFiles: (files: File[]) => void): HTMLInputElement {
  const input = el('input', { id, testid: id, class: 'visually-hidden', attrs: { type: 'file', multiple: '', tabindex: '-1', 'aria-hidden': 'true' } });
  if (accept) input.accept = accept;
  input.addEventListener('change', () => {
    const files = [...(input.files ?? [])];
    // Cleared so that picking the same files again, after a reload or a stop, still reports them.
    input.value = '';
    if (files.length > 0) onFiles(files);
  });
  return input;
}

export function homeScreen(computer: string, onFiles: (files: File[]) => void): Home {
  const any = picker('file-input', null, onFiles);
  const media = picker('media-input', 'image/*,video/*', onFiles);
  const send = button(texts.sendFiles, { id: 'send-files', testid: 'send-files', kind: 'primary', class: 'wide', on: { click: () => any.click() } });
  const photos = button(texts.sendMedia, { id: 'send-media', testid: 'send-media', class: 'wide', on: { click: () => media.click() } });
  const transfers = el('section', { id: 'transfers', class: 'stack', attrs: { 'aria-label': 'Sending' } });
  const offers = el('section', { id: 'offers', class: 'stack offers', attrs: { 'aria-label': 'From the computer' } });
  const root = el('div', { class: 'home' },
    el('section', { class: 'card send', testid: 'send-panel' },
      el('p', { class: 'body' }, texts.pickHint(computer)), send, photos, any, media),
    transfers, offers);
  return { root, transfers, offers };
}
