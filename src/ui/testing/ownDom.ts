/**
 * A DOM of the test file's own, for files that run in the node environment
 * (the bridge-host helper needs the binary's file path, which jsdom's
 * environment hides). Import it first: react-dom decides at load time which
 * events it can use, so the globals must exist before it is imported.
 */
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';

const dom = new JSDOM('<!doctype html><body></body>', { url: 'http://localhost/' });
Object.assign(globalThis, {
  window: dom.window,
  document: dom.window.document,
  navigator: dom.window.navigator,
  Event: dom.window.Event,
  HTMLElement: dom.window.HTMLElement,
  HTMLInputElement: dom.window.HTMLInputElement,
});
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export const ownWindow = dom.window as Window & typeof globalThis;
