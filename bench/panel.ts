/**
 * Scrolling panels of a fixed size for the jsdom benchmarks.
 *
 * jsdom lays nothing out: no stylesheet makes an element scroll and every
 * size reads 0, so a long WindowedRows list finds no scrolling panel around it
 * and draws every row, which the window never does. Once installed, the app's
 * two scrolling panels (the main pane's `.content-pane` and the sidebar's
 * `.sidebar-panel`) scroll and are `height` pixels tall, as in the window:
 * `overflow-y: auto` from a stylesheet, a `clientHeight` of that size, a
 * `scrollHeight` of the windowed lists inside them, and a `scrollTop` that
 * `scrollTo` moves (firing `scroll`). Everything else reads as jsdom has it.
 * Rows are not measured in jsdom, so they keep their estimated heights.
 */
export const PANEL_PX = 900;

const PANELS = '.content-pane, .sidebar-panel';

type Patched = 'clientHeight' | 'scrollHeight' | 'scrollTop' | 'scrollTo';

/** Installs the panels in the page's window; returns what puts jsdom back. */
export function fixedPanels(height = PANEL_PX, win: Window & typeof globalThis = window): () => void {
  const doc = win.document;
  const style = doc.createElement('style');
  style.textContent = `${PANELS} { overflow-y: auto; }`;
  doc.head.appendChild(style);

  const proto = win.Element.prototype;
  const saved = new Map<Patched, PropertyDescriptor | undefined>();
  const isPanel = (el: Element) => el.matches(PANELS);
  const offsets = new WeakMap<Element, number>();
  /** The tall blocks the panel holds: its windowed lists, each as high as all its rows. */
  const contentHeight = (el: Element) =>
    [...el.querySelectorAll<HTMLElement>('[data-windowed]')].reduce((sum, list) => sum + (parseFloat(list.style.height) || 0), 0);
  const scrollHeight = (el: Element) => Math.max(height, contentHeight(el));
  const scrollTo = (el: Element, top: number) => {
    const to = Math.max(0, Math.min(Math.round(top), scrollHeight(el) - height));
    if (to === (offsets.get(el) ?? 0)) return;
    offsets.set(el, to);
    el.dispatchEvent(new win.Event('scroll'));
  };

  const patch = (name: Patched, make: (was: PropertyDescriptor | undefined) => PropertyDescriptor) => {
    const was = Object.getOwnPropertyDescriptor(proto, name);
    saved.set(name, was);
    Object.defineProperty(proto, name, { configurable: true, ...make(was) });
  };
  const read = (was: PropertyDescriptor | undefined, el: Element) => (was?.get ? (was.get.call(el) as number) : 0);
  patch('clientHeight', (was) => ({
    get(this: Element) {
      return isPanel(this) ? height : read(was, this);
    },
  }));
  patch('scrollHeight', (was) => ({
    get(this: Element) {
      return isPanel(this) ? scrollHeight(this) : read(was, this);
    },
  }));
  patch('scrollTop', (was) => ({
    get(this: Element) {
      return isPanel(this) ? (offsets.get(this) ?? 0) : read(was, this);
    },
    set(this: Element, v: number) {
      if (isPanel(this)) scrollTo(this, v);
      else was?.set?.call(this, v);
    },
  }));
  patch('scrollTo', (was) => ({
    writable: true,
    value(this: Element, a?: ScrollToOptions | number, b?: number) {
      if (!isPanel(this)) return (was?.value as ((...args: unknown[]) => void) | undefined)?.call(this, a, b);
      scrollTo(this, typeof a === 'number' ? (b ?? 0) : (a?.top ?? offsets.get(this) ?? 0));
    },
  }));

  return () => {
    style.remove();
    for (const [name, was] of saved) {
      if (was) Object.defineProperty(proto, name, was);
      else delete (proto as unknown as Record<string, unknown>)[name];
    }
  };
}
