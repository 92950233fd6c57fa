// The card of one send: total progress, speed and time left, and the latest files begun, kept
// with a done mark once sent; a thousand photos show as a count and the last few.
import { button, el, setText } from './dom';
import { progressBar } from './progress';
import { thumbnail } from './thumbs';
import { formatSpeed, formatTimeLeft } from '../core/format';
import { FileProgress, TransferSender, SendFile } from '../core/sender';
import { texts } from '../core/texts';

interface Row {
  root: HTMLElement;
  set(progress: FileProgress): void;
}

export interface SendActions {
  cancel: () => void;
  // Sends the same files again, going on from what the computer holds.
  retry: () => void;
}

// Enough to see photos go by; each row costs a thumbnail, so the rows change a few times a
// second, not with every file.
const shownFiles = 4;
const rowsEveryMs = 250;

export class SendCard {
  readonly root: HTMLElement;
  private readonly title: HTMLElement;
  private readonly detail: HTMLElement;
  private readonly result: HTMLElement;
  private readonly total = progressBar('Total', 'transfer-progress');
  private readonly list: HTMLElement;
  private readonly cancel: HTMLButtonElement;
  private readonly retry: HTMLButtonElement;
  private readonly dismiss: HTMLButtonElement;
  private readonly rows = new Map<FileProgress, Row>();
  private rowsAt = -Infinity;
  private rowsLater: ReturnType<typeof setTimeout> | undefined;
  private retryable = false;

  constructor(
    private readonly sender: TransferSender<SendFile>,
    private readonly computer: string,
    private readonly clock: () => number,
    actions: SendActions,
  ) {
    this.title = el('h2', { class: 'card-title' });
    this.detail = el('p', { class: 'detail', testid: 'transfer-detail' });
    this.result = el('p', { class: 'result', testid: 'transfer-result' });
    this.result.hidden = true;
    this.list = el('ul', { class: 'files', attrs: { 'aria-label': texts.latestFiles } });
    this.cancel = button(texts.cancel, { testid: 'transfer-cancel', class: 'small', on: { click: actions.cancel } });
    this.retry = button(texts.tryAgain, { testid: 'transfer-retry', kind: 'primary', class: 'small', on: { click: actions.retry } });
    this.dismiss = button(texts.dismiss, { testid: 'transfer-dismiss', kind: 'quiet', class: 'small', on: { click: () => this.root.remove() } });
    const buttons = el('div', { class: 'actions' }, this.retry, this.cancel, this.dismiss);
    this.root = el('article', { class: 'card transfer', testid: 'transfer-card' }, this.title, this.total.root, this.detail, this.list, this.result, buttons);
    this.update();
  }

  update(): void {
    const s = this.sender;
    const count = s.files.length;
    const finished = s.phase === 'finished' || s.phase === 'stopped' || s.phase === 'cancelled';
    setText(this.title, this.titleText());
    const held = s.heldBytes;
    this.total.set(s.totalBytes > 0 ? held / s.totalBytes : s.doneCount / count);
    const parts = [texts.progress(held, s.totalBytes), texts.sentSome(s.doneCount, count)];
    if (s.phase === 'sending') {
      const rate = s.rate();
      if (rate > 0) parts.push(formatSpeed(rate));
      const left = formatTimeLeft(s.totalBytes - held, rate);
      if (left) parts.push(left);
    } else if (s.phase === 'announcing') {
      parts.push(texts.connecting);
    } else if (s.phase === 'waiting' && s.retryAt !== null) {
      parts.push(texts.reconnecting(this.computer, Math.max(1, Math.ceil((s.retryAt - this.clock()) / 1000))));
    }
    setText(this.detail, parts.join(' · '));
    // A send stopped by something the user can mend offers to go on, or to give up on it.
    const mendable = s.phase === 'stopped' && this.retryable;
    this.cancel.hidden = finished && !mendable;
    this.retry.hidden = !mendable;
    this.dismiss.hidden = !finished || mendable;
    this.updateRowsSoon(finished);
  }

  showResult(text: string, trouble: boolean, retryable = false): void {
    setText(this.result, text);
    this.result.classList.toggle('trouble', trouble);
    this.result.hidden = false;
    this.retryable = retryable;
    this.update();
  }

  private titleText(): string {
    const s = this.sender;
    const left = s.files.length - s.doneCount;
    switch (s.phase) {
      case 'finished':
        return texts.sent(s.doneCount, this.computer);
      case 'stopped':
        return texts.notSent(left, this.computer);
      case 'cancelled':
        return texts.cancelledTitle(left, this.computer);
      default:
        return texts.sending(s.files.length, this.computer);
    }
  }

  // At most every rowsEveryMs, and once more after the last change, which may be followed by
  // seconds of quiet uploads.
  private updateRowsSoon(now: boolean): void {
    clearTimeout(this.rowsLater);
    const wait = now ? 0 : this.rowsAt + rowsEveryMs - this.clock();
    if (wait > 0) {
      this.rowsLater = setTimeout(() => this.updateRowsSoon(true), wait);
      return;
    }
    this.rowsAt = this.clock();
    this.updateRows();
  }

  private updateRows(): void {
    const latest = this.sender.started.slice(-shownFiles);
    for (const [progress, row] of this.rows) {
      if (latest.includes(progress)) continue;
      row.root.remove();
      this.rows.delete(progress);
    }
    for (const progress of latest) {
      let row = this.rows.get(progress);
      if (!row) {
        row = fileRow(progress.file);
        this.rows.set(progress, row);
        this.list.append(row.root);
      }
      row.set(progress);
    }
  }
}

function fileRow(file: SendFile): Row {
  const bar = progressBar(file.name);
  const mark = el('span', { class: 'file-mark', attrs: { role: 'img', 'aria-label': texts.fileSent } });
  const root = el('li', { class: 'file', testid: 'transfer-file' }, thumbnail(file), el('div', { class: 'file-main' }, el('span', { class: 'file-name' }, file.name), bar.root), mark);
  return {
    root,
    set(progress) {
      bar.set(file.size > 0 ? progress.held / file.size : progress.phase === 'done' ? 1 : 0);
      mark.hidden = progress.phase !== 'done';
      root.classList.toggle('done', progress.phase === 'done');
    },
  };
}
