/**
 * The first sync of a signed-in account, shared by start-up and sign-in:
 * pull, reload, the one-time backfill, then the pending upload retries; and,
 * once it has ended, the account's realtime channel.
 *
 * The chain belongs to the vault it started in: when another vault is opened
 * meanwhile (a scope switch), it stops before reloading or backfilling, so
 * the program's rows are never queued as the account's personal backfill.
 */
import { getActiveScope, getCurrentUserId } from '../db';
import { retryPendingMediaUploads, retryPendingSurgeonPhotoUploads } from '../lib/media';
import { openPersonalChannel } from '../lib/realtime';
import { pullAll } from '../lib/sync';
import { failureText } from './environment';
import type { StoreGet } from './types';

function vaultMark(): string {
  const s = getActiveScope();
  return `${s.kind}:${s.workspaceId ?? ''}:${getCurrentUserId() ?? ''}`;
}

export interface ChainOptions {
  /** Called with the failure that ended the chain (none: it ends silently). */
  onFailure?: (e: unknown) => void;
  /** Runs once the pull, the reload and the backfill have ended, whatever their outcome. */
  afterBackfill?: () => void;
}

export async function runAccountChain(get: StoreGet, accountId: string, opts: ChainOptions = {}): Promise<void> {
  const started = vaultMark();
  const stillOpen = () => {
    if (vaultMark() !== started) throw new Error('Another vault was opened during the first sync; it will run again.');
  };
  let failed = false;
  try {
    await pullAll(accountId);
    stillOpen();
    await get().reloadAfterSync();
    stillOpen();
    await get()._pushFullBackfillOnce(accountId);
  } catch (e) {
    failed = true;
    opts.onFailure?.(e);
  }
  opts.afterBackfill?.();
  if (failed) return;
  try {
    const reload = () => get().reloadAfterSync();
    await retryPendingMediaUploads(accountId, { onUploaded: reload });
    await retryPendingSurgeonPhotoUploads(accountId, { onUploaded: reload });
  } catch (e) {
    opts.onFailure?.(e);
  }
}

/** Opens the account's personal change channel; its events pull while the personal vault is open. */
export async function openAccountRealtime(get: StoreGet, accountId: string): Promise<void> {
  if (get().authUser?.id !== accountId) return; // signed out (or another account) meanwhile
  try {
    await openPersonalChannel(accountId, async () => {
      const s = get();
      if (s.activeScope === 'personal' && s.authUser?.id === accountId) await s._runScopedPull(accountId);
    });
  } catch (e) {
    console.warn('[Selvane] realtime start failed:', failureText(e));
  }
}
