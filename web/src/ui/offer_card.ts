// The card of one offer from the computer: what it is, Save and Decline, then the progress.
import { button, el, setText } from './dom';
import { progressBar } from './progress';
import { formatSpeed, formatTimeLeft, offerSummary } from '../core/format';
import { Offer } from '../core/protocol';
import { OfferSaver } from '../core/receive';
import { texts } from '../core/texts';

const namesShown = 5;

export class OfferCard {
  readonly root: HTMLElement;
  private readonly detail: HTMLElement;
  private readonly result: HTMLElement;
  private readonly bar = progressBar('Received', 'offer-progress');
  private readonly actions: HTMLElement;
  private saver: OfferSaver | null = null;

  constructor(
    readonly offer: Offer,
    private readonly computer: string,
    onSave: () => void,
    onDecline: () => void,
  ) {
    const left = offer.files.filter((f) => !f.done);
    const names = el('ul', { class: 'names' }, ...left.slice(0, namesShown).map((f) => el('li', {}, f.name)));
    if (left.length > namesShown) names.append(el('li', { class: 'more' }, `and ${left.length - namesShown} more`));
    this.detail = el('p', { class: 'detail', testid: 'offer-detail' });
    this.result = el('p', { class: 'result', testid: 'offer-result' });
    this.result.hidden = true;
    this.bar.root.hidden = true;
    this.actions = el('div', { class: 'actions' },
      button(texts.decline, { testid: 'offer-decline', on: { click: onDecline } }),
      button(texts.save, { testid: 'offer-save', kind: 'primary', on: { click: onSave } }));
    this.root = el('article', { class: 'card offer', testid: 'offer-card', attrs: { 'data-offer': offer.id } },
      el('h2', { class: 'card-title', testid: 'offer-summary' }, offerSummary(offer, computer)), names, this.bar.root, this.detail, this.actions, this.result);
  }

  follow(saver: OfferSaver): void {
    this.saver = saver;
    this.actions.hidden = true;
    this.bar.root.hidden = false;
    this.update();
  }

  update(now = Date.now()): void {
    const s = this.saver;
    if (!s) return;
    const held = s.heldBytes;
    this.bar.set(s.totalBytes > 0 ? held / s.totalBytes : 1);
    const parts = [texts.progress(held, s.totalBytes)];
    if (s.phase === 'receiving') {
      const rate = s.rate();
      if (rate > 0) parts.push(formatSpeed(rate));
      const left = formatTimeLeft(s.totalBytes - held, rate);
      if (left) parts.push(left);
    } else if (s.phase === 'waiting' && s.retryAt !== null) {
      parts.push(texts.reconnecting(this.computer, Math.max(1, Math.ceil((s.retryAt - now) / 1000))));
    }
    setText(this.detail, parts.join(' · '));
  }

  showResult(text: string, trouble: boolean): void {
    this.actions.hidden = true;
    setText(this.result, text);
    this.result.classList.toggle('trouble', trouble);
    this.result.hidden = false;
  }

  setBusy(busy: boolean): void {
    for (const b of this.actions.querySelectorAll('button')) b.disabled = busy;
  }
}
