// Tolka's mark: a sheet flying to the right with three lines behind it.
const ns = 'http://www.w3.org/2000/svg';
let gradients = 0;

function svg<K extends keyof SVGElementTagNameMap>(tag: K, attrs: Record<string, string | number>): SVGElementTagNameMap[K] {
  const node = document.createElementNS(ns, tag);
  for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, String(value));
  return node;
}

export function tolkaMark(edge: number): SVGSVGElement {
  const gradientId = `tolka-mark-${++gradients}`;
  const root = svg('svg', { viewBox: '0 0 1 1', width: edge, height: edge, 'aria-hidden': 'true', focusable: 'false', class: 'mark' });
  const gradient = svg('linearGradient', { id: gradientId, gradientUnits: 'userSpaceOnUse', x1: -0.21, y1: -0.28, x2: 0.21, y2: 0.28 });
  // 35 % of the way from the accent to its light end, and 45 % to its deep end.
  gradient.append(svg('stop', { offset: 0, 'stop-color': '#4FDECB' }), svg('stop', { offset: 1, 'stop-color': '#20BBA9' }));
  const defs = svg('defs', {});
  defs.append(gradient);
  root.append(defs);
  for (const [x1, y, x2] of [
    [0.17, 0.33, 0.33],
    [0.06, 0.48, 0.31],
    [0.12, 0.63, 0.33],
  ]) {
    root.append(svg('line', { x1, y1: y, x2, y2: y, stroke: '#2DD4BF', 'stroke-width': 0.062, 'stroke-linecap': 'round' }));
  }
  const sheet = svg('g', { transform: 'translate(0.64 0.5) rotate(18)' });
  sheet.append(
    svg('path', {
      d: 'M-0.155 -0.28L0.05 -0.28L0.21 -0.12L0.21 0.225A0.055 0.055 0 0 1 0.155 0.28L-0.155 0.28A0.055 0.055 0 0 1 -0.21 0.225L-0.21 -0.225A0.055 0.055 0 0 1 -0.155 -0.28Z',
      fill: `url(#${gradientId})`,
    }),
    svg('path', { d: 'M0.05 -0.28L0.05 -0.14Q0.05 -0.12 0.07 -0.12L0.21 -0.12Z', fill: '#8DF0E1' }),
  );
  root.append(sheet);
  return root;
}
