// The find bar in a DOM (jsdom): texts, the count, disabled buttons and its keys.
import { dom } from '../../ui/testing/jsdomGlobals';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FindBar, type FindBarProps } from './FindBar';


let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

function props(over: Partial<FindBarProps> = {}): FindBarProps {
  return { query: '', onQueryChange: vi.fn(), matchCount: 0, activeIndex: 0, onNext: vi.fn(), onPrev: vi.fn(), onClose: vi.fn(), ...over };
}
const button = (title: string) => host.querySelector<HTMLButtonElement>(`button[title="${title}"]`)!;
const field = () => host.querySelector('input')!;
function key(k: string, shiftKey = false) {
  act(() => void field().dispatchEvent(new dom.window.KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true })));
}

describe('FindBar', () => {
  it.each([
    ['an empty query', '', 0, 0, '', true],
    ['no match', 'tibia', 0, 0, '0/0', true],
    ['the first of five', 'tibia', 5, 0, '1/5', false],
    ['the last of five', 'tibia', 5, 4, '5/5', false],
  ])('%s: count %j, buttons disabled %s', async (_name, query, count, active, label, disabled) => {
    await act(async () => root.render(<FindBar {...props({ query, matchCount: count, activeIndex: active })} />));
    expect(field().placeholder).toBe('Find in document…');
    expect(document.activeElement).toBe(field());
    expect(host.querySelector('[aria-live]')?.textContent).toBe(label);
    expect([button('Previous match').disabled, button('Next match').disabled, button('Close (Esc)').disabled]).toEqual([disabled, disabled, false]);
  });

  it('Enter goes to the next match, Shift+Enter to the previous, Escape closes', async () => {
    const p = props({ query: 'knee', matchCount: 3 });
    await act(async () => root.render(<FindBar {...p} />));
    key('Enter');
    key('Enter', true);
    key('Escape');
    expect([vi.mocked(p.onNext).mock.calls.length, vi.mocked(p.onPrev).mock.calls.length, vi.mocked(p.onClose).mock.calls.length]).toEqual([1, 1, 1]);
  });
});
