/**
 * The account session: password and provider sign-in, the local throttle of
 * failed attempts, the profile gate, the post-sign-in chain and sign-out.
 *
 * The vault key of an account is its random device secret from the OS
 * secret store (`unlockVaultFor`), never anything derived from the account
 * id; it is set before the sign-in reads the vault and cleared at sign-out.
 *
 * Provider sign-in returns through a link of the app's scheme, which any
 * program on the machine can open. A returned link is only exchanged while a
 * sign-in that this page started is pending (until one link was exchanged, or
 * for the backend's flow lifetime of one hour); the proof-key exchange then
 * also needs the verifier only this page holds.
 */
import type { User } from '@supabase/supabase-js';
import {
  encryptExistingPlaintextData,
  getActiveHandle,
  getActiveScope,
  getCurrentUserId,
  initDB,
  isDesktopShell,
  setScopeReadOnly,
  setVaultPassphrase,
  unlockVaultFor,
} from '../db';
import { getAuxiliaryCloudClient, getCloudClient } from '../lib/cloud';
import { openExternalLink } from '../lib/links';
import { purgeForeignRows } from '../lib/outbox';
import { dropSearchIndex } from '../lib/searchIndex';
import { closePersonalChannel, closeWorkspaceChannel, getDeviceId } from '../lib/realtime';
import { siteUrl } from '../lib/workspaces';
import { loadAiKeys } from './aiKeys';
import { readStorageJson, removeStorage, writeStorage, writeStorageJson } from './browserStorage';
import { openAccountRealtime, runAccountChain } from './chain';
import { flushPendingEdits } from './debounce';
import { failureText } from './environment';
import { emptyProcedure } from './load';
import { ACTIVE_SCOPE_KEY } from './scope';
import type { AuthUser, ProfileDraft, StoreGet, StoreSet, StoreSlice } from './types';

export const LOGIN_FAILS_KEY = 'brisdel_login_fails';
export const REMEMBER_ME_KEY = 'brisdel_remember_me';
export const REMEMBERED_EMAIL_KEY = 'brisdel_remembered_email';
export const THROTTLE_WINDOW_MS = 900_000;
export const THROTTLE_LIMIT = 5;
/** How long a provider sign-in started here waits for its returned link (the backend's flow lifetime). */
export const PROVIDER_SIGN_IN_LIFETIME_MS = 3_600_000;
export const NOT_SIGNED_IN = 'Not signed in.';

/** The profile row the store reads and writes. */
export interface ProfileRow {
  name: string | null;
  role: string | null;
  subspecialty: string | null;
  institution: string | null;
  terms_agreed_at: string | null;
  disclaimer_agreed_at: string | null;
}
const PROFILE_COLUMNS = 'name, role, subspecialty, institution, terms_agreed_at, disclaimer_agreed_at';

const blank = (v: unknown) => typeof v !== 'string' || v.trim() === '';

/** True when the profile completion screen is needed. */
export function isProfileIncomplete(row: Partial<ProfileRow> | null | undefined): boolean {
  if (!row) return true;
  return blank(row.name) || blank(row.role) || !row.terms_agreed_at || !row.disclaimer_agreed_at;
}

