// The screens before the phone is paired, and the ones that ask for a new code.
import { el } from './dom';
import { tolkaMark } from './mark';
import { texts } from '../core/texts';

export function messageScreen(title: string, text: string, testid: string): HTMLElement {
  return el('section', { class: 'card message', testid },
    el('div', { class: 'hero' }, tolkaMark(72)),
    el('h1', { class: 'title' }, title),
    el('p', { id: 'message-text', class: 'body' }, text));
}

export function welcomeScreen(): HTMLElement {
  return messageScreen(texts.welcomeTitle, texts.welcomeBody, 'welcome');
}

export interface PairForm {
  root: HTMLElement;
  setBusy(busy: boolean): void;
}

export function pairScreen(computer: string, name: string, onPair: (name: string) => void): PairForm {
  const input = el('input', { id: 'device-name', testid: 'device-name', class: 'field', attrs: { type: 'text', maxlength: '100', autocomplete: 'off', 'aria-describedby': 'device-name-hint', required: '' } });
  input.value = name;
  const submit = el('button', { id: 'pair-button', testid: 'pair-button', class: 'button primary wide' }, texts.pairButton);
  submit.type = 'submit';
  const form = el('form', { id: 'pair-form', testid: 'pair-form', class: 'card', attrs: { novalidate: '' } },
    el('h1', { class: 'title' }, texts.pairTitle(computer)),
    el('p', { class: 'body' }, texts.pairIntro),
    el('label', { class: 'label', attrs: { for: 'device-name' } }, texts.nameLabel),
    input,
    el('p', { id: 'device-name-hint', class: 'hint' }, texts.nameHint),
    submit);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const chosen = input.value.trim();
    if (chosen) onPair(chosen);
    else input.focus();
  });
  return {
    root: form,
    setBusy(busy) {
      submit.disabled = busy;
      input.disabled = busy;
    },
  };
}

export function waitingScreen(computer: string): HTMLElement {
  return el('section', { id: 'pair-waiting', class: 'card message', testid: 'pair-waiting', attrs: { 'aria-busy': 'true' } },
    el('div', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }),
    el('h1', { class: 'title' }, texts.waitingFor(computer)),
    el('p', { class: 'body' }, texts.approveHint));
}

export function busyScreen(text: string): HTMLElement {
  return el('section', { class: 'card message', testid: 'busy' },
    el('div', { class: 'spinner', attrs: { 'aria-hidden': 'true' } }),
    el('p', { class: 'body' }, text));
}

