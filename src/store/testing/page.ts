/**
 * Test helper: a fresh "page" per test. Every module of the app is loaded
 * anew (so the store, the vault handles, the outbox and the realtime state
 * start empty, as after a reload), over its own selvane-bridge-host with a
 * fresh home folder, an in-memory browser storage, a window that fires
 * "online"/"offline", and cloud clients of the test's private selvane-cloud.
 *
 *   const page = await openPage({ cloud });
 *   await page.store.getState().initApp();
 *   ...
 *   await page.close();
 *
 * Modules the test imports dynamically after `openPage` are this page's
 * instances (the ones the store uses).
 *
 * `reload()` makes a new page over the same home, browser storage and kept
 * cloud session: what a restart of the app keeps.
 */
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { vi } from 'vitest';
import WebSocket from 'ws';
import { startBridgeHost, type BridgeHost } from '../../platform/testing/bridgeHost';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import type { LocalCloud } from '../../lib/testing/localCloud';
import type { CloudClients } from '../../lib/cloud';
import type * as DbModule from '../../db';
import type * as StoreIndex from '../index';

type Db = typeof DbModule;
type StoreModule = typeof StoreIndex;

export class SessionStore {
  private items = new Map<string, string>();
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, v);
  removeItem = (k: string) => void this.items.delete(k);
  keys = () => [...this.items.keys()];
}

export interface PageOptions {
  cloud?: LocalCloud;
  /** Where the main client keeps its session (kept across `reload`). */
  session?: SessionStore;
  /** Sees every request the cloud clients send. */
  fetch?: typeof fetch;
  /** Run in this home (kept when the page closes); a fresh one otherwise. */
  home?: string;
  storage?: Storage;
}

interface InternalOptions extends PageOptions {
  removeHomeOnClose?: boolean;
}

export interface Page {
  host: BridgeHost;
  home: string;
  storage: Storage;
  session: SessionStore;
  db: Db;
  store: StoreModule['useStore'];
  modules: StoreModule;
  clients: CloudClients | null;
  /** The vault folder of the home (where the SQL family keeps its files). */
  vaultFolder: string;
  setOnline(online: boolean): void;
  /** A new page over this one's home, storage and session (other options may change). */
  reload(changes?: Partial<PageOptions>): Promise<Page>;
  close(): Promise<void>;
}

type TestWindow = EventTarget & { ipcBridge?: unknown; ipcBridgeAlias?: unknown };

export async function openPage(options: PageOptions = {}): Promise<Page> {
  const opts: InternalOptions = options;
  vi.resetModules();
  const removeHome = opts.removeHomeOnClose ?? !opts.home;
  const home = opts.home ?? mkdtempSync(join(tmpdir(), 'selvane-page-'));
  const host = await startBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' }, home });
  const win = new EventTarget() as TestWindow;
  win.ipcBridge = host;
  win.ipcBridgeAlias = host;
  const g = globalThis as { window?: TestWindow; navigator?: { onLine: boolean } };
  g.window = win;
  const nav = { onLine: true };
  Object.defineProperty(globalThis, 'navigator', { value: nav, configurable: true, writable: true });
  const storage = opts.storage ?? installMemoryStorage();
  (globalThis as { localStorage?: Storage }).localStorage = storage;
  const session = opts.session ?? new SessionStore();

  const db = (await import('../../db')) as Db;
  db.setMigrationLoader(repoMigrationLoader());
  let clients: CloudClients | null = null;
  if (opts.cloud) {
    const cloudModule = await import('../../lib/cloud');
    clients = cloudModule.createCloudClients({
      url: opts.cloud.server.url,
      anonKey: opts.cloud.server.anonKey,
      fetch: opts.fetch,
      realtime: { transport: WebSocket as never },
      storage: session,
    });
    cloudModule.setCloudClients(clients);
  }
  const modules = (await import('../index')) as StoreModule;
  const vaultFolder = join(host.home, '.config', 'com.selvane.app');
  mkdirSync(vaultFolder, { recursive: true });

  const page: Page = {
    host,
    home: host.home,
    storage,
    session,
    db,
    store: modules.useStore,
    modules,
    clients,
    vaultFolder,
    setOnline(online) {
      nav.onLine = online;
      win.dispatchEvent(new Event(online ? 'online' : 'offline'));
    },
    async reload(changes = {}) {
      await quiet(page);
      await host.stop();
      const next: InternalOptions = { ...opts, ...changes, home, storage, session, removeHomeOnClose: removeHome };
      return openPage(next);
    },
    async close() {
      await quiet(page);
      await host.stop();
      if (removeHome) rmSync(home, { recursive: true, force: true });
    },
  };
  return page;
}

/**
 * Stops what runs on in the background of a page: the outbox ticker and the
 * realtime channels, then waits for a pull still running to end. A closed
 * page's modules reach the bridge through the one global window, which the
 * next page takes over: a pull left running would write into the next page's
 * vault (and could break its start, a transaction within a transaction).
 * A pull that never ends (a cloud that does not answer) is left after a minute.
 */
async function quiet(page: Page): Promise<void> {
  const outbox = await import('../../lib/outbox');
  outbox.stopOutboxTicker();
  const realtime = await import('../../lib/realtime');
  realtime.closePersonalChannel();
  realtime.closeWorkspaceChannel();
  page.clients?.main.realtime.disconnect();
  const sync = await import('../../lib/sync');
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([sync.pullsSettled(), new Promise<void>((resolve) => (timer = setTimeout(resolve, 60_000)))]);
  clearTimeout(timer);
}

/** Console output of a test, kept instead of printed: `lines('warn')` answers what was warned. */
export function captureConsole(): { lines(kind?: 'log' | 'info' | 'warn' | 'error'): string[] } {
  const seen: { kind: string; text: string }[] = [];
  for (const kind of ['log', 'info', 'warn', 'error'] as const) {
    vi.spyOn(console, kind).mockImplementation((...args: unknown[]) => {
      seen.push({ kind, text: args.map((a) => (a instanceof Error ? a.message : typeof a === 'string' ? a : JSON.stringify(a))).join(' ') });
    });
  }
  return { lines: (kind) => seen.filter((l) => !kind || l.kind === kind).map((l) => l.text) };
}
