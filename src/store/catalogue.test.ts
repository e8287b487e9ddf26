// The catalogue and selection actions on a real vault (selvane-bridge-host):
// what the vault holds, what the store shows and which rows reach
// `sync_outbox`, signed in and signed out. The account is set in the store
// without a cloud session, so queued rows stay where they are.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, pendingEditKeys, runningEditsSettled, useStore } from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
const storage = installMemoryStorage();

const U = 'acct-cat';
const get = useStore.getState;
let serial = 0;

interface OutboxView {
  entity: string;
  op: string;
  payload: Record<string, unknown>;
}

async function outbox(): Promise<OutboxView[]> {
  const rows = await db.rawQuery<{ entity: string; op: string; payload: string }>('SELECT entity, op, payload FROM sync_outbox ORDER BY id');
  return rows.map((r) => ({ entity: r.entity, op: r.op, payload: JSON.parse(r.payload) as Record<string, unknown> }));
}
/** The queued rows as "entity:op:id" (the id of the row, the record or the surgeon). */
async function queued(): Promise<string[]> {
  return (await outbox()).map(({ entity, op, payload }) => {
    const row = payload.row as { id?: string } | undefined;
    return `${entity}:${op}:${row?.id ?? payload.id ?? payload.surgeonId ?? payload.key}`;
  });
}

const signIn = () => useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
const signOut = () => useStore.setState({ authUser: null, isAuthenticated: false });

