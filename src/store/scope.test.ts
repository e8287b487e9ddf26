// Scope switches, the program restore, loads, saving and the one-time
// backfill, on real vaults (selvane-bridge-host) and a private selvane-cloud.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../lib/testing/localCloud';
import { captureConsole, openPage, type Page } from './testing/page';

let cloud: LocalCloud;
let page: Page | null = null;
let serial = 0;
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

const get = () => page!.store.getState();
const account = (label: string) => cloud.signedIn(`${label}-${++serial}-${Date.now()}@example.com`);

/** Cloud requests whose path starts with the prefix wait while the gate is shut (it starts shut). */
function gate(prefix: string) {
  let release: () => void = () => undefined;
  let shut: Promise<void> | null = null;
  let held = 0;
  let dropped = false;
  const control = {
    shut() {
      shut = new Promise<void>((r) => (release = r));
      held = 0;
    },
    open() {
      shut = null;
      release();
    },
    /** Fails every held request and every later one, as a dropped connection does. */
    drop() {
      dropped = true;
      shut = null;
      release();
    },
    get held() {
      return held;
    },
    get isShut() {
      return shut !== null;
    },
    fetch: (async (input, init) => {
      const url = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
      if (shut && new URL(url).pathname.startsWith(prefix)) {
        held++;
        await shut;
      }
      if (dropped) throw new TypeError('Load failed');
      return fetch(input, init);
    }) as typeof fetch,
  };
  control.shut();
  return control;
}

async function startPage(opts: { fetch?: typeof fetch } = {}) {
  page = await openPage({ cloud, ...opts });
  const out = captureConsole();
  await page.store.getState().initApp();
  return { page, out };
}

async function signIn(me: SignedIn) {
  await get().login(me.email, me.password);
  await vi.waitFor(() => expect([page!.db.getCurrentUserId(), page!.db.getActiveScope().kind]).toEqual([me.userId, 'personal']), {
    timeout: 30_000,
  });
}

async function seed(p: Page, prefix: string, opts: { overview?: string } = {}) {
  await p.db.createSubspecialty({ id: `${prefix}_sub`, name: `${prefix} specialty` });
  await p.db.createProcedure({ id: `${prefix}_proc`, subspecialtyId: `${prefix}_sub`, name: `${prefix} procedure` });
  await p.db.createSurgeon({ id: `${prefix}_dr`, name: `Dr ${prefix}` });
  if (opts.overview) await p.db.upsertSharedContent(`${prefix}_proc`, { overview: opts.overview });
}

const outboxRows = (p: Page) =>
  p.db.getActiveHandle().select<{ entity: string; dedupe_key: string }>('SELECT entity, dedupe_key FROM sync_outbox ORDER BY id');

