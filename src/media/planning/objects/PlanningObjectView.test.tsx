// The rendered objects in a DOM: the hit area lies on top of the drawing, is
// invisible, wide enough to pick and carries the editor's handlers.
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PlanningObjectView } from './PlanningObjectView';
import { SelectionHalo } from './SelectionHalo';
import type { PlanningObject } from './types';

const dom = new JSDOM('<!doctype html><body></body>');
Object.assign(globalThis, { window: dom.window, document: dom.window.document, navigator: dom.window.navigator });
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const pen: PlanningObject = { id: 'p1', type: 'pen', color: '#ef4444', pts: [[10, 10], [40, 30]], w: 1 };
const screw: PlanningObject = { id: 's1', type: 'implant', kind: 'screw', color: '#fff', x: 100, y: 80, rot: 30, len: 40, w: 2 };

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const render = (el: React.ReactNode) => act(() => root.render(<svg viewBox="0 0 200 200">{el}</svg>));

describe('PlanningObjectView', () => {
  it('puts an invisible hit area of at least 14 px on top of a thin stroke and wires its handlers', () => {
    const onPointerDown = vi.fn();
    render(<PlanningObjectView o={pen} hitProps={{ onPointerDown, style: { cursor: 'move' } }} />);
    const group = host.querySelector('[data-object-id="p1"]')!;
    const [drawing, hit] = Array.from(group.children) as SVGElement[];
    expect(drawing.getAttribute('stroke')).toBe('#ef4444');
    expect(drawing.getAttribute('stroke-width')).toBe('1');
    expect(hit.hasAttribute('data-hit')).toBe(true);
    expect(hit.getAttribute('d')).toBe(drawing.getAttribute('d'));
    expect(Number(hit.getAttribute('stroke-width'))).toBeGreaterThanOrEqual(14);
    expect(hit.getAttribute('stroke')).toBe('transparent');
    expect(hit.getAttribute('pointer-events')).toBe('stroke');
    expect(hit.style.cursor).toBe('move');
    act(() => hit.dispatchEvent(new dom.window.MouseEvent('pointerdown', { bubbles: true })));
    expect(onPointerDown).toHaveBeenCalledTimes(1);
  });

  it('draws no hit area without handlers', () => {
    render(<PlanningObjectView o={pen} />);
    expect(host.querySelectorAll('[data-hit]')).toHaveLength(0);
    expect(host.querySelectorAll('path')).toHaveLength(1);
  });

  it('draws an older "screw" stamp turned about its centre, with its hit box and halo in the same frame', () => {
    render(<><PlanningObjectView o={screw} hitProps={{}} /><SelectionHalo o={screw} /></>);
    const groups = Array.from(host.querySelectorAll('g[transform]'));
    expect(groups.map((g) => g.getAttribute('transform'))).toEqual(Array(3).fill('translate(100 80) rotate(30)'));
    expect(groups[0].querySelectorAll('line').length).toBeGreaterThan(2);
    const [hitBox, halo] = [groups[1], groups[2]].map((g) => g.querySelector('rect')!);
    expect([hitBox.getAttribute('x'), hitBox.getAttribute('width')]).toEqual(['-16.8', '33.6']);
    expect(halo.getAttribute('stroke-dasharray')).toBe('7 6');
    expect(halo.getAttribute('stroke')).toBe('#38bdf8');
  });

  it('renders a label with its outline painted beneath the fill', () => {
    render(<PlanningObjectView o={{ id: 't', type: 'text', color: '#fff', x: 5, y: 6, text: '', size: 20, rot: 0 }} />);
    const text = host.querySelector('text')!;
    expect(text.textContent).toBe(' ');
    expect(text.getAttribute('paint-order')).toBe('stroke');
    expect(text.getAttribute('text-anchor')).toBe('middle');
  });
});
