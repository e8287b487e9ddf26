// The write rule and the per-key delay on a real vault (selvane-bridge-host):
// what reaches `sync_outbox`, when, and in which vault. The account is set in
// the store without a cloud session, so queued rows stay where they are.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { configurePull, pullAll } from '../lib/sync';
import { createMemoryCloud } from '../lib/testing/memoryCloud';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import {
  applyWrite,
  cancelPendingEdits,
  customSectionDelayKey,
  flushPendingEdits,
  hasPendingEdit,
  initialStoreFields,
  overrideDelayKey,
  PREF_LAST_PROC_DELAY_KEY,
  queueCloudChanges,
  queuePreference,
  runningEditsSettled,
  sharedDelayKey,
  useStore,
} from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-1';
const get = useStore.getState;
let serial = 0;
let personal: db.ScopeRequest;

interface OutboxView {
  entity: string;
  op: string;
  dedupe_key: string;
  payload: unknown;
  due: number;
}

/** The rows of the open vault's outbox, payload parsed, and whether each is due now. */
async function outbox(): Promise<OutboxView[]> {
  const rows = await db.rawQuery<OutboxView & { payload: string }>(
    `SELECT entity, op, dedupe_key, payload,
            next_attempt_at <= strftime('%Y-%m-%d %H:%M:%f', 'now') AS due
     FROM sync_outbox ORDER BY id`,
  );
  return rows.map((r) => ({ ...r, payload: JSON.parse(r.payload), due: Number(r.due) }));
}
const dueRows = async () => (await outbox()).filter((r) => r.due === 1).map(({ due: _due, ...r }) => r);

async function seedCatalogue() {
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  await db.createSurgeon({ id: 'dr_bo', name: 'Dr Bo' });
}

/** An edit at typing speed, as the override actions make it. */
function saveSetup(procId: string, surgeonId: string, setup: string) {
  return applyWrite(get, {
    write: () => db.upsertOverride(procId, surgeonId, { setup }),
    update: () => useStore.setState({ lastSaved: new Date(), isDirty: false }),
    changes: (userId) => ({
      entity: 'procedure_overrides',
      op: 'push',
      payload: { userId, procedureId: procId, surgeonId, fields: { setup } },
    }),
    delayKey: overrideDelayKey(procId, surgeonId),
  });
}

const overridePush = (procId: string, surgeonId: string, setup: string) => ({
  entity: 'procedure_overrides',
  op: 'push',
  dedupe_key: `procedure_overrides:push:${procId}__${surgeonId}`,
  payload: { userId: U, procedureId: procId, surgeonId, fields: { setup } },
});

const signIn = () => useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });

