// Start-up of the store (initApp) on a real vault through selvane-bridge-host
// and a private selvane-cloud: the start-up table, the remembered session,
// the sync indicator and the offline read-only state.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud } from '../lib/testing/localCloud';
import { captureConsole, openPage, SessionStore, type Page } from './testing/page';

let cloud: LocalCloud;
let page: Page | null = null;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(() => cloud?.stop());
afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  await page?.close();
  page = null;
});

/** A page whose cloud requests are counted by path. */
async function countedPage(opts: { session?: SessionStore } = {}) {
  const requests: string[] = [];
  const counting: typeof fetch = (input, init) => {
    requests.push(new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url).pathname);
    return fetch(input, init);
  };
  page = await openPage({ cloud, fetch: counting, ...opts });
  return { page, requests };
}

async function seedLibrary(p: Page, procedures: string[], surgeons: string[]) {
  await p.db.initDB();
  await p.db.createSubspecialty({ id: 'knee', name: 'Knee' });
  for (const id of procedures) await p.db.createProcedure({ id, subspecialtyId: 'knee', name: `Procedure ${id}` });
  for (const id of surgeons) await p.db.createSurgeon({ id, name: `Dr ${id}` });
}

describe.skipIf(!hasCloudServer)('initApp', () => {
  it('a first start signed out opens the default vault, loads the library and the remembered procedure, and pulls nothing', async () => {
    const { page, requests } = await countedPage();
    captureConsole();
    await seedLibrary(page, ['p1', 'p2'], ['s1', 's2']);
    await page.db.upsertSharedContent('p2', { overview: 'Open the joint.' });
    page.storage.setItem('dovel_last_proc', 'p2');
    page.storage.setItem('dovel_last_surgeon', 's2');
    await page.store.getState().initApp();
    const s = page.store.getState();
    expect([s.loading, s.dbError, s.isAuthenticated]).toEqual([false, null, false]);
    expect(page.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    expect(page.db.getCurrentUserId()).toBeNull();
    expect(s.procedures.map((p) => p.id)).toEqual(['p1', 'p2']);
    expect([s.selectedProcId, s.activeSurgeonId]).toEqual(['p2', 's2']);
    expect(s.sharedContent?.overview).toBe('Open the joint.');
    expect(s._procedureLoad).toEqual({ procId: 'p2', surgeonId: 's2', unread: [], vault: expect.any(String) });
    expect(requests.filter((r) => r.startsWith('/rest/'))).toEqual([]);
    expect(s.syncStatus).toBe('idle');
  });

  it.each([
    ['a remembered procedure and surgeon that are gone fall back to the first ones', 'gone', 'nobody', ['p1', 'p2'], ['s1'], 'p1', 's1'],
    ['an empty vault leaves nothing selected and loads no procedure', 'p1', 's1', [], [], null, null],
  ])('%s', async (_name, lastProc, lastSurgeon, procedures, surgeons, proc, surgeon) => {
    ({ page } = await countedPage());
    captureConsole();
    await seedLibrary(page, procedures, surgeons);
    page.storage.setItem('dovel_last_proc', lastProc);
    page.storage.setItem('dovel_last_surgeon', lastSurgeon);
    await page.store.getState().initApp();
    const s = page.store.getState();
    expect([s.selectedProcId, s.activeSurgeonId]).toEqual([proc, surgeon]);
    expect(s._procedureLoad?.procId ?? null).toBe(proc);
    if (!proc) expect([s.sharedContent, s.steps]).toEqual([null, []]);
  });

  it('a vault that cannot be opened sets the database error with its text, clears loading and does nothing else', async () => {
    ({ page } = await countedPage());
    const out = captureConsole();
    mkdirSync(join(page.vaultFolder, 'selvane.db'));
    await page.store.getState().initApp();
    const s = page.store.getState();
    expect(s.loading).toBe(false);
    expect(s.dbError).toMatch(/\S/);
    expect(out.lines('error')).toContain(`[Selvane] DB init failed: ${s.dbError}`);
    // Nothing after the vault step ran: the initial selection and the watcher are untouched.
    expect([s.selectedProcId, s._connectivityWatcherRegistered]).toEqual(['tka', false]);
  });

  it('"brisdel_remember_me" = "0" signs a still valid kept session out and starts signed out', async () => {
    const account = await cloud.signedIn(`forget-${Date.now()}@example.com`);
    ({ page } = await countedPage());
    captureConsole();
    await page.clients!.main.auth.signInWithPassword({ email: account.email, password: account.password });
    expect(page.session.keys().some((k) => k.endsWith('-auth-token'))).toBe(true);
    page.storage.setItem('brisdel_remember_me', '0');
    await page.store.getState().initApp();
    expect(page.store.getState().isAuthenticated).toBe(false);
    expect(page.session.keys().some((k) => k.endsWith('-auth-token'))).toBe(false);
    expect(page.db.getCurrentUserId()).toBeNull();
  });

  it('a kept session whose refresh cannot reach the service (offline) is a warning, and start-up goes on signed out', async () => {
    const account = await cloud.signedIn(`offline-${Date.now()}@example.com`);
    const session = new SessionStore();
    let offline = false;
    page = await openPage({
      cloud,
      session,
      fetch: (input, init) => (offline ? Promise.reject(new TypeError('fetch failed')) : fetch(input, init)),
    });
    const out = captureConsole();
    await page.clients!.main.auth.signInWithPassword({ email: account.email, password: account.password });
    const key = session.keys().find((k) => k.endsWith('-auth-token'))!;
    const kept = JSON.parse(session.getItem(key)!) as { expires_at: number };
    session.setItem(key, JSON.stringify({ ...kept, expires_at: Math.floor(Date.now() / 1000) - 60 }));
    offline = true;
    page = await page.reload();
    // The client retries a refresh that cannot reach the service for up to 30 s: let that time pass.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'], now: Date.now() });
    let started = false;
    void page.store.getState().initApp().then(() => (started = true));
    while (!started) await vi.advanceTimersByTimeAsync(1_000);
    const s = page.store.getState();
    expect([s.isAuthenticated, s.dbError, s.loading]).toEqual([false, null, false]);
    expect(out.lines('warn').some((l) => l.startsWith('[Selvane] Session restore failed (offline?):'))).toBe(true);
  });
});

describe.skipIf(!hasCloudServer)('the sync indicator and the offline program', () => {
  it('"synced" returns to "idle" 3,000 ms after the last "synced"; "syncing" carries its progress', async () => {
    ({ page } = await countedPage());
    captureConsole();
    const { emitSyncStatus } = await import('../lib/syncStatus');
    page.store.getState()._ensureSyncCallback();
    page.store.getState()._ensureSyncCallback(); // a second call does nothing
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const state = () => [page!.store.getState().syncStatus, page!.store.getState().syncProgress];
    emitSyncStatus('syncing', 40);
    expect(state()).toEqual(['syncing', 40]);
    emitSyncStatus('synced', 100);
    expect(state()).toEqual(['synced', null]);
    vi.advanceTimersByTime(2_000);
    emitSyncStatus('synced', 100);
    vi.advanceTimersByTime(2_999);
    expect(state()).toEqual(['synced', null]);
    vi.advanceTimersByTime(1);
    expect(state()).toEqual(['idle', null]);
    // A sync starting while "synced" shows is not turned to idle under it.
    emitSyncStatus('synced', 100);
    emitSyncStatus('syncing', 10);
    vi.advanceTimersByTime(5_000);
    expect(state()).toEqual(['syncing', 10]);
  });

  it('offline in a program sets read-only (guard and field), online clears it; personal scope never changes; refused writes move readOnlyBlockedAt', async () => {
    ({ page } = await countedPage());
    captureConsole();
    await page.store.getState().initApp();
    const get = () => page!.store.getState();
    page.setOnline(false);
    expect(get().scopeReadOnly).toBe(false);
    page.setOnline(true);
    await page.db.initDB({ kind: 'workspace', workspaceId: 'prog-1' });
    page.store.setState({ activeScope: 'workspace', activeWorkspaceId: 'prog-1' });
    page.setOnline(false);
    expect([get().scopeReadOnly, page.db.isScopeReadOnly()]).toEqual([true, true]);
    const before = Date.now();
    await expect(page.db.createSubspecialty({ id: 'x', name: 'X' })).rejects.toThrow(page.db.READ_ONLY_MESSAGE);
    expect(get().readOnlyBlockedAt).toBeGreaterThanOrEqual(before);
    page.setOnline(true);
    expect([get().scopeReadOnly, page.db.isScopeReadOnly()]).toEqual([false, false]);
  });
});
