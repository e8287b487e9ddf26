/**
 * The shell's view keys: Ctrl+F puts the caret in the open view's search
 * field, F1 opens Help on the settings page. A document viewer on screen
 * keeps Ctrl+F for its own find bar; Ctrl+Q is the window's (the shell
 * turns it into the close request, which saves first).
 */
import { useEffect } from 'react';
import { useStore } from '../../store';
import { showSettingsSection } from '../settings/settingsJump';

/** Marks a view's search field; Ctrl+F finds it. */
export const VIEW_SEARCH_ATTR = 'data-view-search';

export const HELP_ANCHOR = 'settings-help';

export function isFindShortcut(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  return (e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'f';
}

export function isHelpKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  return e.key === 'F1' && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;
}

const shown = (el: Element) => el.getClientRects().length > 0;

/** The topmost dialog that keeps the keyboard to itself, if one shows. */
function openDialog(doc: Document): Element | null {
  const dialogs = [...doc.querySelectorAll('[aria-modal="true"]')].filter(shown);
  return dialogs[dialogs.length - 1] ?? null;
}

/**
 * The search field of what the user looks at: inside an open dialog only
 * the dialog's own; else the main pane's, else the sidebar panel's.
 */
export function viewSearchField(doc: Document = document): HTMLInputElement | null {
  const dialog = openDialog(doc);
  const fields = [...(dialog ?? doc).querySelectorAll<HTMLInputElement>(`input[${VIEW_SEARCH_ATTR}]`)].filter((f) => shown(f) && !f.disabled);
  if (dialog) return fields[0] ?? null;
  return fields.find((f) => f.closest('.main-pane')) ?? fields[0] ?? null;
}

const hasDocumentViewer = (doc: Document) => doc.querySelector('.word-viewer, .pdf-viewer') !== null;

export function installViewKeys(target: Window = window): () => void {
  const doc = target.document;
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    if (isFindShortcut(e)) {
      if (hasDocumentViewer(doc)) return;
      const field = viewSearchField(doc);
      if (!field) return;
      e.preventDefault();
      field.focus();
      field.select();
    } else if (isHelpKey(e)) {
      e.preventDefault();
      if (openDialog(doc)) return;
      if (useStore.getState().activeNav !== 'settings') useStore.getState().setActiveNav('settings');
      showSettingsSection(HELP_ANCHOR, doc);
    }
  };
  target.addEventListener('keydown', onKey);
  return () => target.removeEventListener('keydown', onKey);
}

export function useViewKeys(): void {
  useEffect(() => installViewKeys(), []);
}
