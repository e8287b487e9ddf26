/**
 * The DOM of the video screens' vault tests (node environment, so the
 * bridge host can be found): the shared own DOM plus the event and element
 * classes the gesture helpers and the screens use. Import it first.
 */
import { ownWindow } from '../../../ui/testing/ownDom';

const w = ownWindow as unknown as Record<string, unknown>;
for (const name of ['MouseEvent', 'KeyboardEvent', 'FocusEvent', 'Node', 'HTMLButtonElement', 'HTMLAnchorElement', 'HTMLVideoElement', 'Element', 'getComputedStyle', 'requestAnimationFrame', 'cancelAnimationFrame']) {
  if (w[name] !== undefined && (globalThis as Record<string, unknown>)[name] === undefined) {
    (globalThis as Record<string, unknown>)[name] = typeof w[name] === 'function' && /^[a-z]/.test(name) ? (w[name] as (...a: unknown[]) => unknown).bind(ownWindow) : w[name];
  }
}
export { ownWindow };
