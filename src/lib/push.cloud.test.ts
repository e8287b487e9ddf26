// Pushes and the drainer against the real backend: selvane-cloud over
// PostgreSQL (row-level security decides), with the vault on the real SQL
// family. Skipped when build/cloud/selvane-cloud has not been built.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { createCircuitBreaker } from './breaker';
import { setCloudClients } from './cloud';
import { createOutbox } from './outbox';
import { OUTBOX_DISPATCHERS, pushSteps } from './push';
import { dispatcherCases, type Expected, type Scope } from './testing/dispatcherCases';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from './testing/localCloud';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

describe.skipIf(!hasCloudServer)('against selvane-cloud', () => {
  let cloud: LocalCloud;
  let me: SignedIn;
  let workspaceId = '';

  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    cloud = await startLocalCloud();
    me = await cloud.signedIn('pusher@example.com');
    setCloudClients(me.clients);
    const { data, error } = await me.clients.main.from('workspaces').insert({ name: 'Joint Program' }).select('id').single();
    if (error) throw new Error(error.message);
    workspaceId = String((data as { id: string }).id);
  }, 120_000);
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });

  const owner = (scope: Scope) => (scope === 'workspace' ? `workspace_id = '${workspaceId}'` : `user_id = '${me.userId}'`);
  const stored = (table: string, scope: Scope, where: string) =>
    cloud.read<Record<string, unknown>>(`select * from public.${table} where ${owner(scope)} and ${where}`);
  const q = (v: unknown) => `'${String(v).replace(/'/g, "''")}'`;

  function checkWrite(key: string, w: Expected, scope: Scope) {
    const isUpsert = w.method === 'POST' && w.params?.on_conflict;
    if (isUpsert) {
      for (const row of [w.body].flat() as Record<string, unknown>[]) {
        const { updated_at: _stamp, ...columns } = row;
        const [got] = stored(w.table, scope, `id = ${q(row.id)}`);
        expect(got, `${key}: ${w.table} row ${String(row.id)}`).toMatchObject(columns);
      }
    } else if (w.method === 'PATCH' && w.params?.id?.startsWith('eq.')) {
      const [got] = stored(w.table, scope, `id = ${q(w.params.id.slice(3))}`);
      expect(got?.deleted, `${key}: tombstone in ${w.table}`).toBe(true);
    } else if (w.method === 'POST') {
      const pairs = (w.body as { surgeon_id: string; subspecialty_id: string }[]).map((p) => p.subspecialty_id).sort();
      const got = stored(w.table, scope, `surgeon_id = ${q((w.body as { surgeon_id: string }[])[0].surgeon_id)}`);
      expect(got.map((r) => r.subspecialty_id).sort(), `${key}: pairs`).toEqual(pairs);
    }
  }

  describe.each<Scope>(['personal', 'workspace'])('in %s scope', (scope) => {
    beforeAll(() =>
      db.initDB(scope === 'workspace' ? { kind: 'workspace', workspaceId, userId: me.userId } : { kind: 'personal', userId: me.userId }),
    );

    it('every dispatcher writes the documented row', async () => {
      for (const [key, payload, expected] of dispatcherCases(me.userId, workspaceId)) {
        await OUTBOX_DISPATCHERS[key]({ userId: me.userId, ...payload });
        for (const w of expected(scope)) checkWrite(key, w, scope);
      }
      if (scope === 'workspace') {
        // Preferences and the case log never leave the personal scope; workspace rows carry no user_id.
        expect(cloud.read(`select 1 from public.sync_app_preferences where user_id = '${me.userId}' and id = 'theme' and value = 'dark'`)).toHaveLength(1);
        const [row] = stored('ws_surgeons', scope, `id = 's1'`);
        expect(row).not.toHaveProperty('user_id');
        expect(row.last_editor_id).toBe(me.userId);
      }
      // Every case reads its rows back through psql: slow on a busy machine.
    }, 90_000);

    it('a list push tombstones only its own "<procedure>__<surgeon>__*" rows, even for a surgeon id that is a prefix of another', async () => {
      for (const surgeon of ['s1', 's1x', 's1_']) await pushSteps(me.userId, 'pq', surgeon, [{ step_text: 'a' }, { step_text: 'b' }]);
      await pushSteps(me.userId, 'pq', 's1', []);
      const rows = stored(scopeTable(scope, 'sync_procedure_steps'), scope, `procedure_id = 'pq' order by id`);
      expect(rows.map((r) => [r.id, r.deleted])).toEqual([
        ['pq__s1__1', true], ['pq__s1__2', true],
        ['pq__s1___1', false], ['pq__s1___2', false],
        ['pq__s1x__1', false], ['pq__s1x__2', false],
      ]);
    });
  });

  const scopeTable = (scope: Scope, t: string) => (scope === 'workspace' ? t.replace(/^sync_/, 'ws_') : t);

  describe('the drainer', () => {
    const rows = () => db.rawQuery<db.OutboxRow>('SELECT * FROM sync_outbox ORDER BY id');
    const drainer = () => createOutbox({ breaker: createCircuitBreaker(), networkEvents: null });

    it('keeps rows queued while signed out and delivers them after signing in again', async () => {
      const someone = await cloud.signedIn('returning@example.com');
      setCloudClients(someone.clients);
      try {
        await db.initDB({ kind: 'personal', userId: someone.userId });
        const outbox = drainer();
        await someone.clients.main.auth.signOut();
        await outbox.enqueue('procedures', 'push', { userId: someone.userId, row: { id: 'away', name: 'Queued offline' } });
        await outbox.runOutboxTick();
        expect(await rows()).toHaveLength(1);
        expect(cloud.read(`select 1 from public.sync_procedures where user_id = '${someone.userId}'`)).toEqual([]);

        await someone.clients.main.auth.signInWithPassword({ email: someone.email, password: someone.password });
        await outbox.runOutboxTick();
        expect(await rows()).toEqual([]);
        expect(cloud.read(`select name from public.sync_procedures where user_id = '${someone.userId}'`)).toEqual([{ name: 'Queued offline' }]);
      } finally {
        setCloudClients(me.clients);
      }
    });

    it("never pushes another account's row with this session", async () => {
      const other = await cloud.createAccount('other@example.com');
      await db.initDB({ kind: 'personal', userId: me.userId });
      await db.rawExecute('DELETE FROM sync_outbox');
      await db.rawExecute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, ?, ?, ?, ?)', [
        other, 'procedures', 'push', 'procedures:push:foreign', JSON.stringify({ userId: other, row: { id: 'foreign' } }),
      ]);
      await drainer().runOutboxTick();
      expect((await rows()).map((r) => r.user_id)).toEqual([other]);
      expect(cloud.read(`select user_id from public.sync_procedures where id = 'foreign'`)).toEqual([]);
    });

    it('a delete queued after a push in backoff stays deleted in the cloud', async () => {
      await db.initDB({ kind: 'personal', userId: me.userId });
      await db.rawExecute('DELETE FROM sync_outbox');
      const outbox = drainer();
      await outbox.enqueue('surgeons', 'push', { userId: me.userId, row: { id: 'gone', name: 'First' } });
      await outbox.runOutboxTick();
      // An edit whose push failed and now waits in backoff…
      await db.rawExecute(
        "INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload, attempts, next_attempt_at) VALUES (?, 'surgeons', 'push', 'surgeons:push:gone', ?, 3, datetime('now', '+60 seconds'))",
        [me.userId, JSON.stringify({ userId: me.userId, row: { id: 'gone', name: 'Edited' } })],
      );
      // …then the surgeon is deleted.
      await outbox.enqueue('surgeons', 'delete', { userId: me.userId, id: 'gone' });
      await outbox.runOutboxTick();
      await db.clearOutboxBackoff();
      await outbox.runOutboxTick();
      expect(await rows()).toEqual([]);
      expect(cloud.read(`select deleted from public.sync_surgeons where user_id = '${me.userId}' and id = 'gone'`)).toEqual([{ deleted: true }]);
      expect(cloud.read(`select name from public.sync_surgeons where user_id = '${me.userId}' and id = 'gone'`)).toEqual([{ name: 'First' }]);
    });

    describe('runs of single-row upserts', () => {
      let sent: string[] = [];
      let runner: SignedIn;
      const rest = (async (input: RequestInfo | URL, init?: RequestInit) => {
        const req = new Request(input, init);
        const url = new URL(req.url);
        if (url.pathname.startsWith('/rest/v1/')) {
          const body: unknown = req.method === 'GET' ? undefined : JSON.parse((await req.clone().text()) || 'null');
          const ids = [body].flat().map((r) => (r as { id?: string } | null)?.id ?? url.searchParams.get('id'));
          sent.push(`${req.method} ${url.pathname.slice('/rest/v1/'.length)} ${ids.join(',')}`);
        }
        return fetch(req);
      }) as typeof fetch;
      const queueRows = async (userId: string, items: [entity: string, op: string, payload: Record<string, unknown>][]) => {
        for (const [n, [entity, op, payload]] of items.entries()) {
          await db.rawExecute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, ?, ?, ?, ?)', [
            userId, entity, op, `${entity}:${op}:run${n}`, JSON.stringify({ userId, ...payload }),
          ]);
        }
      };

      beforeAll(async () => {
        runner = await cloud.signedIn('runner@example.com', { fetch: rest });
      });
      beforeEach(async () => {
        setCloudClients(runner.clients);
        await db.initDB({ kind: 'personal', userId: runner.userId });
        await db.rawExecute('DELETE FROM sync_outbox');
        sent = [];
      });
      afterEach(() => {
        vi.restoreAllMocks();
        setCloudClients(me.clients);
      });

      it('go as one request per run of one key, in queue order', async () => {
        await queueRows(runner.userId, [
          ['procedures', 'push', { row: { id: 'r1', name: 'One' } }],
          ['procedures', 'push', { row: { id: 'r2', name: 'Two' } }],
          ['procedures', 'push', { row: { id: 'r3', name: 'Three' } }],
          ['surgeons', 'push', { row: { id: 'rs', name: 'Surgeon' } }],
          ['procedures', 'push', { row: { id: 'r4', name: 'Four' } }],
          ['procedures', 'push', { row: { id: 'r5', name: 'Five' } }],
          ['procedures', 'delete', { id: 'r2' }],
        ]);
        await drainer().runOutboxTick();
        expect(sent).toEqual([
          'POST sync_procedures r1,r2,r3',
          'POST sync_surgeons rs',
          'POST sync_procedures r4,r5',
          'PATCH sync_procedures eq.r2',
        ]);
        expect(await rows()).toEqual([]);
        expect(cloud.read(`select id, name, deleted from public.sync_procedures where user_id = '${runner.userId}' order by id`)).toEqual([
          { id: 'r1', name: 'One', deleted: false },
          { id: 'r2', name: 'Two', deleted: true },
          { id: 'r3', name: 'Three', deleted: false },
          { id: 'r4', name: 'Four', deleted: false },
          { id: 'r5', name: 'Five', deleted: false },
        ]);
      });

      it('a run the service refuses goes row by row: the bad row waits, the others are delivered', async () => {
        vi.spyOn(console, 'warn').mockImplementation(() => undefined);
        await queueRows(runner.userId, [
          ['procedures', 'push', { row: { id: 'b1', name: 'Fine' } }],
          ['procedures', 'push', { row: { id: 'b2', name: 'Bad', sort_order: 1.5 } }],
          ['procedures', 'push', { row: { id: 'b3', name: 'Fine too' } }],
        ]);
        const outbox = drainer();
        await outbox.runOutboxTick();
        expect(sent).toEqual(['POST sync_procedures b1,b2,b3', 'POST sync_procedures b1', 'POST sync_procedures b2', 'POST sync_procedures b3']);
        expect((await rows()).map((r) => [r.dedupe_key, r.attempts])).toEqual([['procedures:push:run1', 1]]);
        expect(cloud.read(`select id from public.sync_procedures where user_id = '${runner.userId}' and id like 'b%' order by id`)).toEqual([
          { id: 'b1' }, { id: 'b3' },
        ]);
        expect(outbox.getSyncHealth().state).toBe('closed');
      });
    });

    it('503s open the breaker after 5 failures, probes follow the waits, and recovery delivers in queue order', async () => {
      await db.initDB({ kind: 'personal', userId: me.userId });
      await db.rawExecute('DELETE FROM sync_outbox');
      const ids = Array.from({ length: 10 }, (_, i) => `down${String(i + 1).padStart(2, '0')}`);
      for (const id of ids) {
        await db.rawExecute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, ?, ?, ?, ?)', [
          me.userId, 'procedures', 'push', `procedures:push:${id}`, JSON.stringify({ userId: me.userId, row: { id, name: `Queued ${id}` } }),
        ]);
      }
      let clock = 1_000_000;
      const calls: string[] = [];
      const push = OUTBOX_DISPATCHERS['procedures:push'];
      const outbox = createOutbox({
        breaker: createCircuitBreaker({ now: () => clock }),
        networkEvents: null,
        dispatchers: {
          ...OUTBOX_DISPATCHERS,
          'procedures:push': (p) => (calls.push(String((p.row as { id: string }).id)), push(p)),
        },
      });
      const tickCalls = async () => {
        const before = calls.length;
        await outbox.runOutboxTick();
        return calls.slice(before);
      };

      await cloud.setRestStatus(503);
      try {
        expect(await tickCalls()).toEqual(ids.slice(0, 5));
        expect(outbox.getSyncHealth()).toEqual({ state: 'open', msUntilRetry: 30_000 });
        const failed = await rows();
        expect(failed.slice(0, 5).map((r) => [r.attempts, r.last_error])).toEqual(Array(5).fill([1, expect.stringContaining('Service Unavailable')]));
        expect(failed.slice(5).map((r) => r.attempts)).toEqual([0, 0, 0, 0, 0]);

        // Each failed probe doubles the wait up to 300 s; nothing is sent before it is over,
        // then exactly one row (the oldest due one) goes as the probe.
        for (const [wait, next] of [[30_000, 60_000], [60_000, 120_000], [120_000, 240_000], [240_000, 300_000], [300_000, 300_000]] as const) {
          clock += wait - 1;
          expect(await tickCalls(), `before the ${wait} ms wait is over`).toEqual([]);
          clock += 1;
          expect(await tickCalls(), `the probe after ${wait} ms`).toHaveLength(1);
          expect(outbox.getSyncHealth()).toEqual({ state: 'open', msUntilRetry: next });
        }
      } finally {
        await cloud.setRestStatus(0);
      }

      clock += 300_000;
      await db.clearOutboxBackoff();
      expect(await tickCalls()).toEqual(ids);
      expect(outbox.getSyncHealth()).toEqual({ state: 'closed', msUntilRetry: 0 });
      expect(await rows()).toEqual([]);
      const delivered = cloud.read<{ id: string }>(
        `select id from public.sync_procedures where user_id = '${me.userId}' and id like 'down%' order by updated_at, id`,
      );
      expect(delivered.map((r) => r.id)).toEqual(ids);
    });
  });
});