/** The recorded failed attempts still inside the window (an unreadable list counts as empty). */
export function recentFailures(now: number): number[] {
  const stored = readStorageJson<unknown>(LOGIN_FAILS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter((t): t is number => typeof t === 'number' && Number.isFinite(t) && t > now - THROTTLE_WINDOW_MS);
}

/** The throttle's refusal, or null when an attempt may go to the service. */
export function throttleMessage(failures: readonly number[], now: number): string | null {
  if (failures.length < THROTTLE_LIMIT) return null;
  const fifthNewest = [...failures].sort((a, b) => b - a)[THROTTLE_LIMIT - 1];
  const n = Math.max(1, Math.ceil((fifthNewest + THROTTLE_WINDOW_MS - now) / 60_000));
  return `Too many failed sign-in attempts. Please wait ${n} minute${n === 1 ? '' : 's'} and try again.`;
}

export interface ProfileInput {
  name: string;
  role: string;
  subspecialty: string;
  institution: string;
}

export interface SessionActions {
  login(email: string, password: string, remember?: boolean): Promise<void>;
  forgotPassword(email: string): Promise<void>;
  loginWithOAuth(provider: string, remember?: boolean): Promise<void>;
  completeOAuthLogin(url: string): Promise<void>;
  logout(): Promise<void>;
  saveProfile(profile: ProfileInput): Promise<void>;
  _applyAuthSession(user: User): Promise<void>;
  _afterLogin(accountId: string): Promise<void>;
}

declare module './types' {
   
  interface StoreActions extends SessionActions {}
}

let pendingProviderSignIn: { startedAt: number } | null = null;

function providerSignInPending(now: number): boolean {
  if (pendingProviderSignIn && now - pendingProviderSignIn.startedAt <= PROVIDER_SIGN_IN_LIFETIME_MS) return true;
  pendingProviderSignIn = null;
  return false;
}

/** The security alert after an interactive sign-in; its failure changes nothing. */
function sendSignInAlert(): void {
  void Promise.resolve()
    .then(() =>
      getCloudClient().functions.invoke('notify-security-alert', { body: { event: 'sign_in', device_id: getDeviceId() } }),
    )
    .catch(() => undefined);
}

async function readProfile(accountId: string): Promise<ProfileRow | null> {
  try {
    const { data, error } = await getCloudClient().from('profiles').select(PROFILE_COLUMNS).eq('id', accountId).maybeSingle();
    if (error) throw error;
    return (data as ProfileRow | null) ?? null;
  } catch (e) {
    console.warn('[Selvane] profile read failed:', failureText(e));
    return null;
  }
}

function metadataName(user: User): string {
  const meta = (user.user_metadata ?? {}) as Record<string, unknown>;
  for (const v of [meta.full_name, meta.name]) if (typeof v === 'string' && v.trim()) return v;
  return '';
}

function startAfterLogin(get: StoreGet, accountId: string): void {
  void get()
    ._afterLogin(accountId)
    .catch((e: unknown) => console.error('[Selvane] Post-login setup failed:', failureText(e)));
}

function makeSessionActions(set: StoreSet, get: StoreGet): SessionActions {
  return {
    async login(email, password, remember = true) {
      const now = Date.now();
      const failures = recentFailures(now);
      const refusal = throttleMessage(failures, now);
      if (refusal) throw new Error(refusal);
      let user: User;
      try {
        const { data, error } = await getCloudClient().auth.signInWithPassword({ email, password });
        if (error) throw error;
        if (!data.user) throw new Error('The sign-in service answered without an account.');
        user = data.user;
      } catch (e) {
        writeStorageJson(LOGIN_FAILS_KEY, [...failures, now]);
        throw e;
      }
      removeStorage(LOGIN_FAILS_KEY);
      await get()._applyAuthSession(user);
      writeStorage(REMEMBER_ME_KEY, remember ? '1' : '0');
      if (remember) writeStorage(REMEMBERED_EMAIL_KEY, email);
      else removeStorage(REMEMBERED_EMAIL_KEY);
      startAfterLogin(get, user.id);
      sendSignInAlert();
    },

    async forgotPassword(email) {
      const { error } = await getAuxiliaryCloudClient().auth.resetPasswordForEmail(email, {
        redirectTo: `${siteUrl()}/reset-password.html`,
      });
      if (error) throw error;
    },

    async loginWithOAuth(provider, remember = true) {
      writeStorage(REMEMBER_ME_KEY, remember ? '1' : '0');
      const { data, error } = await getCloudClient().auth.signInWithOAuth({
        provider: provider as Parameters<ReturnType<typeof getCloudClient>['auth']['signInWithOAuth']>[0]['provider'],
        options: { redirectTo: `${siteUrl()}/auth-callback.html`, skipBrowserRedirect: true },
      });
      if (error) throw error;
      if (!data?.url) throw new Error('The sign-in service gave no address for this provider.');
      pendingProviderSignIn = { startedAt: Date.now() };
      openExternalLink(data.url);
    },

    async completeOAuthLogin(url) {
      if (!providerSignInPending(Date.now())) {
        console.warn('[Selvane] A sign-in link arrived while no sign-in was started here; it was ignored.');
        return;
      }
      let code: string | null;
      try {
        code = new URL(url).searchParams.get('code');
      } catch {
        return;
      }
      if (!code) return;
      // One returned link ends the pending sign-in, whatever the exchange answers.
      pendingProviderSignIn = null;
      let user: User;
      try {
        const { data, error } = await getCloudClient().auth.exchangeCodeForSession(code);
        if (error) throw error;
        if (!data.user) throw new Error('The sign-in service answered without an account.');
        user = data.user;
      } catch (e) {
        console.warn('[Selvane] OAuth sign-in failed:', failureText(e));
        return;
      }
      await get()._applyAuthSession(user);
      startAfterLogin(get, user.id);
      sendSignInAlert();
    },

    async _applyAuthSession(user) {
      const [profile] = await Promise.all([
        readProfile(user.id),
        unlockVaultFor(user.id).catch((e: unknown) => {
          // Encrypted fields then read as the locked placeholder; nothing is lost.
          console.error('[Selvane] The vault key could not be read from the system keyring:', failureText(e));
          setVaultPassphrase(null);
        }),
      ]);
      const authUser: AuthUser = { id: user.id, email: user.email ?? '', name: profile?.name ?? '', role: profile?.role ?? '' };
      const draft: ProfileDraft = {
        name: profile?.name ?? metadataName(user),
        role: profile?.role ?? '',
        subspecialty: profile?.subspecialty ?? '',
        institution: profile?.institution ?? '',
      };
      set({ isAuthenticated: true, authUser, needsProfile: isProfileIncomplete(profile), profileDraft: draft });
    },

    async saveProfile({ name, role, subspecialty, institution }) {
      const account = get().authUser;
      if (!account) throw new Error(NOT_SIGNED_IN);
      const at = new Date().toISOString();
      const row = {
        name: name.trim(),
        role,
        subspecialty: subspecialty ? subspecialty : null,
        institution: institution.trim() ? institution.trim() : null,
        terms_agreed_at: at,
        disclaimer_agreed_at: at,
      };
      const profiles = () => getCloudClient().from('profiles');
      const updated = await profiles().update(row).eq('id', account.id).select('id');
      if (updated.error) throw updated.error;
      if (!updated.data?.length) {
        // The row made at sign-up is missing: make it.
        const inserted = await profiles().insert({ id: account.id, ...row });
        if (inserted.error) throw inserted.error;
      }
      set({ needsProfile: false, authUser: { ...account, name: row.name, role: row.role } });
    },

    async _afterLogin(accountId) {
      const scope = getActiveScope();
      // Anything but this account's personal vault open (a program, another account) is replaced.
      if (scope.kind !== 'personal' || getCurrentUserId() !== accountId || !vaultIsOpen()) {
        try {
          await initDB({ kind: 'personal', workspaceId: null, userId: accountId });
        } catch (e) {
          console.error('[Selvane] Vault switch failed — aborting sync to avoid writing to the wrong vault:', failureText(e));
          set({ dbError: failureText(e) });
          return;
        }
      }
      set({ activeScope: 'personal', activeWorkspaceId: null, activeWorkspaceName: '' });
      get()._applyReadOnly(false);
      await Promise.all([
        get()
          ._loadScopeData()
          .catch(() => undefined),
        loadAiKeys(set, get).catch(() => undefined),
      ]);
      await purgeForeignRows(accountId).catch(() => undefined);
      void encryptExistingPlaintextData().catch((e: unknown) =>
        console.warn('[Selvane] Encrypt-existing-data pass failed:', failureText(e)),
      );
      get()._ensureSyncCallback();
      void runAccountChain(get, accountId).then(() => openAccountRealtime(get, accountId));
    },

    async logout() {
      try {
        await flushPendingEdits();
      } catch (e) {
        console.warn('[Selvane] pending edits could not be queued before sign-out:', failureText(e));
      }
      closePersonalChannel();
      closeWorkspaceChannel();
      setScopeReadOnly(false);
      try {
        const { error } = await getCloudClient().auth.signOut({ scope: 'local' });
        if (error) throw error;
      } catch (e) {
        // Offline the service cannot be told; the next start must not restore this session.
        console.warn('[Selvane] Cloud sign-out failed; this device will not restore the session:', failureText(e));
        writeStorage(REMEMBER_ME_KEY, '0');
      }
      setVaultPassphrase(null);
      // The decrypted texts of the search index leave with the account.
      dropSearchIndex();
      pendingProviderSignIn = null;
      set({
        isAuthenticated: false,
        authUser: null,
        needsProfile: false,
        profileDraft: null,
        subspecialties: [],
        procedures: [],
        surgeons: [],
        customSections: [],
        noteSections: [],
        notePages: [],
        selectedProcId: null,
        activeSurgeonId: null,
        activeScope: 'personal',
        activeWorkspaceId: null,
        activeWorkspaceName: '',
        scopeReadOnly: false,
        workspaces: [],
        workspaceMembers: {},
        workspacePresence: [],
        ...emptyProcedure(),
        _procedureLoad: null,
        apiKey: '',
        geminiKey: '',
        lastSyncedAt: null,
      });
      removeStorage(ACTIVE_SCOPE_KEY);
    },
  };
}

/** Whether a vault is open at all (outside the shell the in-memory vault always is). */
function vaultIsOpen(): boolean {
  if (!isDesktopShell()) return true;
  try {
    getActiveHandle();
    return true;
  } catch {
    return false;
  }
}

export const sessionActions: StoreSlice<SessionActions> = (set, get) => makeSessionActions(set, get);
