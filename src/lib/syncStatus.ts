/**
 * The one sync status callback that pushes and pulls report to. The store
 * registers it at start-up and shows the word in the sidebar.
 */

/** `syncing` (with a progress of 0–99 during a pull), `synced`, `error`, `idle`. */
export type SyncStatus = 'syncing' | 'synced' | 'error' | 'idle';
export type SyncStatusCallback = (status: SyncStatus, progress?: number) => void;

let callback: SyncStatusCallback | null = null;

/** Keeps one callback; a later call replaces it, null removes it. */
export function setSyncStatusCallback(next: SyncStatusCallback | null | undefined): void {
  callback = next ?? null;
}

/** Reports a status to the callback when one is set; its failure never reaches the sync code. */
export function emitSyncStatus(status: SyncStatus, progress?: number): void {
  if (!callback) return;
  try {
    callback(status, progress);
  } catch (e) {
    console.warn('[DovelSync] sync status callback failed:', e);
  }
}