async function openProgram(workspaceId: string) {
  await db.initDB({ kind: 'workspace', workspaceId, userId: U });
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  // Each test in a vault of its own, opened as the account's personal one.
  personal = { kind: 'personal', userId: `${U}-${++serial}` };
  await db.initDB(personal);
  db.setVaultPassphrase('device-secret');
  await seedCatalogue();
  signIn();
});
afterEach(() => {
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the per-key delay of cloud changes', () => {
  it('turns ten edits within a second into one row, 1,500 ms after the last, with the last record', async () => {
    for (let i = 1; i <= 10; i++) {
      await saveSetup('tka', 'dr_ana', `setup ${i}`);
      await vi.advanceTimersByTimeAsync(100);
    }
    // The vault holds every edit at once, and the change is already stored, waiting for its time.
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('setup 10');
    expect(await outbox()).toEqual([{ ...overridePush('tka', 'dr_ana', 'setup 10'), due: 0 }]);
    await vi.advanceTimersByTimeAsync(1_399);
    await runningEditsSettled();
    expect(await dueRows()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await runningEditsSettled();
    expect(await dueRows()).toEqual([overridePush('tka', 'dr_ana', 'setup 10')]);
    expect(await outbox()).toHaveLength(1);
  });

  it('keeps keys apart: each key fires on its own clock with its own last record', async () => {
    await saveSetup('tka', 'dr_ana', 'ana 1');
    await vi.advanceTimersByTimeAsync(1_000);
    await saveSetup('tka', 'dr_bo', 'bo 1');
    await saveSetup('tka', 'dr_ana', 'ana 2');
    await vi.advanceTimersByTimeAsync(1_500);
    await runningEditsSettled();
    expect(await dueRows()).toEqual([overridePush('tka', 'dr_bo', 'bo 1'), overridePush('tka', 'dr_ana', 'ana 2')]);
  });

  it('queues nothing while signed out, yet writes the vault', async () => {
    useStore.setState({ authUser: null, isAuthenticated: false });
    await saveSetup('tka', 'dr_ana', 'local only');
    await queuePreference(get, 'dovel_last_proc', 'tka', PREF_LAST_PROC_DELAY_KEY);
    await vi.advanceTimersByTimeAsync(5_000);
    await flushPendingEdits();
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('local only');
    expect(await outbox()).toEqual([]);
  });

  it('flushes every pending change at once, into the vault it was made in', async () => {
    await saveSetup('tka', 'dr_ana', 'personal edit');
    await queuePreference(get, 'dovel_last_proc', 'tka', PREF_LAST_PROC_DELAY_KEY);
    await flushPendingEdits();
    expect(await dueRows()).toEqual([
      overridePush('tka', 'dr_ana', 'personal edit'),
      { entity: 'preferences', op: 'push', dedupe_key: 'preferences:push:dovel_last_proc', payload: { userId: U, key: 'dovel_last_proc', value: 'tka' } },
    ]);
    // Nothing is left to fire later in another vault.
    await openProgram(`prog-${serial}`);
    await vi.advanceTimersByTimeAsync(5_000);
    await runningEditsSettled();
    expect(await outbox()).toEqual([]);
  });

  it('does not queue a change in another vault when its delay ends after a switch; its own vault keeps it', async () => {
    await saveSetup('tka', 'dr_ana', 'personal edit');
    await openProgram(`prog-${serial}`);
    await vi.advanceTimersByTimeAsync(1_500);
    await runningEditsSettled();
    expect(await outbox()).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('[Selvane]', expect.stringContaining('"override_tka_dr_ana"'));
    await db.initDB(personal);
    expect((await outbox()).map(({ due: _due, ...r }) => r)).toEqual([overridePush('tka', 'dr_ana', 'personal edit')]);
  });

  it('pushes no preference row from a program, where the delay still runs per vault', async () => {
    await openProgram(`prog-${serial}`);
    await queuePreference(get, 'dovel_last_proc', 'tka', PREF_LAST_PROC_DELAY_KEY);
    await flushPendingEdits();
    expect(await outbox()).toEqual([]);
  });

  it('re-reads a record when its delay ends, for changes that name no write of their own', async () => {
    await db.upsertSharedContent('tka', { overview: 'first' });
    const pushShared = () =>
      queueCloudChanges(
        get,
        async (userId) => ({
          entity: 'procedure_shared',
          op: 'push',
          payload: { userId, procedureId: 'tka', fields: { overview: (await db.getSharedContentFull('tka'))?.overview } },
        }),
        { delayKey: sharedDelayKey('tka'), rebuildWhenDue: true },
      );
    await pushShared();
    await db.upsertSharedContent('tka', { overview: 'second' });
    await vi.advanceTimersByTimeAsync(1_500);
    await runningEditsSettled();
    expect((await dueRows()).map((r) => r.payload)).toEqual([{ userId: U, procedureId: 'tka', fields: { overview: 'second' } }]);
  });

  it('tells the pull about a waiting edit, which then keeps the local record', async () => {
    const cloud = createMemoryCloud();
    configurePull({ source: cloud, reportStatus: () => undefined, pageSize: 1000 });
    const owner = { user_id: U };
    cloud.upsert('sync_procedure_overrides', [
      { ...owner, id: 'tka__dr_ana', procedure_id: 'tka', surgeon_id: 'dr_ana', setup: 'older cloud copy' },
    ]);
    await saveSetup('tka', 'dr_ana', 'typed just now');
    expect(hasPendingEdit('procedure_overrides', 'tka__dr_ana')).toBe(true);
    expect(hasPendingEdit('procedure_overrides', 'tka__dr_bo')).toBe(false);
    expect(hasPendingEdit('custom_sections', customSectionDelayKey('x'))).toBe(false);
    await pullAll(U);
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('typed just now');

    await flushPendingEdits();
    expect(hasPendingEdit('procedure_overrides', 'tka__dr_ana')).toBe(false);
  });
});

describe('the write rule', () => {
  const renameProcedure = (name: string) =>
    applyWrite(get, {
      write: () => db.renameProcedure('tka', name),
      update: () => useStore.setState((s) => ({ procedures: s.procedures.map((p) => (p.id === 'tka' ? { ...p, name } : p)) })),
      changes: (userId) => ({ entity: 'procedures', op: 'push', payload: { userId, row: { id: 'tka', subspecialty_id: 'knee', name } } }),
    });

  beforeEach(() => useStore.setState({ procedures: [{ id: 'tka', subspecialty_id: 'knee', name: 'Total Knee' }] }));

  it('writes, updates the store and queues the change at once, carrying the account id', async () => {
    await renameProcedure('TKA');
    expect(get().procedures[0].name).toBe('TKA');
    expect((await db.getProcedures()).find((p) => p.id === 'tka')?.name).toBe('TKA');
    expect(await dueRows()).toEqual([
      { entity: 'procedures', op: 'push', dedupe_key: 'procedures:push:tka', payload: { userId: U, row: { id: 'tka', subspecialty_id: 'knee', name: 'TKA' } } },
    ]);
  });

  it('rejects a refused write before the store or the outbox change', async () => {
    await openProgram(`prog-${serial}`);
    await seedCatalogue();
    db.setScopeReadOnly(true);
    try {
      await expect(renameProcedure('TKA')).rejects.toThrow(db.READ_ONLY_MESSAGE);
    } finally {
      db.setScopeReadOnly(false);
    }
    expect(get().procedures[0].name).toBe('Total Knee');
    expect(await outbox()).toEqual([]);
  });

  it('commits the change with the write: a write that fails half-way leaves neither', async () => {
    const failing = applyWrite(get, {
      write: async () => {
        await db.renameProcedure('tka', 'half done');
        throw new Error('second statement failed');
      },
      changes: (userId) => ({ entity: 'procedures', op: 'push', payload: { userId, row: { id: 'tka', name: 'half done' } } }),
    });
    await expect(failing).rejects.toThrow('second statement failed');
    expect((await db.getProcedures()).find((p) => p.id === 'tka')?.name).toBe('Total Knee');
    expect(await outbox()).toEqual([]);
  });

  it('logs a queuing that is not waited for and fails, and rejects nothing', async () => {
    await expect(
      queueCloudChanges(get, async () => {
        throw new Error('section vanished');
      }),
    ).resolves.toBeUndefined();
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalledWith('[Selvane]', expect.stringContaining('failed:'), 'section vanished'));
    expect(await outbox()).toEqual([]);
  });

  it('queues nothing while signed out', async () => {
    useStore.setState({ authUser: null });
    await renameProcedure('TKA');
    expect(get().procedures[0].name).toBe('TKA');
    expect(await outbox()).toEqual([]);
  });
});
