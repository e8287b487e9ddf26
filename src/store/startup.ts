/**
 * Start-up of the application store: the sync callbacks, the deep-link
 * listener, the remembered session, the vault, the library and the AI keys,
 * then (signed in) the first sync and the restore of the last program.
 *
 * A session restored at start-up opens the account's realtime channel once
 * its first sync has ended, as an interactive sign-in does: changes made on
 * the account's other devices then arrive without a new sign-in.
 */
import { encryptExistingPlaintextData, initDB, isDesktopShell, setBlockedWriteHandler } from '../db';
import { getCloudClient } from '../lib/cloud';
import {
  getPendingCount,
  onAuthProblem,
  onPendingCountChange,
  onReconnect,
  startOutboxTicker,
} from '../lib/outbox';
import { retryPendingMediaUploads } from '../lib/media';
import { setSyncStatusCallback } from '../lib/syncStatus';
import { listen } from '../platform/bridge';
import { loadAiKeys } from './aiKeys';
import { readStorage } from './browserStorage';
import { openAccountRealtime, runAccountChain } from './chain';
import { browserOnline, failureText, onNetworkEvent } from './environment';
import { REMEMBER_ME_KEY } from './session';
import type { StoreGet, StoreSet, StoreSlice } from './types';

export const DEEP_LINK_EVENT = 'deep-link://new-url';
/** How long "synced" shows before the indicator returns to idle. */
export const SYNCED_DISPLAY_MS = 3_000;

export interface StartupActions {
  initApp(): Promise<void>;
  _ensureSyncCallback(): void;
  _watchConnectivity(): void;
}

declare module './types' {
   
  interface StoreActions extends StartupActions {}
}

let syncedTimer: ReturnType<typeof setTimeout> | null = null;
let deepLinksListening = false;

/** The first delivered link of a provider sign-in's return, or null. */
export function signInLinkOf(payload: unknown): string | null {
  if (!Array.isArray(payload)) return null;
  const hit = payload.find((u): u is string => typeof u === 'string' && u.includes('auth/callback'));
  return hit ?? null;
}

function listenForDeepLinks(get: StoreGet): void {
  if (!isDesktopShell() || deepLinksListening) return;
  deepLinksListening = true;
  listen<unknown>(DEEP_LINK_EVENT, (message) => {
    const link = signInLinkOf(message.payload);
    if (link) void get().completeOAuthLogin(link);
  }).catch((e: unknown) => {
    deepLinksListening = false;
    console.warn('[Selvane] Deep-link listener setup failed:', failureText(e));
  });
}

/** The remembered session, applied; any failure leaves start-up signed out. */
async function restoreSession(get: StoreGet): Promise<void> {
  try {
    const auth = getCloudClient().auth;
    if (readStorage(REMEMBER_ME_KEY) === '0') {
      // Not to be remembered: the stored session is ended even when it is still valid.
      await auth.signOut({ scope: 'local' }).catch(() => undefined);
      return;
    }
    const { data, error } = await auth.getSession();
    if (error) throw error;
    if (data.session?.user) await get()._applyAuthSession(data.session.user);
  } catch (e) {
    console.warn('[Selvane] Session restore failed (offline?):', failureText(e));
  }
}

function makeStartupActions(set: StoreSet, get: StoreGet): StartupActions {
  return {
    async initApp() {
      set({ loading: true, dbError: null });
      get()._ensureSyncCallback();
      listenForDeepLinks(get);
      if (!get().isAuthenticated) await restoreSession(get);
      const accountId = get().authUser?.id ?? null;
      try {
        await initDB({ userId: accountId });
      } catch (e) {
        console.error('[Selvane] DB init failed:', failureText(e));
        set({ loading: false, dbError: failureText(e) });
        return;
      }
      void encryptExistingPlaintextData().catch((e: unknown) =>
        console.warn('[Selvane] Encrypt-existing-data pass failed:', failureText(e)),
      );
      get()._watchConnectivity();
      await get()._loadScopeData();
      await loadAiKeys(set, get).catch(() => undefined);
      if (accountId) {
        // The last program is reopened only after the first sync has left the personal vault.
        const restore = () =>
          void get()
            .restoreLastScope()
            .catch((e: unknown) => console.warn('[Selvane] Scope restore failed:', failureText(e)));
        void runAccountChain(get, accountId, {
          onFailure: (e) => console.warn('[Selvane] Initial pull failed:', failureText(e)),
          afterBackfill: restore,
        }).then(() => openAccountRealtime(get, accountId));
      }
      set({ loading: false });
    },

    _ensureSyncCallback() {
      if (get()._syncCallbackRegistered) return;
      set({ _syncCallbackRegistered: true });
      setSyncStatusCallback((status, progress) => {
        if (syncedTimer !== null) clearTimeout(syncedTimer);
        syncedTimer = null;
        set({ syncStatus: status, syncProgress: status === 'syncing' ? (progress ?? null) : null });
        if (status === 'synced') {
          set({ lastSyncedAt: Date.now() });
          // One timer, restarted by each "synced"; any other status cancels it.
          syncedTimer = setTimeout(() => {
            syncedTimer = null;
            set({ syncStatus: 'idle', syncProgress: null });
          }, SYNCED_DISPLAY_MS);
        }
      });
      // The outbox runs its own tick per reconnect; the store adds the upload retry.
      onReconnect(() => {
        const accountId = get().authUser?.id;
        if (accountId) void retryPendingMediaUploads(accountId).catch(() => undefined);
      });
      onPendingCountChange((count) => set({ syncPendingCount: count }));
      onAuthProblem((problem) => set({ cloudSessionDead: problem }));
      startOutboxTicker();
      void getPendingCount().then(
        (count) => set({ syncPendingCount: count }),
        () => undefined,
      );
    },

    _watchConnectivity() {
      if (get()._connectivityWatcherRegistered) return;
      set({ _connectivityWatcherRegistered: true });
      const apply = () => get()._applyReadOnly(get().activeScope === 'workspace' && !browserOnline());
      onNetworkEvent('online', apply);
      onNetworkEvent('offline', apply);
      apply();
      setBlockedWriteHandler(() => set({ readOnlyBlockedAt: Date.now() }));
    },
  };
}

export const startupActions: StoreSlice<StartupActions> = (set, get) => makeStartupActions(set, get);
