/**
 * The page globals the rich-text editor needs, from the test file's own DOM
 * (jsdomGlobals). Import it first in a file that also runs selvane-bridge-host,
 * which Vitest's jsdom environment does not allow.
 */
import { dom } from './jsdomGlobals';

const w = dom.window as Record<string, unknown>;
for (const name of [
  'Element', 'HTMLInputElement', 'Text', 'DocumentFragment', 'Event', 'KeyboardEvent', 'MouseEvent', 'InputEvent',
  'ClipboardEvent', 'MutationObserver', 'DOMParser', 'getComputedStyle', 'requestAnimationFrame', 'cancelAnimationFrame',
  'getSelection', 'Range', 'Selection', 'HTMLElement', 'CustomEvent', 'FocusEvent', 'DragEvent',
]) {
  // Node's own Event classes are replaced too: jsdom accepts only its own events.
  if (w[name] !== undefined) {
    const value = w[name];
    (globalThis as Record<string, unknown>)[name] = typeof value === 'function' && !/^[A-Z]/.test(name) ? (value as () => unknown).bind(dom.window) : value;
  }
}
// jsdom lays nothing out; the editor asks for boxes when it scrolls the selection into view.
const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
const proto = (dom.window as { Range: { prototype: Record<string, unknown> } }).Range.prototype;
proto.getBoundingClientRect = rect;
proto.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] });
(dom.window as { Element: { prototype: Record<string, unknown> } }).Element.prototype.scrollIntoView = () => undefined;
