// @vitest-environment jsdom
// Ctrl+F and F1 on the shell's page: which search field takes the caret, and Help.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetStore } from '../../ui/testing/store';
import { useStore } from '../../store';
import { installViewKeys, viewSearchField } from './viewKeys';
import { takeRequestedSection } from '../settings/settingsJump';

let remove: () => void = () => undefined;
const clientRects = Element.prototype.getClientRects;

// jsdom lays nothing out: every element counts as shown unless marked hidden.
function layout() {
  Element.prototype.getClientRects = function (this: Element) {
    return (this.closest('[data-hidden]') ? [] : [{}]) as unknown as DOMRectList;
  };
}

function page(html: string) {
  document.body.innerHTML = html;
}
const key = (init: KeyboardEventInit) => {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(e);
  return e;
};

beforeEach(() => {
  layout();
  resetStore({ activeNav: 'procedures' });
  remove = installViewKeys(window);
});
afterEach(() => {
  remove();
  Element.prototype.getClientRects = clientRects;
  document.body.innerHTML = '';
  takeRequestedSection();
});

describe('Ctrl+F', () => {
  it.each([
    ['the main pane first', '<aside><input id="side" data-view-search></aside><main class="main-pane"><input id="main" data-view-search></main>', 'main'],
    ['the sidebar when the main pane has none', '<aside><input id="side" data-view-search></aside><main class="main-pane"><input id="other"></main>', 'side'],
    ['not a hidden field', '<aside><input id="side" data-view-search></aside><main class="main-pane" data-hidden><input id="main" data-view-search></main>', 'side'],
    ['inside an open dialog only its own', '<main class="main-pane"><input id="main" data-view-search></main><div aria-modal="true"><input id="dlg" data-view-search></div>', 'dlg'],
  ])('%s', (_, html, id) => {
    page(html);
    expect(viewSearchField(document)?.id).toBe(id);
    const e = key({ key: 'f', ctrlKey: true });
    expect(e.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe(id);
  });

  it('leaves the keys alone: a dialog without a field, a document viewer with its own find, Ctrl+Shift+F', () => {
    page('<main class="main-pane"><input id="main" data-view-search></main><div aria-modal="true"><button>x</button></div>');
    expect(key({ key: 'f', ctrlKey: true }).defaultPrevented).toBe(false);
    page('<main class="main-pane"><input id="main" data-view-search><div class="word-viewer"></div></main>');
    expect(key({ key: 'f', ctrlKey: true }).defaultPrevented).toBe(false);
    page('<main class="main-pane"><input id="main" data-view-search></main>');
    expect(key({ key: 'F', ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(document.body);
  });
});

describe('F1', () => {
  it('opens Settings and asks for Help; on Settings already it scrolls there; under a dialog it does nothing', () => {
    page('<main class="main-pane"></main>');
    expect(key({ key: 'F1' }).defaultPrevented).toBe(true);
    expect(useStore.getState().activeNav).toBe('settings');
    expect(takeRequestedSection()).toBe('settings-help');

    let scrolled = 0;
    page('<section id="settings-help"></section>');
    document.getElementById('settings-help')!.scrollIntoView = () => void scrolled++;
    key({ key: 'F1' });
    expect([scrolled, takeRequestedSection()]).toEqual([1, null]);

    useStore.setState({ activeNav: 'notes' });
    page('<div aria-modal="true"></div>');
    key({ key: 'F1' });
    expect(useStore.getState().activeNav).toBe('notes');
  });
});
