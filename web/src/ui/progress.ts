// A progress bar that screen readers can read.
import { el } from './dom';

export interface Progress {
  root: HTMLElement;
  set(fraction: number): void;
}

export function progressBar(label: string, testid?: string): Progress {
  const fill = el('div', { class: 'progress-fill' });
  const root = el('div', {
    class: 'progress',
    testid,
    attrs: { role: 'progressbar', 'aria-label': label, 'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-valuenow': '0' },
  }, fill);
  let shown = -1;
  return {
    root,
    set(fraction) {
      const percent = Math.max(0, Math.min(100, Math.floor(fraction * 100)));
      if (percent === shown) return;
      shown = percent;
      root.setAttribute('aria-valuenow', String(percent));
      fill.style.transform = `scaleX(${percent / 100})`;
    },
  };
}
