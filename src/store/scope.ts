/**
 * Switching the open vault between the personal one and a program's, and
 * reopening the program of the last session.
 */
import { initDB } from '../db';
import { retryPendingMediaUploads } from '../lib/mediaUpload';
import { closeWorkspaceChannel } from '../lib/realtime';
import { readStorageJson, removeStorage, writeStorageJson } from './browserStorage';
import { flushPendingEdits } from './debounce';
import { waitWhile } from '../lib/waitWhile';
import { browserOnline, failureText } from './environment';
import type { ScopeKind, StoreGet, StoreSet, StoreSlice } from './types';

export const ACTIVE_SCOPE_KEY = 'dovel_active_scope';
export const SYNC_STILL_RUNNING = 'A sync is still running. Wait a moment and try again.';
/** How long a switch waits for a running scoped pull, and how often it looks. */
export const SCOPE_PULL_WAIT_MS = 8_000;
export const SCOPE_PULL_POLL_MS = 50;

export interface ScopeTarget {
  kind: string;
  workspaceId?: string | null;
  name?: string;
  silent?: boolean;
}

interface StoredScope {
  kind?: unknown;
  workspaceId?: unknown;
  name?: unknown;
}

export interface ScopeActions {
  setActiveScope(target: ScopeTarget): Promise<void>;
  restoreLastScope(): Promise<void>;
}

declare module './types' {
   
  interface StoreActions extends ScopeActions {}
}

/** Waits while a scoped pull runs, up to the limit; true when none runs any more. */
function scopedPullEnded(get: StoreGet): Promise<boolean> {
  return waitWhile(() => get()._scopePullInFlight, { timeoutMs: SCOPE_PULL_WAIT_MS, pollMs: SCOPE_PULL_POLL_MS });
}

/** Delayed edits are queued into the vault they were made in, before it closes. */
async function flushBeforeSwitch(): Promise<void> {
  try {
    await flushPendingEdits();
  } catch (e) {
    console.warn('[Selvane] pending edits could not be queued before the switch:', failureText(e));
  }
}

function makeScopeActions(set: StoreSet, get: StoreGet): ScopeActions {
  const personalFields = { activeScope: 'personal' as ScopeKind, activeWorkspaceId: null, activeWorkspaceName: '' };

  async function fallBackToPersonal(silent: boolean, accountId: string | null): Promise<void> {
    try {
      await flushBeforeSwitch();
      await initDB({ kind: 'personal', workspaceId: null, userId: accountId });
      set(personalFields);
      get()._applyReadOnly(false);
      removeStorage(ACTIVE_SCOPE_KEY);
      await get()._loadScopeData({ silent });
    } catch (e) {
      console.error('[Selvane] The personal vault could not be reopened:', failureText(e));
      set({ dbError: failureText(e) });
    }
  }

  return {
    async setActiveScope({ kind, workspaceId = null, name = '', silent = false }) {
      const target: ScopeKind = kind === 'workspace' ? 'workspace' : 'personal';
      const programId = target === 'workspace' ? workspaceId || null : null;
      const open = get();
      if (target === open.activeScope && programId === open.activeWorkspaceId) return;
      if (target === 'workspace' && !programId) {
        console.warn('[Selvane] setActiveScope: workspace scope needs a workspaceId');
        return;
      }
      const busy = silent ? { scopeSwitching: true } : { scopeSwitching: true, loading: true };
      const done = silent ? { scopeSwitching: false } : { scopeSwitching: false, loading: false };
      set(busy);
      try {
        if (!(await scopedPullEnded(get))) {
          console.warn('[Selvane] scope switch aborted — a sync is still running');
          throw new Error(SYNC_STILL_RUNNING);
        }
        closeWorkspaceChannel();
        set({ workspacePresence: [], workspaceMembers: {} });
        const accountId = get().authUser?.id ?? null;
        try {
          await flushBeforeSwitch();
          await initDB({ kind: target, workspaceId: programId, userId: accountId });
          set({ activeScope: target, activeWorkspaceId: programId, activeWorkspaceName: programId ? name : '' });
          get()._applyReadOnly(target === 'workspace' && !browserOnline());
          // A silent switch (a copy's visit) is not the vault to reopen on the next start.
          if (!silent) writeStorageJson(ACTIVE_SCOPE_KEY, { kind: target, workspaceId: programId, name: programId ? name : '' });
          await get()._loadScopeData({ silent });
          if (target === 'workspace') void get()._startWorkspaceRealtime();
          void get().loadWorkspaceMembers();
          get()._pullForScope(accountId);
          // Files whose upload failed in this program go up when it is opened again (a copy's silent visit is too short).
          if (!silent && target === 'workspace' && accountId) {
            void retryPendingMediaUploads(accountId, { onUploaded: () => get().reloadAfterSync() }).catch(() => undefined);
          }
        } catch (e) {
          console.error('[Selvane] Scope switch failed, falling back to personal vault:', failureText(e));
          await fallBackToPersonal(silent, accountId);
        }
      } finally {
        set(done);
      }
    },

    async restoreLastScope() {
      const stored = readStorageJson<StoredScope>(ACTIVE_SCOPE_KEY);
      if (!stored || stored.kind !== 'workspace' || typeof stored.workspaceId !== 'string' || !stored.workspaceId) return;
      const programId = stored.workspaceId;
      // A list that cannot be read (offline) keeps the key: the program is restored on a later start.
      const programs = await get()._fetchWorkspaces();
      const program = programs.find((p) => p.id === programId && p.status === 'active');
      if (!program) {
        removeStorage(ACTIVE_SCOPE_KEY);
        return;
      }
      await get().setActiveScope({ kind: 'workspace', workspaceId: program.id, name: program.name });
    },
  };
}

export const scopeActions: StoreSlice<ScopeActions> = (set, get) => makeScopeActions(set, get);