describe.skipIf(!hasCloudServer)('setActiveScope', () => {
  it('switches to a program and back: vault, library, remembered selection per vault and the stored scope', async () => {
    await startPage();
    await seed(page!, 'home');
    await get()._loadScopeData();
    expect(get().selectedProcId).toBe('home_proc');

    await get().setActiveScope({ kind: 'workspace', workspaceId: 'prog-a', name: 'Spine Program' });
    expect(page!.db.getActiveScope()).toEqual({ kind: 'workspace', workspaceId: 'prog-a' });
    expect([get().activeScope, get().activeWorkspaceId, get().activeWorkspaceName, get().loading, get().scopeSwitching]).toEqual([
      'workspace', 'prog-a', 'Spine Program', false, false,
    ]);
    expect(JSON.parse(page!.storage.getItem('dovel_active_scope')!)).toEqual({ kind: 'workspace', workspaceId: 'prog-a', name: 'Spine Program' });
    expect([get().procedures, get().selectedProcId, get().sharedContent]).toEqual([[], null, null]);
    await seed(page!, 'prog');
    page!.storage.setItem('dovel_last_proc_ws_prog-a', 'prog_proc');
    await get()._loadScopeData();
    expect(get().selectedProcId).toBe('prog_proc');

    await get().setActiveScope({ kind: 'personal' });
    expect(page!.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    expect([get().activeScope, get().activeWorkspaceId, get().activeWorkspaceName, get().selectedProcId]).toEqual(['personal', null, '', 'home_proc']);
    expect(JSON.parse(page!.storage.getItem('dovel_active_scope')!)).toEqual({ kind: 'personal', workspaceId: null, name: '' });
  });

  it('switching to the open vault does nothing; a program without an id only warns', async () => {
    const { out } = await startPage();
    const seen: boolean[] = [];
    page!.store.subscribe((s) => seen.push(s.scopeSwitching));
    await get().setActiveScope({ kind: 'personal' });
    await get().setActiveScope({ kind: 'workspace', workspaceId: null });
    expect(seen).toEqual([]);
    expect(out.lines('warn')).toContain('[Selvane] setActiveScope: workspace scope needs a workspaceId');
    expect(page!.db.getActiveScope().kind).toBe('personal');
  });

  it.each([
    ['ends within the wait: the switch goes on', 4_000, null],
    ['runs past 8,000 ms: refused, scope unchanged', 9_000, 'A sync is still running. Wait a moment and try again.'],
  ])('a scoped pull that %s', async (_case, endsAt, refusal) => {
    const { out } = await startPage();
    page!.store.setState({ _scopePullInFlight: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    setTimeout(() => page!.store.setState({ _scopePullInFlight: false }), endsAt);
    const switching = get().setActiveScope({ kind: 'workspace', workspaceId: 'prog-wait', name: 'P' });
    const outcome = switching.then(() => null, (e: Error) => e.message);
    expect([get().scopeSwitching, get().loading]).toEqual([true, true]);
    await vi.advanceTimersByTimeAsync(8_050);
    vi.useRealTimers();
    expect(await outcome).toBe(refusal);
    expect([get().scopeSwitching, get().loading]).toEqual([false, false]);
    expect(page!.db.getActiveScope().kind).toBe(refusal ? 'personal' : 'workspace');
    if (refusal) expect(out.lines('warn')).toContain('[Selvane] scope switch aborted — a sync is still running');
  });

  it('a program vault that cannot be opened falls back to the personal vault and forgets the stored scope', async () => {
    const { out } = await startPage();
    await seed(page!, 'home');
    page!.storage.setItem('dovel_active_scope', JSON.stringify({ kind: 'workspace', workspaceId: 'broken', name: 'B' }));
    mkdirSync(join(page!.vaultFolder, 'ws_broken.db'));
    await get().setActiveScope({ kind: 'workspace', workspaceId: 'broken', name: 'B' });
    expect(page!.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    expect([get().activeScope, get().activeWorkspaceId, get().scopeReadOnly, get().dbError, get().selectedProcId]).toEqual([
      'personal', null, false, null, 'home_proc',
    ]);
    expect(page!.storage.getItem('dovel_active_scope')).toBeNull();
    expect(out.lines('error').some((l) => l.startsWith('[Selvane] Scope switch failed, falling back to personal vault:'))).toBe(true);
  });

  it('a scoped pull that ends after the scope changed does not reload the store', async () => {
    const me = await account('late-pull');
    const held = gate('/rest/v1/ws_');
    const { out } = await startPage({ fetch: held.fetch });
    await signIn(me);
    await get().setActiveScope({ kind: 'workspace', workspaceId: crypto.randomUUID(), name: 'P' });
    await vi.waitFor(() => expect(held.held).toBeGreaterThan(0));
    // The pull of the program is held; the open scope changes under it (as a sign-in's vault switch does).
    const programLists = get().procedures;
    page!.store.setState({ activeScope: 'personal', activeWorkspaceId: null, procedures: [{ id: 'marker', name: 'M', subspecialty_id: 's' }] });
    const reloads = () => out.lines('log').filter((l) => l === '[DovelSync] store reloaded after pull').length;
    const before = reloads();
    held.open();
    await vi.waitFor(() => expect(get()._scopePullInFlight).toBe(false), { timeout: 30_000 });
    expect(reloads()).toBe(before);
    expect(get().procedures.map((p) => p.id)).toEqual(['marker']);
    expect(programLists).toEqual([]);
  });
});

describe.skipIf(!hasCloudServer)('a program that goes offline', () => {
  it('raises the read-only notice only for a write the user makes, not for the sync work the dropped connection ends', async () => {
    const me = await account('drop');
    const { data } = await me.clients.main.from('workspaces').insert({ name: 'Knee team' }).select('id').single();
    const held = gate('/rest/v1/ws_');
    await startPage({ fetch: held.fetch });
    await signIn(me);
    await get().setActiveScope({ kind: 'workspace', workspaceId: String((data as { id: string }).id), name: 'Knee team' });
    // The program's first pull is under way when the network goes and its requests fail.
    await vi.waitFor(() => expect(held.held).toBeGreaterThan(0));
    page!.setOnline(false);
    expect(get().scopeReadOnly).toBe(true);
    held.drop();
    await vi.waitFor(() => expect(get()._scopePullInFlight).toBe(false), { timeout: 30_000 });
    expect(get().readOnlyBlockedAt).toBe(0);

    await expect(page!.db.createSubspecialty({ id: 'typed', name: 'Typed' })).rejects.toThrow(page!.db.READ_ONLY_MESSAGE);
    expect(get().readOnlyBlockedAt).toBeGreaterThan(0);
  });
});

describe.skipIf(!hasCloudServer)('restoreLastScope', () => {
  it.each([
    ['an active program reopens under its current name', 'active', true],
    ['a program that is gone is forgotten', 'gone', false],
  ] as const)('%s', async (_case, kind, reopens) => {
    const me = await account('restore');
    const { data } = await me.clients.main.from('workspaces').insert({ name: 'Old Name' }).select('id').single();
    const id = kind === 'gone' ? crypto.randomUUID() : String((data as { id: string }).id);
    cloud.server.sql(`update public.workspaces set name = 'Hand Program' where id = '${String((data as { id: string }).id)}'`);
    await startPage();
    await signIn(me);
    page!.storage.setItem('dovel_active_scope', JSON.stringify({ kind: 'workspace', workspaceId: id, name: 'Old Name' }));
    await get().restoreLastScope();
    if (reopens) {
      expect([get().activeScope, get().activeWorkspaceId, get().activeWorkspaceName]).toEqual(['workspace', id, 'Hand Program']);
      expect(page!.db.getActiveScope()).toEqual({ kind: 'workspace', workspaceId: id });
    } else {
      expect(get().activeScope).toBe('personal');
      expect(page!.storage.getItem('dovel_active_scope')).toBeNull();
    }
  });

  it('a program list that cannot be read keeps the stored program for a later start', async () => {
    const me = await account('restore-offline');
    await startPage();
    await signIn(me);
    const stored = JSON.stringify({ kind: 'workspace', workspaceId: crypto.randomUUID(), name: 'P' });
    page!.storage.setItem('dovel_active_scope', stored);
    await cloud.setRestStatus(503);
    try {
      await expect(get().restoreLastScope()).rejects.toThrow();
    } finally {
      await cloud.setRestStatus(0);
    }
    expect(page!.storage.getItem('dovel_active_scope')).toBe(stored);
    expect(get().activeScope).toBe('personal');
  });

  it('at start-up the program reopens only after the first pull, reload and backfill of the personal vault have ended', async () => {
    const me = await account('first-pull');
    const { data } = await me.clients.main.from('workspaces').insert({ name: 'Knee Program' }).select('id').single();
    const programId = String((data as { id: string }).id);
    // A first session: a personal library, the program remembered, the session kept.
    page = await openPage({ cloud });
    captureConsole();
    await page.store.getState().initApp();
    await signIn(me);
    await vi.waitFor(() => expect(page!.storage.getItem(`brisdel_full_backfill_v6_${me.userId}`)).toBe('1'), { timeout: 30_000 });
    await seed(page, 'mine');
    // The program's vault holds rows of its own, which a backfill run in the wrong vault would queue.
    await get().setActiveScope({ kind: 'workspace', workspaceId: programId, name: 'Knee Program' });
    await seed(page, 'theirs');
    await get().setActiveScope({ kind: 'personal' });
    page.storage.setItem('dovel_active_scope', JSON.stringify({ kind: 'workspace', workspaceId: programId, name: 'Knee Program' }));
    const backfillKey = `brisdel_full_backfill_v6_${me.userId}`;
    page.storage.removeItem(backfillKey);
    const storage = page.storage;
    const held = gate('/rest/v1/sync_subspecialties');
    page = await page.reload({ fetch: held.fetch });
    captureConsole();
    // What the personal vault had gone through when the restore was asked for.
    const asked: { pullHeld: boolean; backfilled: string | null }[] = [];
    const restore = page.store.getState().restoreLastScope;
    page.store.setState({
      restoreLastScope: () => {
        asked.push({ pullHeld: held.isShut, backfilled: storage.getItem(backfillKey) });
        return restore();
      },
    });
    await page.store.getState().initApp();
    await vi.waitFor(() => expect(held.held).toBeGreaterThan(0));
    expect(page.db.getActiveScope().kind).toBe('personal'); // held pull: no switch yet
    held.open();
    await vi.waitFor(() => expect(get().activeWorkspaceId).toBe(programId), { timeout: 15_000 });
    expect(asked).toEqual([{ pullHeld: false, backfilled: '1' }]);
    expect(storage.getItem(backfillKey)).toBe('1');
    // The backfill queued the personal rows in the personal vault (pushed, or waiting there while the
    // program is open), never the program's own rows, and nothing in the program's queue or tables.
    const personalQueue = await page.db
      .getPersonalHandle()
      .select<{ dedupe_key: string }>("SELECT dedupe_key FROM sync_outbox WHERE entity = 'procedures'");
    const pushed = cloud.read<{ id: string }>(`select id from public.sync_procedures where user_id = '${me.userId}'`);
    // A push still in flight may have reached the cloud before its queue row is taken out: either place counts.
    const personalRows = new Set([...personalQueue.map((r) => r.dedupe_key), ...pushed.map((r) => `procedures:push:${r.id}`)]);
    expect(personalRows).toEqual(new Set(['procedures:push:mine_proc']));
    expect(await outboxRows(page)).toEqual([]);
    expect(cloud.read(`select id from public.ws_procedures where workspace_id = '${programId}'`)).toEqual([]);
  });
});

describe.skipIf(!hasCloudServer)('loads and saveAll', () => {
  it('before a first load, saveAll writes nothing over the vault and queues nothing', async () => {
    page = await openPage({ cloud });
    captureConsole();
    await page.db.initDB();
    await page.db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await page.db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await page.db.createSurgeon({ id: 'dr_kestrin', name: 'Dr Kestrin' });
    await page.db.upsertSharedContent('tka', { overview: 'Kept.' });
    await page.db.upsertSteps('tka', 'dr_kestrin', ['One', 'Two']);
    page.store.setState({ authUser: { id: 'u-1', email: 'u@example.com', name: '', role: '' } });
    expect([get().selectedProcId, get().activeSurgeonId]).toEqual(['tka', 'dr_kestrin']);
    await get().saveAll();
    expect((await page.db.getSharedContent('tka'))?.overview).toBe('Kept.');
    expect((await page.db.getSteps('tka', 'dr_kestrin')).map((s) => s.step_text)).toEqual(['One', 'Two']);
    expect(await outboxRows(page)).toEqual([]);
  });

  it('a record whose read failed is not written; an edited one is, with its push', async () => {
    const { page } = await startPage();
    await seed(page, 'p', { overview: 'Kept through a failed read.' });
    await page.db.upsertOverride('p_proc', 'p_dr', { setup: 'Supine' });
    await page.db.addImplant('p_proc', 'p_dr', { implant_name: 'Stem' });
    page.store.setState({ authUser: { id: 'u-2', email: 'u@example.com', name: '', role: '' } });
    const handle = page.db.getActiveHandle();
    await handle.execute('ALTER TABLE procedure_shared RENAME TO procedure_shared_away');
    await get()._loadScopeData();
    await handle.execute('ALTER TABLE procedure_shared_away RENAME TO procedure_shared');
    expect(get()._procedureLoad).toEqual({ procId: 'p_proc', surgeonId: 'p_dr', unread: ['sharedContent'], vault: expect.any(String) });
    page.store.setState({ override: { ...get().override!, setup: 'Lateral' } });
    await get().saveAll();
    expect((await page.db.getSharedContent('p_proc'))?.overview).toBe('Kept through a failed read.');
    expect((await page.db.getOverride('p_proc', 'p_dr'))?.setup).toBe('Lateral');
    // Only the edited preferences are queued: the steps and implants the page did not change are not sent again.
    expect(await outboxRows(page)).toEqual([{ entity: 'procedure_overrides', dedupe_key: 'procedure_overrides:push:p_proc__p_dr' }]);
    expect([get().isDirty, get().lastSaved instanceof Date]).toEqual([false, true]);
  });

  it('of two quick selections only the second load is kept, so a save writes each record under its own ids', async () => {
    const { page } = await startPage();
    await seed(page, 'a', { overview: 'Content of A.' });
    await page.db.createProcedure({ id: 'b_proc', subspecialtyId: 'a_sub', name: 'B' });
    await page.db.upsertSharedContent('b_proc', { overview: 'Content of B.' });
    page.store.setState({ selectedProcId: 'a_proc', activeSurgeonId: 'a_dr' });
    const first = get().loadProcedureData('a_proc', 'a_dr');
    page.store.setState({ selectedProcId: 'b_proc' });
    const second = get().loadProcedureData('b_proc', 'a_dr');
    await Promise.all([first, second]);
    expect([get().sharedContent?.overview, get()._procedureLoad?.procId, get().loading]).toEqual(['Content of B.', 'b_proc', false]);
    await get().saveAll();
    expect((await page.db.getSharedContent('a_proc'))?.overview).toBe('Content of A.');
    expect((await page.db.getSharedContent('b_proc'))?.overview).toBe('Content of B.');
  });

  it('a first load whose read ends after the second load has finished is dropped', async () => {
    const { page } = await startPage();
    await seed(page, 'a', { overview: 'Content of A.' });
    await page.db.createProcedure({ id: 'b_proc', subspecialtyId: 'a_sub', name: 'B' });
    await page.db.upsertSharedContent('b_proc', { overview: 'Content of B.' });
    // The first load's read of A's shared content waits until the second load has ended.
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    let holding = 0;
    const host = page.host as unknown as { invoke: (cmd: string, args?: unknown, options?: unknown) => Promise<unknown> };
    const invoke = host.invoke.bind(host);
    host.invoke = async (cmd, args, options) => {
      const a = args as { query?: string; values?: unknown[] } | null;
      if (cmd === 'plugin:sql|select' && a?.query?.includes('procedure_shared') && a.values?.includes('a_proc')) {
        holding++;
        await held;
      }
      return invoke(cmd, args, options);
    };
    page.store.setState({ selectedProcId: 'a_proc', activeSurgeonId: 'a_dr' });
    const first = get().loadProcedureData('a_proc', 'a_dr');
    await vi.waitFor(() => expect(holding).toBe(1));
    page.store.setState({ selectedProcId: 'b_proc' });
    await get().loadProcedureData('b_proc', 'a_dr');
    expect(get().sharedContent?.overview).toBe('Content of B.');
    release();
    await first;
    expect([get().sharedContent?.overview, get()._procedureLoad?.procId, get().loading]).toEqual(['Content of B.', 'b_proc', false]);
  });

  it('delayed edits are queued into their own vault before a switch, and at the start of saveAll with nothing open', async () => {
    const { page } = await startPage();
    page.store.setState({ authUser: { id: 'u-3', email: 'u@example.com', name: '', role: '' } });
    const { debounceByKey } = await import('./debounce');
    const { enqueue } = await import('../lib/outbox');
    debounceByKey('shared_x', () => enqueue('procedure_shared', 'push', { userId: 'u-3', procedureId: 'x', fields: {} }));
    await get().setActiveScope({ kind: 'workspace', workspaceId: 'prog-flush', name: 'P' });
    expect(await outboxRows(page)).toEqual([]);
    await get().setActiveScope({ kind: 'personal' });
    expect(await outboxRows(page)).toEqual([{ entity: 'procedure_shared', dedupe_key: 'procedure_shared:push:x' }]);

    page.store.setState({ selectedProcId: null });
    debounceByKey('shared_y', () => enqueue('procedure_shared', 'push', { userId: 'u-3', procedureId: 'y', fields: {} }));
    await get().saveAll();
    expect((await outboxRows(page)).map((r) => r.dedupe_key)).toEqual(['procedure_shared:push:x', 'procedure_shared:push:y']);
  });
});

describe.skipIf(!hasCloudServer)('the full backfill', () => {
  it('skips rows named like a cloud row under another id, with what hangs off them, and runs once', async () => {
    const me = await account('backfill');
    await me.clients.main.from('sync_subspecialties').insert({ id: 'knee', user_id: me.userId, name: 'Knee', sort_order: 0 });
    await me.clients.main.from('sync_surgeons').insert({ id: 'dr_cloud', user_id: me.userId, name: 'Dr Same', role: 'surgeon' });
    const { page, out } = await startPage();
    await signIn(me);
    await page.db.createSubspecialty({ id: 'knee_local', name: '  KNEE ' });
    await page.db.createSubspecialty({ id: 'hip', name: 'Hip' });
    await page.db.createProcedure({ id: 'tha', subspecialtyId: 'hip', name: 'Total Hip' });
    await page.db.createSurgeon({ id: 'dr_local', name: 'dr same' });
    await page.db.createSurgeon({ id: 'dr_kept', name: 'Dr Kept' });
    await page.db.upsertOverride('tha', 'dr_local', { setup: 'Skipped with its surgeon' });
    await page.db.upsertOverride('tha', 'dr_kept', { setup: 'Lateral' });
    await page.db.upsertSteps('tha', 'dr_local', ['skipped']);
    await page.db.upsertSteps('tha', 'dr_kept', ['Incise']);
    await get()._pushFullBackfill(me.userId);
    expect(out.lines('warn')).toContain(
      '[Selvane] Full backfill: skipped 2 local row(s) that share a name with an existing cloud row under a different id (left local-only to avoid creating a duplicate).',
    );
    // Every queued row has gone up (the backfill's and the sign-in's own run), not only the step.
    await vi.waitFor(async () => expect(await outboxRows(page)).toEqual([]), { timeout: 30_000 });
    await vi.waitFor(() => expect(cloud.read(`select id from public.sync_procedure_steps where user_id = '${me.userId}'`)).toHaveLength(1), {
      timeout: 30_000,
    });
    const ids = (table: string) => cloud.read<{ id: string }>(`select id from public.${table} where user_id = '${me.userId}' order by id`).map((r) => r.id);
    expect(ids('sync_subspecialties')).toEqual(['hip', 'knee']);
    expect(ids('sync_surgeons')).toEqual(['dr_cloud', 'dr_kept']);
    expect(ids('sync_procedure_overrides')).toEqual(['tha__dr_kept']);
    // One step row, the kept surgeon's, under its item id.
    expect(ids('sync_procedure_steps')).toEqual([expect.stringMatching(/^tha__dr_kept__u\w+$/)]);

    // Once per account and device: marked, then nothing more is queued.
    const key = `brisdel_full_backfill_v6_${me.userId}`;
    await vi.waitFor(() => expect(page.storage.getItem(key)).toBe('1'), { timeout: 30_000 }); // the sign-in's own run
    page.storage.removeItem(key);
    await get()._pushFullBackfillOnce(me.userId);
    expect(page.storage.getItem(key)).toBe('1');
    await vi.waitFor(async () => expect(await outboxRows(page)).toEqual([]), { timeout: 30_000 });
    await page.db.createSubspecialty({ id: 'foot', name: 'Foot' });
    await get()._pushFullBackfillOnce(me.userId);
    expect(await outboxRows(page)).toEqual([]);
  });

  it.each([
    ['the cloud cannot be read', 'fails'],
    ['the open vault changes under it', 'switch'],
    ['it runs outside the desktop shell', 'browser'],
  ] as const)('is not marked done when %s', async (_case, how) => {
    const me = await account('backfill-not-done');
    const held = gate('/rest/v1/sync_subspecialties');
    const { page, out } = await startPage({ fetch: held.fetch });
    held.open();
    await signIn(me);
    await seed(page, 'n');
    page.storage.removeItem(`brisdel_full_backfill_v6_${me.userId}`);
    const key = `brisdel_full_backfill_v6_${me.userId}`;
    if (how === 'fails') {
      await cloud.setRestStatus(503);
      try {
        await get()._pushFullBackfillOnce(me.userId);
      } finally {
        await cloud.setRestStatus(0);
      }
      expect(out.lines('warn').some((l) => l.startsWith('[Selvane] Full backfill enqueue failed:'))).toBe(true);
    } else if (how === 'switch') {
      held.shut();
      const running = get()._pushFullBackfillOnce(me.userId);
      await vi.waitFor(() => expect(held.held).toBeGreaterThan(0));
      await page.db.initDB({ kind: 'workspace', workspaceId: 'prog-under', userId: me.userId });
      held.open();
      await running;
      expect(await outboxRows(page)).toEqual([]);
    } else {
      const win = globalThis.window as unknown as { ipcBridge?: unknown };
      const bridge = win.ipcBridge;
      delete win.ipcBridge;
      delete (win as { ipcBridgeAlias?: unknown }).ipcBridgeAlias;
      try {
        await get()._pushFullBackfillOnce(me.userId);
      } finally {
        win.ipcBridge = bridge;
      }
      expect(cloud.read(`select id from public.sync_procedures where user_id = '${me.userId}'`)).toEqual([]);
    }
    expect(page.storage.getItem(key)).toBeNull();
  });
});