async function seed() {
  await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
  await db.createSubspecialty({ id: 'hand', name: 'Hand', sortOrder: 2 });
  await db.createSubspecialty({ id: 'spine', name: 'Spine', sortOrder: 3 });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createProcedure({ id: 'ctr', subspecialtyId: 'hand', name: 'Carpal Tunnel Release' });
  await db.createSurgeon({ id: 'dr_spine', name: 'A Spine', subspecialtyId: 'spine' });
  await db.createSurgeon({ id: 'dr_hand1', name: 'B Hand', subspecialtyId: 'hand' });
  await db.createSurgeon({ id: 'dr_hand2', name: 'C Hand', subspecialtyId: 'hand' });
  await db.createSurgeon({ id: 'dr_any', name: 'D Anywhere' });
  await get().refreshCatalog();
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  for (const kind of ['warn', 'info', 'log'] as const) vi.spyOn(console, kind).mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  storage.clear();
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await seed();
});
afterEach(() => {
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('catalogue writes: vault, store and outbox', () => {
  type Case = [name: string, act: () => Promise<unknown>, vault: () => Promise<unknown>, expectedVault: unknown, rows: string[]];
  const procOf = async (id: string) => (await db.getProcedures()).find((p) => p.id === id);
  const cases: Case[] = [
    ['renameSubspecialty', () => get().renameSubspecialty('knee', 'Knees'), async () => (await db.getSubspecialties())[0].name, 'Knees', ['subspecialties:push:knee']],
    [
      'reorderSubspecialties',
      () => get().reorderSubspecialties([{ id: 'spine', sortOrder: 10 }, { id: 'knee', sortOrder: 20 }]),
      async () => (await db.getSubspecialties()).map((s) => s.id),
      ['hand', 'spine', 'knee'],
      ['subspecialties:push:spine', 'subspecialties:push:knee'],
    ],
    ['renameProcedure', () => get().renameProcedure('tka', 'TKA'), async () => (await procOf('tka'))?.name, 'TKA', ['procedures:push:tka']],
    ['moveProcedure', () => get().moveProcedure('tka', 'hand'), async () => (await procOf('tka'))?.subspecialty_id, 'hand', ['procedures:push:tka']],
    [
      'reorderProcedures',
      () => get().reorderProcedures([{ id: 'uka', sortOrder: 10 }, { id: 'tka', sortOrder: 20 }]),
      async () => (await db.getProcedures()).filter((p) => p.subspecialty_id === 'knee').map((p) => p.id),
      ['uka', 'tka'],
      ['procedures:push:uka', 'procedures:push:tka'],
    ],
    ['setProcedureGroup', () => get().setProcedureGroup('tka', ' Knee '), async () => (await procOf('tka'))?.body_part, 'Knee', ['procedures:push:tka']],
    ['deleteProcedure', () => get().deleteProcedure('ctr'), async () => (await procOf('ctr')) ?? null, null, ['procedures:delete:ctr']],
    ['updateSurgeon', () => get().updateSurgeon('dr_any', { name: 'D Everywhere' }), async () => (await db.getSurgeons()).find((s) => s.id === 'dr_any')?.name, 'D Everywhere', ['surgeons:push:dr_any']],
    [
      'setSurgeonSubspecialties',
      () => get().setSurgeonSubspecialties('dr_any', ['knee', 'hand']),
      async () => (await db.getSurgeons()).find((s) => s.id === 'dr_any')?.subspecialty_ids,
      ['knee', 'hand'],
      ['surgeon_subspecialties:push:dr_any'],
    ],
    [
      'setPrimarySurgeonSpecialty (empty gives null)',
      () => get().setPrimarySurgeonSpecialty('dr_hand1', ''),
      async () => (await db.getSurgeons()).find((s) => s.id === 'dr_hand1')?.primary_specialty_id,
      null,
      ['surgeons:push:dr_hand1'],
    ],
    ['deleteSurgeon', () => get().deleteSurgeon('dr_any'), async () => (await db.getSurgeons()).some((s) => s.id === 'dr_any'), false, ['surgeons:delete:dr_any']],
  ];

  it.each(cases)('%s writes the vault, shows it in the store and queues only when signed in', async (_n, act, vault, expectedVault, rows) => {
    signIn();
    await act();
    expect(await vault()).toEqual(expectedVault);
    expect(await queued()).toEqual(rows);
    // The store shows what the vault holds.
    const s = get();
    expect(s.procedures.map((p) => [p.id, p.name, p.subspecialty_id, p.body_part ?? ''])).toEqual(
      (await db.getProcedures()).map((p) => [p.id, p.name, p.subspecialty_id, p.body_part ?? '']),
    );
    expect(s.subspecialties.map((x) => [x.id, x.name])).toEqual((await db.getSubspecialties()).map((x) => [x.id, x.name]));
    expect(s.surgeons.map((x) => [x.id, x.name, x.subspecialty_ids, x.primary_specialty_id])).toEqual(
      (await db.getSurgeons()).map((x) => [x.id, x.name, x.subspecialty_ids, x.primary_specialty_id]),
    );
  });

  it.each(cases)('%s signed out edits the vault only', async (_n, act, vault, expectedVault) => {
    signOut();
    await act();
    expect(await vault()).toEqual(expectedVault);
    expect(await outbox()).toEqual([]);
  });

  it('the pushed rows carry the account and the record as the vault holds it', async () => {
    signIn();
    const subId = await get().addSubspecialty('  Foot  ');
    await get().addProcedure({ name: 'Bunion Correction', subspecialtyId: subId, cptCodes: [{ code: '28296', name: 'Bunionectomy' }] });
    const operating = get().activeSurgeonId;
    await get().addSurgeon({ name: 'Eve Foot', subspecialtyId: subId });
    // Opening the new procedure also remembers it (preferences rows, checked elsewhere).
    const rows = (await outbox()).filter((r) => r.entity !== 'preferences');
    expect(rows.map((r) => `${r.entity}:${r.op}`)).toEqual([
      'subspecialties:push',
      'procedures:push',
      'surgeons:push',
      'surgeon_subspecialties:push',
    ]);
    expect(subId).toMatch(/^sub_\d+_[0-9a-z]{5}$/);
    expect(rows[0].payload).toEqual({ userId: U, row: { id: subId, name: 'Foot', sort_order: 4 } });
    expect(rows[1].payload).toMatchObject({
      userId: U,
      row: { id: 'bunion_correction', subspecialty_id: subId, name: 'Bunion Correction', cpt_codes: '["28296"]' },
    });
    expect(rows[2].payload).toEqual({ userId: U, row: { id: 'dr_eve_foot', name: 'Eve Foot', role: 'surgeon', primary_specialty_id: subId } });
    expect(rows[3].payload).toEqual({ userId: U, surgeonId: 'dr_eve_foot', subspecialtyIds: [subId] });
    // The new procedure is open; the new surgeon does not take over from the operating one.
    expect(operating).toBe('dr_any');
    expect([get().selectedProcId, get().activeSurgeonId]).toEqual(['bunion_correction', 'dr_any']);
    expect((await db.getSurgeons()).find((s) => s.id === 'dr_eve_foot')?.primary_specialty_id).toBe(subId);
  });

  it('adding a surgeon leaves the open procedure’s operating surgeon in place', async () => {
    useStore.setState({ selectedProcId: 'tka', activeSurgeonId: 'dr_any' });
    expect(await get().addSurgeon({ name: 'New Colleague' })).toBe('dr_new_colleague');
    expect(get().activeSurgeonId).toBe('dr_any');
    expect(get().surgeons.map((s) => s.id)).toContain('dr_new_colleague');
  });

  it('a surgeon added without a specialty pushes no specialty rows', async () => {
    signIn();
    await get().addSurgeon({ name: 'Free Agent' });
    expect(await queued()).toEqual(['surgeons:push:dr_free_agent']);
  });
});

describe('ids made from names', () => {
  it.each([
    ['ACL Reconstruction (BTB)', /^acl_reconstruction_btb$/],
    ['  Hip   Arthroscopy ', /^hip_arthroscopy$/],
    ['Ψ', /^proc_\d+_[0-9a-z]{5}$/],
    ['---', /^proc_\d+_[0-9a-z]{5}$/],
    ['膝関節', /^proc_\d+_[0-9a-z]{5}$/],
  ])('a procedure named %j gets an id of the form %s', async (name, form) => {
    const id = await get().addProcedure({ name, subspecialtyId: 'knee' });
    expect(id).toMatch(form);
    expect(get().selectedProcId).toBe(id);
    expect((await db.getProcedures()).find((p) => p.id === id)?.name).toBe(name.trim());
  });

  it.each([
    ['Dr. Ana Lee', /^dr_dr_ana_lee$/],
    ['Ψ', /^dr_\d+_[0-9a-z]{5}$/],
  ])('a surgeon named %j gets an id of the form %s', async (name, form) => {
    expect(await get().addSurgeon({ name })).toMatch(form);
  });

  it('two name-less procedures get two ids', async () => {
    const a = await get().addProcedure({ name: 'Ψ', subspecialtyId: 'knee' });
    const b = await get().addProcedure({ name: 'Ψ', subspecialtyId: 'knee' });
    expect(a).not.toBe(b);
  });

  it.each([
    ['a procedure whose name makes an existing id', () => get().addProcedure({ name: 'TKA', subspecialtyId: 'hand' }), 'A procedure named "Total Knee" already exists.'],
    ['a surgeon whose name makes an existing id', () => get().addSurgeon({ name: 'hand2', subspecialtyId: 'knee' }), 'A surgeon named "C Hand" already exists.'],
    ['a specialty of an existing name (trimmed, any case)', () => get().addSubspecialty('  kNEE '), '"kNEE" already exists.'],
  ])('%s is refused with its text; the vault, the store and the outbox are unchanged', async (_n, act, text) => {
    // "hand2" makes dr_hand2, whose surgeon is called "C Hand".
    signIn();
    const before = { procs: await db.getProcedures(), subs: await db.getSubspecialties(), surgeons: await db.getSurgeons(), state: get() };
    await expect(act()).rejects.toThrow(text);
    await vi.advanceTimersByTimeAsync(2_000);
    expect([await db.getProcedures(), await db.getSubspecialties(), await db.getSurgeons()]).toEqual([before.procs, before.subs, before.surgeons]);
    expect(await outbox()).toEqual([]);
    const s = get();
    expect([s.procedures, s.subspecialties, s.surgeons, s.selectedProcId]).toEqual([
      before.state.procedures,
      before.state.subspecialties,
      before.state.surgeons,
      before.state.selectedProcId,
    ]);
  });
});

describe('setSelectedProc: the operating surgeon', () => {
  it.each([
    ['a Hand procedure with a Spine surgeon switches to the Hand surgeon who has content for it', 'dr_spine', 'dr_hand2', 'dr_hand2'],
    ['… or to the first allowed surgeon when nobody has content', 'dr_spine', null, 'dr_hand1'],
    ['a surgeon without specialties is allowed everywhere', 'dr_any', 'dr_hand2', 'dr_any'],
    ['an allowed surgeon stays', 'dr_hand2', 'dr_hand1', 'dr_hand2'],
  ])('%s', async (_n, current, withContent, chosen) => {
    if (withContent) await db.upsertOverride('ctr', withContent, { setup: 'table' });
    useStore.setState({ activeSurgeonId: current, activeTab: 'Steps', checkedSteps: { 1: true }, activeNav: 'surgeons', mobileNavOpen: true });
    await get().setSelectedProc('ctr');
    const s = get();
    expect([s.selectedProcId, s.activeSurgeonId, s.activeTab, s.checkedSteps, s.activeNav, s.mobileNavOpen]).toEqual([
      'ctr',
      chosen,
      'Overview',
      {},
      'procedures',
      false,
    ]);
    expect([storage.getItem('dovel_last_proc'), storage.getItem('dovel_last_surgeon')]).toEqual(['ctr', chosen]);
  });

  it('a failing content look-up counts as nobody having content', async () => {
    const err = vi.spyOn(db, 'getSurgeonIdsWithContent');
    err.mockRejectedValue(new Error('no answer'));
    useStore.setState({ activeSurgeonId: 'dr_spine' });
    await get().setSelectedProc('ctr');
    expect(get().activeSurgeonId).toBe('dr_hand1');
  });

  it('loads the open procedure for the chosen surgeon', async () => {
    await db.upsertSharedContent('tka', { overview: 'Knee overview' });
    await get().setSelectedProc('tka');
    await vi.waitFor(() => expect(get().sharedContent?.overview).toBe('Knee overview'));
    expect(get()._procedureLoad?.procId).toBe('tka');
  });

  it('null clears the selection and what was loaded for it', async () => {
    await get().setSelectedProc('tka');
    await vi.waitFor(() => expect(get()._procedureLoad?.procId).toBe('tka'));
    await get().setSelectedProc(null);
    const s = get();
    expect([s.selectedProcId, s.sharedContent, s.steps, s.activeNav]).toEqual([null, null, [], 'procedures']);
    expect(storage.getItem('dovel_last_proc')).toBeNull();
  });

  it('quick selections signed in make one preferences push of each key, 1,500 ms after the last', async () => {
    signIn();
    for (const id of ['tka', 'uka', 'ctr']) {
      await get().setSelectedProc(id);
      await vi.advanceTimersByTimeAsync(300);
    }
    await get().setSelectedProc('tka');
    await get().setSurgeon('dr_hand2');
    await vi.advanceTimersByTimeAsync(1_499);
    expect(pendingEditKeys().sort()).toEqual(['pref_last_proc', 'pref_last_surgeon']);
    await vi.advanceTimersByTimeAsync(1);
    await runningEditsSettled();
    expect(pendingEditKeys()).toEqual([]);
    const rows = (await outbox()).filter((r) => r.entity === 'preferences');
    expect(rows.map((r) => r.payload)).toEqual([
      { userId: U, key: 'dovel_last_proc', value: 'tka' },
      { userId: U, key: 'dovel_last_surgeon', value: 'dr_hand2' },
    ]);
  });

  it('in a program: remembered under the program key, no preferences push', async () => {
    signIn();
    const programId = `prog-${serial}`;
    await db.initDB({ kind: 'workspace', workspaceId: programId, userId: U });
    await seed();
    useStore.setState({ activeScope: 'workspace', activeWorkspaceId: programId });
    await get().setSelectedProc('tka');
    await vi.advanceTimersByTimeAsync(2_000);
    await runningEditsSettled();
    expect(storage.getItem(`dovel_last_proc_ws_${programId}`)).toBe('tka');
    expect(storage.getItem('dovel_last_proc')).toBeNull();
    expect(await outbox()).toEqual([]);
  });
});

describe('deletions repair the selection', () => {
  it('deleting the open procedure opens the first remaining one for the operating surgeon', async () => {
    await get().setSelectedProc('uka');
    useStore.setState({ activeSurgeonId: 'dr_spine' });
    await get().deleteProcedure('uka');
    // No surgeon choice: the Spine surgeon stays although the procedure is a Knee one.
    expect([get().selectedProcId, get().activeSurgeonId]).toEqual(['tka', 'dr_spine']);
    expect(storage.getItem('dovel_last_proc')).toBe('uka');
  });

  it('deleting the last procedure leaves nothing open and the open-procedure fields empty', async () => {
    for (const id of ['uka', 'ctr']) await get().deleteProcedure(id);
    await db.upsertSharedContent('tka', { overview: 'x' });
    await get().setSelectedProc('tka');
    await vi.waitFor(() => expect(get().sharedContent).not.toBeNull());
    await get().deleteProcedure('tka');
    const s = get();
    expect([s.selectedProcId, s.sharedContent, s.override, s.steps, s.instruments, s.implants, s.media, s.procedures]).toEqual([
      null,
      null,
      null,
      [],
      [],
      [],
      [],
      [],
    ]);
  });

  it('deleting the operating surgeon makes the first remaining one operate, or none', async () => {
    useStore.setState({ activeSurgeonId: 'dr_spine' });
    await get().deleteSurgeon('dr_spine');
    expect(get().activeSurgeonId).toBe('dr_hand1');
    for (const id of ['dr_hand1', 'dr_hand2', 'dr_any']) await get().deleteSurgeon(id);
    expect(get().activeSurgeonId).toBeNull();
  });

  it('deleting a specialty signed out removes it with its procedures and opens the first remaining procedure', async () => {
    await get().setSelectedProc('tka');
    await get().deleteSubspecialty('knee');
    expect(get().procedures.map((p) => p.id)).toEqual(['ctr']);
    expect(get().subspecialties.map((s) => s.id)).toEqual(['hand', 'spine']);
    expect(get().selectedProcId).toBe('ctr');
    expect((await db.getProcedures()).map((p) => p.id)).toEqual(['ctr']);
    expect(await outbox()).toEqual([]);
  });

  it('deleting the specialty of the open procedure when none remains anywhere leaves nothing open', async () => {
    await get().deleteSubspecialty('hand');
    await get().setSelectedProc('tka');
    await get().deleteSubspecialty('knee');
    expect([get().selectedProcId, get().procedures, get().sharedContent]).toEqual([null, [], null]);
  });
});

describe('a refused write', () => {
  it.each([
    ['renameProcedure', () => get().renameProcedure('tka', 'Other')],
    ['addSubspecialty', () => get().addSubspecialty('Foot')],
    ['deleteSurgeon', () => get().deleteSurgeon('dr_any')],
    ['setProcedureGroup', () => get().setProcedureGroup('tka', 'Knee')],
  ])('%s in an offline program throws with its text; the store and the outbox stay as they were', async (_n, act) => {
    signIn();
    const programId = `prog-${serial}`;
    await db.initDB({ kind: 'workspace', workspaceId: programId, userId: U });
    await seed();
    useStore.setState({ activeScope: 'workspace', activeWorkspaceId: programId });
    get()._applyReadOnly(true);
    const before = get();
    await expect(act()).rejects.toThrow('This program is offline — shared content is read-only until you reconnect.');
    const s = get();
    expect([s.procedures, s.subspecialties, s.surgeons, s.activeSurgeonId]).toEqual([
      before.procedures,
      before.subspecialties,
      before.surgeons,
      before.activeSurgeonId,
    ]);
    get()._applyReadOnly(false);
    expect(await outbox()).toEqual([]);
  });
});

describe('reordering procedures', () => {
  const knee = (list: readonly { id: string; subspecialty_id: string }[]) => list.filter((p) => p.subspecialty_id === 'knee').map((p) => p.id);
  const shownIds = () => get().procedures.map((p) => p.id);
  const vaultIds = async () => (await db.getProcedures()).map((p) => p.id);

  it('shows the order it writes before the write ends, and the vault then lists the same order', async () => {
    signIn();
    const pending = get().reorderProcedures([{ id: 'uka', sortOrder: 10 }, { id: 'tka', sortOrder: 20 }]);
    expect(knee(get().procedures)).toEqual(['uka', 'tka']);
    await pending;
    expect(shownIds()).toEqual(await vaultIds());
    expect(knee(await db.getProcedures())).toEqual(['uka', 'tka']);
    expect(get().procedures.find((p) => p.id === 'uka')?.sort_order).toBe(10);
    expect(await queued()).toEqual(['procedures:push:uka', 'procedures:push:tka']);
  });

  it('a specialty of 200 renumbered by a drop is listed alike by the store and the vault', async () => {
    const ids = Array.from({ length: 200 }, (_, i) => `k${String(i).padStart(3, '0')}`);
    for (const id of ids) await db.createProcedure({ id, subspecialtyId: 'spine', name: `Spine ${id}` });
    await get().refreshCatalog();
    const order = [...ids.slice(1), ids[0]].reverse();
    await get().reorderProcedures(order.map((id, i) => ({ id, sortOrder: (i + 1) * 10 })));
    expect(get().procedures.filter((p) => p.subspecialty_id === 'spine').map((p) => p.id)).toEqual(order);
    expect(shownIds()).toEqual(await vaultIds());
  });

  it.each<[string, () => Promise<unknown>, unknown[], string]>([
    [
      'the vault refuses the statement',
      () => db.rawExecute("CREATE TRIGGER refuse_order BEFORE UPDATE OF sort_order ON procedures BEGIN SELECT RAISE(ABORT, 'disk full'); END"),
      [{ id: 'uka', sortOrder: 5 }, { id: 'tka', sortOrder: 30 }],
      'disk full',
    ],
    ['an item has no numeric sort order', async () => undefined, [{ id: 'uka', sortOrder: 5 }, { id: 'tka', sortOrder: 'x' }], 'needs an id and a numeric sort order'],
  ])('when %s, the store goes back to the vault order and the failure is a sentence', async (_n, arrange, items, reason) => {
    signIn();
    await get().reorderProcedures([{ id: 'tka', sortOrder: 10 }, { id: 'uka', sortOrder: 20 }]);
    await arrange();
    const before = await db.getProcedures();
    const pending = get().reorderProcedures(items as never);
    expect(knee(get().procedures)).toEqual(['uka', 'tka']);
    const failure = await pending.then(
      () => null,
      (e: unknown) => e as Error,
    );
    expect(failure?.message).toMatch(/^The new order could not be saved; the list shows the saved order again\. \(.+\)$/);
    expect(failure?.message).toContain(reason);
    expect(await db.getProcedures()).toEqual(before);
    expect(get().procedures).toEqual(before);
    expect(knee(get().procedures)).toEqual(['tka', 'uka']);
    expect(await queued()).toEqual(['procedures:push:tka', 'procedures:push:uka']);
  });
});

describe('adding a procedure', () => {
  it('places the new row where the vault lists it and pushes it as the vault holds it', async () => {
    signIn();
    await get().reorderProcedures([{ id: 'tka', sortOrder: 10 }, { id: 'uka', sortOrder: 20 }]);
    // Knee: before its sort orders 10 and 20; Hand: after Carpal Tunnel (both 0); Spine, empty: last.
    for (const [name, sub] of [['Knee Scope', 'knee'], ['Trigger Finger', 'hand'], ['Fusion', 'spine'], ['Disc', 'spine']]) {
      await get().addProcedure({ name, subspecialtyId: sub });
      expect(get().procedures.map((p) => p.id)).toEqual((await db.getProcedures()).map((p) => p.id));
    }
    expect(get().procedures).toEqual(await db.getProcedures());
    expect(get().selectedProcId).toBe('disc');
    const added = ['knee_scope', 'trigger_finger', 'fusion', 'disc'];
    const rows = await db.getProcedures();
    const pushed = (await outbox()).filter((r) => r.entity === 'procedures' && r.op === 'push').slice(2);
    expect(pushed.map((r) => r.payload.row)).toEqual(added.map((id) => rows.find((p) => p.id === id)));
  });
});

describe('updateSurgeonPhoto', () => {
  it('signed out keeps the photo as a local path only', async () => {
    await get().updateSurgeonPhoto('dr_any', '/photos/any.jpg', { bytes: new Uint8Array([1, 2, 3]), fileName: 'any.jpg' });
    const s = (await db.getSurgeons()).find((x) => x.id === 'dr_any');
    expect([s?.photo_path, s?.photo_storage_path || null]).toEqual(['/photos/any.jpg', null]);
    expect(get().surgeons.find((x) => x.id === 'dr_any')?.photo_path).toBe('/photos/any.jpg');
    expect(await outbox()).toEqual([]);
  });
});
