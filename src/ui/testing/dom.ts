/**
 * Test helper for components in a DOM (a Vitest file with the jsdom
 * environment): mounting under act(), and the user's gestures as the browser
 * delivers them (mouse press and click, typing into a controlled input, keys).
 */
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLElement;
  rerender(ui: ReactNode): void;
  unmount(): void;
}

const mounted = new Set<Mounted>();

export function mount(ui: ReactNode): Mounted {
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root: Root;
  act(() => {
    root = createRoot(container);
    root.render(ui);
  });
  const handle: Mounted = {
    container,
    rerender: (next) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
      mounted.delete(handle);
    },
  };
  mounted.add(handle);
  return handle;
}

/** Unmounts everything mounted so far (for afterEach). */
export function unmountAll(): void {
  for (const m of [...mounted]) m.unmount();
}

/** The elements of a role, optionally with the given visible text. */
export function allByRole(role: string, name?: string, scope: ParentNode = document): HTMLElement[] {
  return [...scope.querySelectorAll<HTMLElement>(`[role="${role}"]${implicitRole(role)}`)].filter(
    (el) => name === undefined || (el.getAttribute('aria-label') ?? el.textContent ?? '').trim() === name,
  );
}

export function byRole(role: string, name?: string, scope: ParentNode = document): HTMLElement {
  const found = allByRole(role, name, scope);
  if (found.length !== 1) throw new Error(`expected one ${role}${name === undefined ? '' : ` "${name}"`}, found ${found.length}`);
  return found[0];
}

function implicitRole(role: string): string {
  if (role === 'button') return ', button:not([role])';
  if (role === 'textbox') return ', input[type="text"]:not([role]), textarea:not([role])';
  return '';
}

export function byText(text: string, scope: ParentNode = document): HTMLElement {
  const found = [...scope.querySelectorAll<HTMLElement>('*')].filter(
    (el) => el.textContent?.trim() === text && [...el.children].every((c) => c.textContent?.trim() !== text),
  );
  if (found.length !== 1) throw new Error(`expected one element with the text "${text}", found ${found.length}`);
  return found[0];
}

export function mouseDown(el: Element): void {
  act(() => void el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 })));
}

/** A full click: press, release, click. */
export function click(el: Element): void {
  mouseDown(el);
  act(() => {
    el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, cancelable: true, button: 0 }));
    el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  });
}

export function hover(el: Element): void {
  // React listens for mouseover/mouseout to make its enter and leave events.
  act(() => void el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body })));
}

export function pressKey(key: string, target: EventTarget = document): void {
  act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
}

/** Types into a controlled input as the browser would (React reads the native value). */
export function typeInto(input: HTMLInputElement | HTMLTextAreaElement, text: string): void {
  // The element's own prototype chain, not the globals: some tests bring a DOM of their own.
  const proto = Object.getPrototypeOf(input) as object;
  const setValue = Object.getOwnPropertyDescriptor(proto, 'value')!.set!;
  act(() => {
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
