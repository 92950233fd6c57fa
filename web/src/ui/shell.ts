// The frame around every screen: the header with the mark and the computer's name, the banner
// for trouble, the content, and the status line that screen readers hear.
import { button, el, setText } from './dom';
import { tolkaMark } from './mark';
import { texts } from '../core/texts';

export class Shell {
  readonly content: HTMLElement;
  private readonly computer: HTMLElement;
  private readonly banner: HTMLElement;
  private readonly bannerText: HTMLElement;
  private readonly bannerRetry: HTMLButtonElement;
  private readonly status: HTMLElement;

  constructor(root: HTMLElement, onRetry: () => void) {
    this.computer = el('span', { id: 'computer-name', class: 'computer', testid: 'computer-name' });
    this.bannerText = el('p', { id: 'banner-text', class: 'banner-text' });
    this.bannerRetry = button(texts.tryNow, { id: 'banner-retry', testid: 'banner-retry', on: { click: onRetry } });
    this.banner = el('div', { id: 'banner', class: 'banner', testid: 'error-banner', attrs: { role: 'alert' } }, this.bannerText, this.bannerRetry);
    this.banner.hidden = true;
    this.content = el('main', { id: 'content', class: 'content' });
    this.status = el('p', { id: 'status', class: 'visually-hidden', testid: 'status', attrs: { role: 'status', 'aria-live': 'polite' } });
    const header = el('header', { class: 'bar' }, tolkaMark(36), el('div', { class: 'titles' }, el('span', { class: 'brand' }, 'Tolka'), this.computer));
    root.replaceChildren(header, this.banner, this.content, this.status);
  }

  setComputer(name: string): void {
    setText(this.computer, name);
  }

  showBanner(text: string, retry: boolean): void {
    setText(this.bannerText, text);
    this.bannerRetry.hidden = !retry;
    this.banner.hidden = false;
  }

  hideBanner(): void {
    this.banner.hidden = true;
  }

  announce(text: string): void {
    setText(this.status, text);
  }

  show(...nodes: Node[]): void {
    this.content.replaceChildren(...nodes);
  }
}
