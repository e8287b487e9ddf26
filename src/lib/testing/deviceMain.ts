/**
 * The inside of one test device (see twoDevices.ts): runs in a process of its
 * own with its own bridge host (own HOME: vault files and vault secret), its
 * own browser storage and its own cloud client, and answers the harness's
 * requests over the process's message channel. Each request names one
 * operation below; every answer is a value or an error text.
 */
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import WebSocket from 'ws';
import type { SupabaseClient } from '@supabase/supabase-js';
import { startBridgeHost, type BridgeHost } from '../../platform/testing/bridgeHost';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import type { QueryClient } from '../pull/paging';
import type { PresenceEntry } from '../realtime';

type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

interface Request {
  id: number;
  op: string;
  args: unknown[];
}

/** Runs the device until the harness says stop; `close` ends the module loader. */
export async function runDevice(close: () => Promise<void>): Promise<void> {
  const send = (m: unknown) => process.send?.(m);
  installMemoryStorage();
  const host: BridgeHost = await startBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
  const g = globalThis as unknown as { window?: Record<string, unknown> };
  g.window = globalThis as unknown as Record<string, unknown>;
  g.window.ipcBridge = host;
  g.window.ipcBridgeAlias = host;

  // The app's modules are loaded only now: some read the shell flag when they load.
  const db = await import('../../db/index');
  const repo = await import('../../db/repositories');
  const { createCloudClients, setCloudClients, getCloudClient } = await import('../cloud');
  const outbox = await import('../outbox');
  const media = await import('../media');
  const { setSyncStatusCallback } = await import('../syncStatus');
  const sync = await import('../sync');
  const realtime = await import('../realtime');
  const { cloudPullSource } = await import('../pull/paging');
  const hlc = await import('../hlc');

  db.setMigrationLoader(repoMigrationLoader());
  const url = process.env.SELVANE_DEVICE_CLOUD_URL!;
  const anonKey = process.env.SELVANE_DEVICE_CLOUD_KEY!;
  const session = new Map<string, string>();
  // Faults the harness injects: the request to a path containing `part` after
  // `pass` more such requests fails once as a lost connection.
  const faults: { part: string; pass: number }[] = [];
  const faultyFetch: typeof fetch = async (input, init) => {
    const address = typeof input === 'string' ? input : input instanceof URL ? input.href : input.url;
    const fault = faults.find((f) => address.includes(f.part));
    if (fault && fault.pass-- <= 0) {
      faults.splice(faults.indexOf(fault), 1);
      throw new TypeError('Load failed');
    }
    return fetch(input, init);
  };
  setCloudClients(
    createCloudClients({
      url,
      anonKey,
      fetch: faultyFetch,
      realtime: { transport: WebSocket as never, timeout: 5000 },
      storage: {
        getItem: (k) => session.get(k) ?? null,
        setItem: (k, v) => void session.set(k, v),
        removeItem: (k) => void session.delete(k),
      },
    }),
  );
  // Change events are waited for by the tests: no random spread.
  realtime.configureRealtime({ clock: { now: Date.now, setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (h) => clearTimeout(h as never), random: () => 0 } });

  let userId = '';
  const statuses: string[] = [];
  setSyncStatusCallback((s, p) => statuses.push(p === undefined ? s : `${s} ${p}`));
  const pulls: { reason: string; at: number; done: boolean }[] = [];
  let presence: PresenceEntry[] = [];
  const delayed = new Set<string>();
  sync.setPendingEditProbe((entity, key) => delayed.has(`${entity}:${key}`));

  // A pull that stops before reading a table until the harness resumes it.
  const base = cloudPullSource(getCloudClient() as unknown as QueryClient);
  let pauseAt: string | null = null;
  let pauseAfterRead = false;
  let paused: (() => void) | null = null;
  let resume: (() => void) | null = null;
  const hold = () =>
    new Promise<void>((r) => {
      resume = r;
      paused?.();
    });
  sync.configurePull({
    source: {
      async page(req) {
        const here = pauseAt !== null && req.table.endsWith(pauseAt.replace(/^sync_/, ''));
        if (here && !pauseAfterRead) {
          pauseAt = null;
          await hold();
        }
        const answer = await base.page(req);
        // After the table's last page (the empty answer to "rows after the last stamp"), before its rows are applied.
        if (here && pauseAfterRead && answer.length === 0 && req.order?.[0] === 'updated_at') {
          pauseAt = null;
          await hold();
        }
        return answer;
      },
    },
  });

  const client = (): SupabaseClient => getCloudClient();
  const drain = async () => {
    await outbox.runOutboxTick();
    const left = await db.rawQuery<{ n: number; e: string | null }>('SELECT COUNT(*) AS n, MAX(last_error) AS e FROM sync_outbox');
    if (Number(left[0].n) > 0) throw new Error(`${left[0].n} queued change(s) were not pushed: ${left[0].e}`);
  };
  type Change = { entity: string; op: 'push' | 'delete'; payload: Record<string, unknown>; edited?: string[] };
  const change = (entity: string, op: 'push' | 'delete', payload: Record<string, unknown>, edited?: string[]) => ({
    entity,
    op,
    payload: { userId, ...payload },
    ...(edited ? { edited } : {}),
  });
  /** Saves and queues as the app does: the vault write and its outbox rows in one vault transaction. */
  const save = <T>(write: () => Promise<T>, changes: Change[] | ((r: T) => Change[])) =>
    outbox.writeAndQueue(write, (r: T) =>
      (typeof changes === 'function' ? changes(r) : changes).map((c) => change(c.entity, c.op, c.payload, c.edited)),
    );
  const trackedPull = async (reason: string) => {
    const entry = { reason, at: Date.now(), done: false };
    pulls.push(entry);
    await sync.pullAll(userId);
    entry.done = true;
  };

  const ops: Record<string, (...args: never[]) => Promise<Json | void>> = {
    async signIn(email: string, password: string) {
      const { data, error } = await client().auth.signInWithPassword({ email, password });
      if (error || !data.user) throw new Error(`sign-in failed: ${error?.message}`);
      userId = data.user.id;
      await db.initDB({ kind: 'personal', userId });
      await db.unlockVaultFor(userId);
      return userId;
    },
    async enterWorkspace(workspaceId: string) {
      await db.initDB({ kind: 'workspace', workspaceId, userId });
    },
    /** A specialty, a procedure and a surgeon, written locally and pushed. */
    async library(procId: string, surgeonId: string) {
      await save(
        async () => {
          if ((await db.rawQuery("SELECT 1 FROM subspecialties WHERE id = 'knee'")).length === 0) {
            await repo.createSubspecialty({ id: 'knee', name: 'Knee' });
          }
          await repo.createProcedure({ id: procId, subspecialtyId: 'knee', name: `Procedure ${procId}` });
          if ((await db.rawQuery('SELECT 1 FROM surgeons WHERE id = ?', [surgeonId])).length === 0) {
            await repo.createSurgeon({ id: surgeonId, name: `Dr ${surgeonId}` });
          }
        },
        [
          { entity: 'subspecialties', op: 'push', payload: { row: { id: 'knee', name: 'Knee', sort_order: 0 } } },
          { entity: 'procedures', op: 'push', payload: { row: { id: procId, subspecialty_id: 'knee', name: `Procedure ${procId}` } } },
          { entity: 'surgeons', op: 'push', payload: { row: { id: surgeonId, name: `Dr ${surgeonId}`, role: 'surgeon' } } },
        ],
      );
      await drain();
    },
    /** An overview edit: pushed at once, or (typing) queued only after the store's 1,500 ms delay. */
    async setOverview(procId: string, text: string, typing = false) {
      const push = async () => {
        await save(
          async () => {
            await repo.upsertSharedContent(procId, { overview: text });
            return repo.getSharedContent(procId);
          },
          (fields) => [{ entity: 'procedure_shared', op: 'push', payload: { procedureId: procId, fields: fields as never } }],
        );
        delayed.delete(`procedure_shared:${procId}`);
        await drain();
      };
      if (!typing) return push();
      await repo.upsertSharedContent(procId, { overview: text });
      delayed.add(`procedure_shared:${procId}`);
      setTimeout(() => void push().catch((e: unknown) => console.warn('[device] delayed push failed:', e)), 1500);
    },
    /** A steps list written whole and pushed whole (as a list from before item ids is). */
    async setSteps(procId: string, surgeonId: string, texts: string[]) {
      await save(
        async () => {
          await repo.upsertSteps(procId, surgeonId, texts);
          return repo.getSteps(procId, surgeonId);
        },
        (steps) => [{ entity: 'procedure_steps', op: 'push', payload: { procedureId: procId, surgeonId, steps: steps as never } }],
      );
      await drain();
    },
    async addNoteSection(id: string, name: string) {
      await save(() => repo.createNoteSection({ id, name }), [
        { entity: 'note_sections', op: 'push', payload: { row: { id, name, sort_order: 0 } } },
      ]);
      await drain();
    },
    async deleteProcedure(procId: string) {
      await save(() => repo.deleteProcedure(procId), [{ entity: 'procedures', op: 'delete', payload: { id: procId } }]);
      await drain();
    },
    /** The wall clock this device's edit stamps read (milliseconds). */
    async setClock(ms: number) {
      hlc.configureHlc({ now: () => ms });
    },
    /**
     * One field of a surgeon's preferences saved as the store saves it: the
     * whole record written, the change naming only that field. Pushed at once
     * unless `offline` (then it waits in the queue until `push`).
     */
    async setOverrideField(procId: string, surgeonId: string, field: string, value: string, offline = false) {
      await save(
        async () => {
          const record = { ...((await repo.getOverride(procId, surgeonId)) ?? {}), [field]: value } as Record<string, unknown>;
          for (const k of ['id', 'procedure_id', 'surgeon_id', 'updated_at']) delete record[k];
          await repo.upsertOverride(procId, surgeonId, record as never);
          return record;
        },
        (fields) => [{ entity: 'procedure_overrides', op: 'push', payload: { procedureId: procId, surgeonId, fields }, edited: [field] }],
      );
      if (!offline) await drain();
    },
    /** The surgeon's preferences as this device's vault holds them (decrypted), or null. */
    async override(procId: string, surgeonId: string) {
      return ((await repo.getOverride(procId, surgeonId)) ?? null) as unknown as Json;
    },
    /** Every queued change pushed, the store's delayed ones (an implant's details) included, as hide and close flush them. */
    async push() {
      await (await import('../../store/debounce')).flushPendingEdits();
      await outbox.makeDueNow();
      await drain();
    },
    /** Opens a procedure for a surgeon in the app's store (signed in as this device's account), as selecting it does. */
    async storeOpen(procId: string, surgeonId: string) {
      const store = await appStore();
      store.setState({
        authUser: { id: userId, email: '', name: '', role: 'surgeon' },
        isAuthenticated: true,
        selectedProcId: procId,
        activeSurgeonId: surgeonId,
      });
      await store.getState().loadProcedureData(procId, surgeonId);
    },
    /** Types into a field of the open procedure's shared content or preferences (the store's copy only, saved by saveAll). */
    async storeEdit(kind: 'sharedContent' | 'override', field: string, value: string) {
      const store = await appStore();
      if (kind === 'override') store.getState().patchOverride({ [field]: value });
      else store.setState({ sharedContent: { ...(store.getState().sharedContent ?? {}), [field]: value } as never });
    },
    /** A step added to the open procedure through the store (written and queued at once). */
    async storeAddStep(text: string, offline = false) {
      await (await appStore()).getState().addStep(text);
      if (!offline) await drain();
    },
    /**
     * One of the store's content actions on the open procedure (addStep,
     * deleteStep, updateStep, addImplant, updateImplant, deleteImplant,
     * addInstrument, deleteInstrument…), as the page calls it; its push drained
     * unless `offline`. Ids given as "#k" are the id of the k-th item of the
     * store's implants or instruments.
     */
    async storeAction(name: string, args: unknown[], offline = false) {
      const store = await appStore();
      const state = store.getState() as unknown as Record<string, unknown>;
      const action = state[name];
      if (typeof action !== 'function') throw new Error(`no store action ${name}`);
      const list = /Implant/.test(name) ? 'implants' : 'instruments';
      const real = args.map((a) =>
        typeof a === 'string' && a.startsWith('#') ? ((state[list] as { id: number }[])[Number(a.slice(1))]?.id ?? -1) : a,
      );
      await (action as (...x: unknown[]) => Promise<unknown>)(...real);
      if (!offline) await ops.push();
    },
    /** The store's saveAll (autosave, hide, close); its pushes drained unless `offline`. */
    async storeSaveAll(offline = false) {
      await (await appStore()).getState().saveAll();
      if (!offline) await drain();
    },
    /** A procedure's shared content as this device's vault holds it (decrypted), or null. */
    async shared(procId: string) {
      return ((await repo.getSharedContent(procId)) ?? null) as unknown as Json;
    },
    /** A backup of this device's personal vault, as "Back Up Now" writes it. */
    async backup() {
      const { backUpVault } = await import('../../store/vaultBackup');
      const target = join(host.home, 'Backups', 'backup.db');
      mkdirSync(dirname(target), { recursive: true });
      await host.pickPath(target);
      await backUpVault(target);
      return target;
    },
    /** Restores a backup, then opens the vault again as the app does after its restart. */
    async restore(source: string) {
      const { restoreVault } = await import('../../store/vaultBackup');
      await host.pickPath(source);
      await restoreVault(source);
      db.blockVaultWrites(null);
      await db.initDB({ kind: 'personal', userId });
      await db.unlockVaultFor(userId);
    },
    async addNotePage(sectionId: string, id: string, title: string) {
      await save(() => repo.createNotePage({ id, sectionId, title }), [
        { entity: 'note_pages', op: 'push', payload: { row: { id, section_id: sectionId, title, content: '{}', sort_order: 0 } } },
      ]);
      await drain();
    },
    async setNoteTitle(sectionId: string, id: string, title: string, offline = false) {
      await save(() => repo.updateNotePage(id, { title }), [
        { entity: 'note_pages', op: 'push', payload: { row: { id, section_id: sectionId, title, content: '{}', sort_order: 0 } }, edited: ['title'] },
      ]);
      if (!offline) await drain();
    },
    async deleteNotePage(id: string, offline = false) {
      await save(() => repo.deleteNotePage(id), [{ entity: 'note_pages', op: 'delete', payload: { id } }]);
      if (!offline) await drain();
    },
    /** The request to a path containing `part`, after `pass` more such requests go through, fails once. */
    async failRequest(part: string, pass = 0) {
      faults.push({ part, pass });
    },
    /** Queues one change (nothing written locally) and answers without draining. */
    async queueOnly(entity: string, op: 'push' | 'delete', payload: Record<string, unknown>) {
      await save(async () => undefined, [{ entity, op, payload }]);
    },
    /** One drain; answers the queued rows left (key, attempts). */
    async tick() {
      await outbox.runOutboxTick();
      return (await db.rawQuery('SELECT dedupe_key, attempts FROM sync_outbox ORDER BY id')) as Json;
    },
    /** Every waiting row due now, then one drain; answers the rows left. */
    async retryNow() {
      await outbox.forceRetryNow();
      return (await db.rawQuery('SELECT dedupe_key, attempts FROM sync_outbox ORDER BY id')) as Json;
    },
    async lockVaultKey() {
      db.setVaultPassphrase(null);
    },
    async unlockVaultKey() {
      await db.unlockVaultFor(userId);
    },
    /** A surgeon's list as the vault shows it: step texts, implant names or instrument names. */
    async list(kind: 'steps' | 'implants' | 'instruments', procId: string, surgeonId: string) {
      if (kind === 'steps') return (await repo.getSteps(procId, surgeonId)).map((r) => String(r.step_text));
      if (kind === 'implants') return (await repo.getImplants(procId, surgeonId)).map((r) => String(r.implant_name));
      return (await repo.getInstrumentsForProcedure(procId, surgeonId)).map((r) => String(r.name));
    },
    /** A picture row of a procedure, saved and queued for its push; answers its local id. */
    async addPicture(procId: string, fileName: string) {
      const id = await save(
        () => repo.addMedia({ procedureId: procId, filePath: '', fileName, storagePath: `${userId}/${fileName}` }),
        [],
      );
      if (id === null) throw new Error('the picture was not stored');
      await media.queueMediaPush(userId, id);
      return id;
    },
    async renamePicture(id: number, caption: string) {
      await repo.updateMediaMeta(id, { caption });
      await media.queueMediaPush(userId, id);
    },
    /** Deletes a picture and queues its delete under its cloud id, as the app does. */
    async deletePicture(id: number) {
      const row = await repo.getMediaById(id);
      if (!row) throw new Error(`no picture ${id}`);
      await save(() => repo.deleteMedia(id), [{ entity: 'media', op: 'delete', payload: { id: media.mediaCloudId(row) } }]);
    },
    pull: () => trackedPull('manual'),
    /** Starts a pull that waits before reading `table` (or, with `afterRead`, once it read all of it); answers once it waits. */
    async pullPausedAt(table: string, afterRead = false) {
      pauseAt = table;
      pauseAfterRead = afterRead;
      const waiting = new Promise<void>((r) => (paused = r));
      pendingPull = trackedPull('paused');
      await waiting;
    },
    async resumePull() {
      resume?.();
      await pendingPull;
    },
    async query(sql: string, values: (string | number | null)[] = []) {
      return (await db.rawQuery(sql, values)) as Json;
    },
    /** A write straight into the vault, with nothing queued (a copy that drifted). */
    async execute(sql: string, values: (string | number | null)[] = []) {
      await db.rawExecute(sql, values);
      return null;
    },
    async decrypt(values: string[]) {
      return (await Promise.all(values.map((v) => db.decryptValue(v)))) as Json;
    },
    async watch() {
      await realtime.openPersonalChannel(userId, () => trackedPull('realtime'));
    },
    async joinWorkspace(workspaceId: string, name: string) {
      await realtime.openWorkspaceChannel({
        workspaceId,
        userId,
        name,
        onChange: () => trackedPull('workspace'),
        onPresence: (list) => (presence = list),
      });
    },
    async editing(target: { entity: string; entityId: string; field?: string } | null) {
      await realtime.trackEditingTarget(target);
    },
    presence: async () => presence as unknown as Json,
    editorsOf: async (entity: string, id: string) => realtime.editorsOf(presence, userId, entity, id) as unknown as Json,
    pulls: async () => pulls as unknown as Json,
    statuses: async () => statuses,
    async stop() {
      realtime.closePersonalChannel();
      realtime.closeWorkspaceChannel();
      await client().removeAllChannels();
      await host.stop();
      await close();
      setTimeout(() => process.exit(0), 50);
    },
  };
  let pendingPull: Promise<void> = Promise.resolve();
  // The app's store, loaded on first use (it installs its own pending-edit probe).
  async function appStore() {
    return (await import('../../store/index')).useStore;
  }

  process.on('message', (m: Request) => {
    const op = ops[m.op];
    if (!op) return send({ id: m.id, ok: false, error: `unknown device operation ${m.op}` });
    (op as (...a: unknown[]) => Promise<Json | void>)(...m.args).then(
      (value) => send({ id: m.id, ok: true, value: value ?? null }),
      (e: unknown) => send({ id: m.id, ok: false, error: e instanceof Error ? e.message : String(e) }),
    );
  });
  send({ ready: true });
}
