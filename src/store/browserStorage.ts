/**
 * Browser storage as the store uses it. No access ever throws: a failed read
 * counts as absent, a failed write or removal is ignored (storage may be
 * missing, full, or refused by the web view's privacy settings).
 */
import { getActiveScope, getBrowserStorage, type VaultScope } from '../db';

/**
 * The key of a value kept per vault: as given in personal scope, with "_ws_"
 * and the program id appended in a program's scope.
 */
export function scopedStorageKey(key: string, scope: VaultScope = currentScope()): string {
  return scope.kind === 'workspace' && scope.workspaceId ? `${key}_ws_${scope.workspaceId}` : key;
}

function currentScope(): VaultScope {
  try {
    return getActiveScope();
  } catch {
    return { kind: 'personal', workspaceId: null };
  }
}

/** The stored text, or null when absent or unreadable. */
export function readStorage(key: string): string | null {
  try {
    return getBrowserStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text; a refused write changes nothing. */
export function writeStorage(key: string, value: string): void {
  try {
    getBrowserStorage()?.setItem(key, value);
  } catch {
    // storage full or refused: the value just is not remembered
  }
}

export function removeStorage(key: string): void {
  try {
    getBrowserStorage()?.removeItem(key);
  } catch {
    // nothing to do: an unremovable key reads as it was
  }
}

/** The parsed JSON value, or null when absent, unreadable or not JSON. */
export function readStorageJson<T = unknown>(key: string): T | null {
  const text = readStorage(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    return null;
  }
}

export function writeStorageJson(key: string, value: unknown): void {
  let text: string | undefined;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  if (text !== undefined) writeStorage(key, text);
}
