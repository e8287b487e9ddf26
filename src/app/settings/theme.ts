/** The colour theme: kept in browser storage, set on the document, and synced for a signed-in account. */
import { enqueue } from '../../lib/outbox';
import { readStorage, writeStorage } from '../../store/browserStorage';

export type Theme = 'light' | 'dark';
export const THEME_KEY = 'brisdel_theme';

export function readTheme(): Theme {
  return readStorage(THEME_KEY) === 'dark' ? 'dark' : 'light';
}

type Enqueue = (entity: string, op: string, payload: { userId: string; key: string; value: string }) => Promise<void>;

/**
 * Applies and remembers the theme; with an account signed in, its
 * `preferences` push is queued (a signed-out choice stays on this device).
 */
export async function chooseTheme(theme: Theme, accountId: string | null | undefined, queue: Enqueue = enqueue): Promise<void> {
  writeStorage(THEME_KEY, theme);
  (globalThis as { document?: Document }).document?.documentElement.setAttribute('data-theme', theme);
  if (!accountId) return;
  try {
    await queue('preferences', 'push', { userId: accountId, key: THEME_KEY, value: theme });
  } catch (e) {
    console.warn('[Selvane] The theme could not be queued for sync:', e instanceof Error ? e.message : String(e));
  }
}
