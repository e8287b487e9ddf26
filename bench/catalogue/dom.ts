/**
 * A DOM for the benchmark in the node environment (where the bridge host
 * helper resolves its binary from file addresses): a jsdom window whose
 * globals React and the page modules use. Imported before anything else.
 */
// @ts-expect-error jsdom ships no type declarations
import { JSDOM } from 'jsdom';

const dom: { window: Window & typeof globalThis } = new JSDOM('<!doctype html><html><body></body></html>', { url: 'http://localhost/', pretendToBeVisual: true });
const g = globalThis as Record<string, unknown>;
g.window = dom.window;
for (const key of [
  'document',
  'navigator',
  'localStorage',
  'HTMLElement',
  'HTMLInputElement',
  'HTMLSelectElement',
  'Element',
  'Node',
  'Event',
  'MouseEvent',
  'KeyboardEvent',
  'FocusEvent',
  'InputEvent',
  'MutationObserver',
  'getComputedStyle',
  'requestAnimationFrame',
  'cancelAnimationFrame',
]) {
  {
    Object.defineProperty(g, key, { value: (dom.window as unknown as Record<string, unknown>)[key], configurable: true, writable: true });
  }
}
