/**
 * The cloud backend clients (supabase-js), made once per page:
 * - the main client: code-exchange (PKCE) sign-in, the session kept and
 *   refreshed by the client; every cloud read and write goes through it;
 * - the auxiliary client: implicit flow, no session, no refresh, nothing read
 *   from the page address; only for password-reset mails.
 *
 * The backend address and its public anonymous key are build settings
 * (VITE_SELVANE_CLOUD_URL, VITE_SELVANE_CLOUD_ANON_KEY) that default to the
 * local selvane-cloud. In the desktop shell the values chosen at run time
 * (SELVANE_CLOUD_URL, SELVANE_CLOUD_ANON_KEY, handed to the page as
 * window.__SELVANE_RUNTIME__) take precedence. Tests make their own clients with `createCloudClients`
 * and install them with `setCloudClients`.
 */
import { createClient, type SupabaseClient, type SupabaseClientOptions } from '@supabase/supabase-js';
import { isDesktopShell, usesShellFetch, type PlatformInfo } from './platform';
import { createShellFetch, type HttpFamily } from './shellFetch';

export const DEFAULT_CLOUD_URL = 'http://127.0.0.1:54321';

export interface CloudSettings {
  url: string;
  anonKey: string;
}

export interface CloudClientOptions extends CloudSettings {
  /** Overrides the platform rule's choice of fetch (tests). */
  fetch?: typeof fetch;
  desktopShell?: boolean;
  platform?: PlatformInfo;
  httpFamily?: HttpFamily;
  /** Realtime options (Node tests hand a WebSocket transport here). */
  realtime?: SupabaseClientOptions<'public'>['realtime'];
  /** Where the main client keeps its session (default: the client's own, browser storage in the page). */
  storage?: { getItem(k: string): string | null | Promise<string | null>; setItem(k: string, v: string): void | Promise<void>; removeItem(k: string): void | Promise<void> };
}

export interface CloudClients {
  main: SupabaseClient;
  auxiliary: SupabaseClient;
}

type ViteEnv = { VITE_SELVANE_CLOUD_URL?: string; VITE_SELVANE_CLOUD_ANON_KEY?: string };

/** The build's settings, with the local backend as the default address. */
export function cloudSettingsFromBuild(env: ViteEnv = (import.meta as { env?: ViteEnv }).env ?? {}): CloudSettings {
  const url = (env.VITE_SELVANE_CLOUD_URL ?? '').trim() || DEFAULT_CLOUD_URL;
  const anonKey = (env.VITE_SELVANE_CLOUD_ANON_KEY ?? '').trim();
  return { url: url.replace(/\/+$/, ''), anonKey };
}

/** What the desktop shell hands the page at document start. */
export interface RuntimeSettings {
  cloudUrl?: string;
  cloudAnonKey?: string;
  /** The maker's web site (see site.ts). */
  siteUrl?: string;
}

export function shellRuntime(): RuntimeSettings | undefined {
  return typeof window === 'undefined' ? undefined : (window as { __SELVANE_RUNTIME__?: RuntimeSettings }).__SELVANE_RUNTIME__;
}

/** The run-time settings of the shell where it gives them, else the build's. */
export function cloudSettings(runtime: RuntimeSettings | undefined = shellRuntime(), env?: ViteEnv): CloudSettings {
  const build = cloudSettingsFromBuild(env);
  const url = typeof runtime?.cloudUrl === 'string' ? runtime.cloudUrl.trim() : '';
  const anonKey = typeof runtime?.cloudAnonKey === 'string' ? runtime.cloudAnonKey.trim() : '';
  return { url: url ? url.replace(/\/+$/, '') : build.url, anonKey: anonKey || build.anonKey };
}

// Without a key the client cannot be made; requests then fail as unauthorised
// (an honest authentication problem) instead of the page failing to load.
const MISSING_KEY = 'missing-anon-key';

function chooseFetch(opts: CloudClientOptions): typeof fetch | undefined {
  if (opts.fetch) return opts.fetch;
  if (usesShellFetch(opts.desktopShell ?? isDesktopShell, opts.platform)) return createShellFetch(opts.httpFamily);
  return undefined; // the page's own fetch
}

export function createCloudClients(opts: CloudClientOptions): CloudClients {
  let url: URL;
  try {
    url = new URL(opts.url);
  } catch {
    throw new Error(`The cloud address "${opts.url}" is not a valid web address.`);
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    throw new Error(`The cloud address "${opts.url}" must start with http:// or https://.`);
  }
  if (!opts.anonKey) console.warn('[SelvaneCloud] no public key is configured for the cloud backend; sign-in will fail.');
  const key = opts.anonKey || MISSING_KEY;
  const fetchImpl = chooseFetch(opts);
  const global = fetchImpl ? { fetch: fetchImpl } : undefined;
  const main = createClient(opts.url, key, {
    auth: { flowType: 'pkce', persistSession: true, autoRefreshToken: true, ...(opts.storage ? { storage: opts.storage } : {}) },
    global,
    realtime: opts.realtime,
  });
  const auxiliary = createClient(opts.url, key, {
    auth: {
      flowType: 'implicit',
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storageKey: 'selvane-auth-auxiliary',
    },
    global,
    realtime: opts.realtime,
  });
  return { main, auxiliary };
}

let clients: CloudClients | null = null;

/** Installs the clients every cloud module uses (tests; a page makes its own on first use). */
export function setCloudClients(next: CloudClients | null): void {
  clients = next;
}

function current(): CloudClients {
  if (!clients) clients = createCloudClients(cloudSettings());
  return clients;
}

/** The main client. */
export function getCloudClient(): SupabaseClient {
  return current().main;
}

/**
 * The main client as a value: every member is read from the installed main
 * client at the time of use, so clients installed later (tests, a second
 * device) are the ones used.
 */
export const cloudClient: SupabaseClient = new Proxy({} as SupabaseClient, {
  get(_target, prop) {
    const main = getCloudClient();
    const value: unknown = Reflect.get(main, prop, main);
    return typeof value === 'function' ? (value as (...a: unknown[]) => unknown).bind(main) : value;
  },
  has: (_target, prop) => prop in getCloudClient(),
});

/** The auxiliary client (password-reset mails only). */
export function getAuxiliaryCloudClient(): SupabaseClient {
  return current().auxiliary;
}

/** The account of the kept session, or null when nobody is signed in. */
export async function getSessionAccountId(client: SupabaseClient = getCloudClient()): Promise<string | null> {
  const { data, error } = await client.auth.getSession();
  if (error) return null;
  return data.session?.user?.id ?? null;
}
