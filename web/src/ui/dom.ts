// Builds elements; every string becomes a text node, never markup.
type Child = Node | string | null | undefined | false;

export interface Props {
  id?: string;
  class?: string;
  testid?: string;
  attrs?: Record<string, string>;
  on?: Partial<{ [K in keyof HTMLElementEventMap]: (event: HTMLElementEventMap[K]) => void }>;
}

export function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  props: Props = {},
  ...children: Child[]
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (props.id) node.id = props.id;
  if (props.class) node.className = props.class;
  if (props.testid) node.dataset.testid = props.testid;
  for (const [name, value] of Object.entries(props.attrs ?? {})) node.setAttribute(name, value);
  for (const [type, handler] of Object.entries(props.on ?? {})) node.addEventListener(type, handler as EventListener);
  append(node, ...children);
  return node;
}

export function append(parent: Node, ...children: Child[]): void {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    parent.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
  }
}

export function button(text: string, props: Props & { kind?: 'primary' | 'secondary' | 'quiet' } = {}): HTMLButtonElement {
  const b = el('button', { ...props, class: `button ${props.kind ?? 'secondary'} ${props.class ?? ''}`.trim() }, text);
  b.type = 'button';
  return b;
}

export function setText(node: Node, text: string): void {
  if (node.textContent !== text) node.textContent = text;
}
