// Edits of the open procedure on a real vault (selvane-bridge-host): what the
// vault keeps, what the store shows and what reaches `sync_outbox`, when.
// The account is set in the store without a cloud session, so queued rows
// stay where they are.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { cancelPendingEdits, flushPendingEdits, initialStoreFields, runningEditsSettled, useStore } from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-c';
const get = useStore.getState;
let serial = 0;

interface OutboxView {
  entity: string;
  op: string;
  payload: Record<string, unknown>;
  due: number;
}

async function outbox(): Promise<OutboxView[]> {
  const rows = await db.rawQuery<OutboxView & { payload: string }>(
    `SELECT entity, op, payload, next_attempt_at <= strftime('%Y-%m-%d %H:%M:%f', 'now') AS due FROM sync_outbox ORDER BY id`,
  );
  return rows.map((r) => ({ ...r, payload: JSON.parse(r.payload), due: Number(r.due) }));
}
const due = async () => (await outbox()).filter((r) => r.due === 1);

/** Waits for the delayed jobs whose time has come. */
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await runningEditsSettled();
}

async function open(procId = 'tka', surgeonId = 'dr_ana') {
  useStore.setState({ selectedProcId: procId, activeSurgeonId: surgeonId });
  await get().loadProcedureData(procId, surgeonId);
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  for (const k of ['warn', 'info', 'log', 'error'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  db.setScopeReadOnly(false);
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  await db.createSurgeon({ id: 'dr_bo', name: 'Dr Bo' });
  useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
  await open();
});
afterEach(() => {
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('shared and preference fields', () => {
  it('five shared-field edits within a second write the vault each time and push once, 1,500 ms after the last, with the fifth record', async () => {
    const edits: [Parameters<ReturnType<typeof get>['saveSharedField']>[0], string][] = [
      ['overview', 'O'],
      ['indications', 'I'],
      ['anatomy', 'A'],
      ['general_notes', 'G'],
      ['contraindications', 'C'],
    ];
    for (const [k, [field, value]] of edits.entries()) {
      if (k > 0) await vi.advanceTimersByTimeAsync(200);
      await get().saveSharedField(field, value);
      expect((await db.getSharedContent('tka'))?.[field]).toBe(value);
    }
    expect(get().sharedContent).toMatchObject({ overview: 'O', contraindications: 'C' });
    expect(get().isDirty).toBe(false);
    expect(get().lastSaved).toBeInstanceOf(Date);
    await advance(1_499);
    expect(await due()).toEqual([]);
    await advance(1);
    const rows = await due();
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ entity: 'procedure_shared', op: 'push', payload: { userId: U, procedureId: 'tka' } });
    expect(rows[0].payload.fields).toMatchObject({ overview: 'O', indications: 'I', anatomy: 'A', general_notes: 'G', contraindications: 'C' });
  });

  it('a field edit followed by pushSharedFieldFor queues only the later job, which re-reads the vault', async () => {
    await get().saveSharedField('overview', 'from the field');
    await vi.advanceTimersByTimeAsync(500);
    // Another screen wrote the vault itself and asks for the push.
    await db.upsertSharedContent('tka', { overview: 'written elsewhere', anatomy: 'bones' });
    await get().pushSharedFieldFor('tka');
    await db.upsertSharedContent('tka', { overview: 'written elsewhere, later', anatomy: 'bones' });
    await advance(1_500);
    const shared = (await due()).filter((r) => r.entity === 'procedure_shared');
    expect(shared).toHaveLength(1);
    expect(shared[0].payload.fields).toMatchObject({ overview: 'written elsewhere, later', anatomy: 'bones' });
  });

  it('saveOverrideField keeps the whole record and pushes it through the pair key', async () => {
    await get().saveOverrideField('setup', 'supine');
    await get().saveOverrideField('draping', 'standard');
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'supine', draping: 'standard' });
    await advance(1_500);
    const rows = await due();
    expect(rows.map((r) => [r.entity, r.payload.surgeonId])).toEqual([['procedure_overrides', 'dr_ana']]);
    expect(rows[0].payload.fields).toMatchObject({ setup: 'supine', draping: 'standard' });
    expect(rows[0].payload.fields).not.toHaveProperty('procedure_id');
  });

  it('saveOverrideForSurgeon for another surgeon merges over that surgeon’s stored record and leaves `override` alone', async () => {
    await db.upsertOverride('tka', 'dr_bo', { setup: 'lateral', music: 'jazz' });
    await get().saveOverrideField('setup', 'supine');
    const before = get().override;
    await get().saveOverrideForSurgeon('dr_bo', { music: 'none' });
    expect(get().override).toBe(before);
    expect(await db.getOverride('tka', 'dr_bo')).toMatchObject({ setup: 'lateral', music: 'none' });
    await get().saveOverrideForSurgeon('dr_ana', { music: 'rock' });
    expect(get().override).toMatchObject({ setup: 'supine', music: 'rock' });
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'supine', music: 'rock' });
  });

  it('a leave-save landing after the next field was typed keeps the newer text in the store and the vault', async () => {
    get().patchOverride({ postop: { weightbearing: 'Full' } });
    const leaving = get().saveOverrideField('postop', { weightbearing: 'Full' });
    // The next field is typed while the first one's write is still on its way.
    get().patchOverride({ postop: { weightbearing: 'Full', DVT: 'Aspir' } });
    await leaving;
    expect(get().override?.postop).toEqual({ weightbearing: 'Full', DVT: 'Aspir' });
    expect(get().isDirty).toBe(true);
    get().patchOverride({ postop: { weightbearing: 'Full', DVT: 'Aspirin 150 mg' } });
    await get().saveOverrideField('postop', get().override?.postop);
    expect(get()).toMatchObject({ isDirty: false, override: { postop: { weightbearing: 'Full', DVT: 'Aspirin 150 mg' } } });
    expect((await db.getOverride('tka', 'dr_ana'))?.postop).toEqual({ weightbearing: 'Full', DVT: 'Aspirin 150 mg' });
  });

  it('a section save landing after another field was typed keeps both', async () => {
    const leaving = get().saveSharedField('overview', '<p>Overview</p>');
    useStore.setState((s) => ({ sharedContent: { ...s.sharedContent!, anatomy: '<p>Typed meanwhile</p>' } }));
    await leaving;
    expect(get().sharedContent).toMatchObject({ overview: '<p>Overview</p>', anatomy: '<p>Typed meanwhile</p>' });
  });

  it('a background reload after a pull shows the vault’s record, but never over text typed and not yet saved', async () => {
    await db.upsertOverride('tka', 'dr_ana', { setup: 'from another device' });
    await get().reloadAfterSync();
    expect(get().override?.setup).toBe('from another device');
    get().patchOverride({ postop: { imaging: 'AP and lat' } });
    await get().reloadAfterSync();
    expect(get().override?.postop).toEqual({ imaging: 'AP and lat' });
    expect(get().isDirty).toBe(true);
  });

  it('a save of one procedure that lands after another opened leaves the new one’s record alone', async () => {
    const leaving = get().saveOverrideField('setup', 'supine');
    useStore.setState({ selectedProcId: 'uka' });
    const other = get().loadProcedureData('uka', 'dr_ana');
    await leaving;
    await other;
    expect(get().override?.setup ?? '').not.toBe('supine');
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('supine');
  });

  it('patchOverride changes the store only and marks it dirty', async () => {
    get().patchOverride({ setup: 'prone' });
    expect(get()).toMatchObject({ isDirty: true, override: { setup: 'prone' } });
    expect(await db.getOverride('tka', 'dr_ana')).toBeNull();
    expect(await outbox()).toEqual([]);
  });
});

describe('steps, case cart and implants', () => {
  const stepTexts = () => get().steps.map((s) => [s.step_number, s.step_text]);

  it('every step action replaces the whole list, numbered 1…n, in the vault, the store and one push each', async () => {
    for (const t of ['incise', 'expose', 'close']) await get().addStep(t);
    expect(stepTexts()).toEqual([[1, 'incise'], [2, 'expose'], [3, 'close']]);
    await get().deleteStep(0);
    expect(stepTexts()).toEqual([[1, 'expose'], [2, 'close']]);
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => [s.step_number, s.step_text])).toEqual([[1, 'expose'], [2, 'close']]);
    await get().updateStep(1, { is_critical: 1 });
    await get().reorderSteps([...get().steps].reverse());
    expect(stepTexts()).toEqual([[1, 'close'], [2, 'expose']]);
    const stored = await db.getSteps('tka', 'dr_ana');
    expect(stored.map((s) => [s.step_text, s.is_critical])).toEqual([['close', 1], ['expose', 0]]);
    const pushes = (await due()).filter((r) => r.entity === 'procedure_steps');
    // The outbox keeps the last list of the pair.
    expect(pushes).toHaveLength(1);
    expect((pushes[0].payload.steps as { step_text: string; step_number: number }[]).map((s) => [s.step_number, s.step_text])).toEqual([
      [1, 'close'],
      [2, 'expose'],
    ]);
  });

  it('a renamed instrument pushes every cart that lists it, not only the open one', async () => {
    await db.addInstrumentToProcedure('uka', 'dr_bo', 'Retractor');
    await db.addInstrumentToProcedure('tka', 'dr_bo', 'Mallet');
    await get().addInstrument('Retractor');
    const id = get().instruments[0].id;
    await get().updateInstrument(id, { name: 'Hohmann retractor' });
    expect(get().instruments.map((i) => i.name)).toEqual(['Hohmann retractor']);
    const carts = (await due())
      .filter((r) => r.entity === 'instruments')
      .map((r) => [r.payload.procedureId, r.payload.surgeonId, (r.payload.instruments as { name: string }[]).map((i) => i.name)]);
    expect(carts).toEqual([
      ['tka', 'dr_ana', ['Hohmann retractor']],
      ['uka', 'dr_bo', ['Hohmann retractor']],
    ]);
    await get().deleteInstrument(id);
    expect(get().instruments).toEqual([]);
  });

  it('implant rows are read back; a detail edit waits for the pair’s delay', async () => {
    await get().addImplant({ implant_name: 'Femoral', size: '5' });
    const [implant] = get().implants;
    expect(implant).toMatchObject({ implant_name: 'Femoral', size: '5' });
    expect((await due()).map((r) => r.entity)).toEqual(['implants']);
    await get().updateImplant(implant.id, { size: '6' });
    await get().updateImplant(implant.id, { size: '7' });
    expect(get().implants[0].size).toBe('7');
    const waiting = (await outbox()).filter((r) => r.entity === 'implants');
    expect(waiting.map((r) => r.due)).toEqual([0]);
    await advance(1_500);
    const [pushed] = (await due()).filter((r) => r.entity === 'implants');
    expect((pushed.payload.implants as { size: string }[])[0].size).toBe('7');
    await get().deleteImplant(implant.id);
    expect(get().implants).toEqual([]);
  });
});

describe('TXA tracker and operating-room session', () => {
  it('TXA off clears the doses in the tracker only; back on they stay cleared; a reload shows the stored ones', async () => {
    get().setTxaUsed(true);
    get().toggleTxaDose('preDose');
    get().toggleTxaDose('endDose');
    expect(get().txaData).toEqual({ used: true, preDose: true, endDose: true });
    get().setTxaUsed(false);
    expect(get().txaData).toEqual({ used: false, preDose: false, endDose: false });
    get().setTxaUsed(true);
    expect(get().txaData).toEqual({ used: true, preDose: false, endDose: false });
    await flushPendingEdits();
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ txa_used: 1, txa_predose: 1, txa_enddose: 1 });
    await open();
    expect(get().txaData).toEqual({ used: true, preDose: true, endDose: true });
  });

  it('a failed TXA write is only logged: the tracker keeps its state', async () => {
    db.setScopeReadOnly(true);
    get().setTxaUsed(true);
    await vi.waitFor(() =>
      expect(console.warn).toHaveBeenCalledWith('[Selvane]', 'saving the TXA tracker failed:', db.READ_ONLY_MESSAGE),
    );
    expect(get().txaData.used).toBe(true);
  });

  it('ending a session with steps 1 and 3 of four ticked stores [true,false,true,false] and queues the row', async () => {
    for (const t of ['a', 'b', 'c', 'd']) await get().addStep(t);
    await get().startORSession();
    const id = get().sessionId;
    expect(id).not.toBeNull();
    expect(get()).toMatchObject({ mode: 'or', checkedSteps: {} });
    get().toggleStep(0);
    get().toggleStep(2);
    await get().endORSession();
    expect(get()).toMatchObject({ mode: 'study', sessionId: null, sessionStartedAt: null, checkedSteps: {} });
    const row = await db.getOrSessionById(id as number);
    expect(JSON.parse(row?.steps_done ?? 'null')).toEqual([true, false, true, false]);
    expect(row?.completed_at).not.toBeNull();
    const sessions = (await due()).filter((r) => r.entity === 'or_sessions');
    expect(sessions).toHaveLength(1);
    expect(sessions[0].payload.row).toMatchObject({ id, steps_done: '[true,false,true,false]' });
  });

  it('steps ticked while the session row is still being written stay ticked, and the row id arrives', async () => {
    for (const t of ['a', 'b', 'c']) await get().addStep(t);
    const starting = get().startORSession();
    expect(get()).toMatchObject({ mode: 'or', checkedSteps: {} });
    get().toggleStep(1);
    await starting;
    expect(get().checkedSteps).toEqual({ 1: true });
    expect(get().sessionId).not.toBeNull();
  });

  it('ending a session whose row is still being written completes that row', async () => {
    await get().addStep('a');
    const starting = get().startORSession();
    get().toggleStep(0);
    await get().endORSession();
    await starting;
    const [row] = await db.getAllOrSessions();
    expect([row.steps_done, row.completed_at !== null]).toEqual(['[true]', true]);
    expect(get()).toMatchObject({ mode: 'study', sessionId: null });
  });

  it('two starts make two session rows', async () => {
    await get().startORSession();
    const first = get().sessionId;
    await get().startORSession();
    expect(get().sessionId).not.toBe(first);
    expect(await db.getAllOrSessions()).toHaveLength(2);
  });
});

describe('the cloud change of a save', () => {
  const storedStamps = async (entity: string) => {
    const [row] = await db.rawQuery<{ stamps: string | null }>('SELECT stamps FROM sync_outbox WHERE entity = ?', [entity]);
    return JSON.parse(row?.stamps ?? '{}') as Record<string, string>;
  };

  it('stamps only the field each save edits, each with the time of its own edit, in the one queued row', async () => {
    await get().saveOverrideField('setup', 'supine');
    await vi.advanceTimersByTimeAsync(400);
    await get().saveOverrideField('music', 'jazz');
    await get().saveSharedField('anatomy', 'bones');
    const override = await storedStamps('procedure_overrides');
    expect(Object.keys(override).sort()).toEqual(['deleted', 'music', 'setup']);
    expect(override.setup < override.music).toBe(true);
    expect(Object.keys(await storedStamps('procedure_shared')).sort()).toEqual(['anatomy', 'deleted']);
    // The record still travels whole (older clients' rows and a first insert take it as it is).
    await advance(1_500);
    const [push] = (await due()).filter((r) => r.entity === 'procedure_overrides');
    expect(push.payload.fields).toMatchObject({ setup: 'supine', music: 'jazz' });
  });

  it('saveAll queues only what the page typed since the load, stamped when typed; a reload meanwhile shows the other fields as read', async () => {
    await db.upsertOverride('tka', 'dr_ana', { setup: 'stored', music: 'stored' });
    await db.upsertSteps('tka', 'dr_ana', ['Incise']);
    await open();
    get().patchOverride({ setup: 'typed' });
    await vi.advanceTimersByTimeAsync(400);
    // Another device's edit arrives through a pull while the page holds the typed text.
    await db.upsertOverride('tka', 'dr_ana', { setup: 'stored', music: 'pulled' });
    await get().reloadAfterSync();
    expect(get().override).toMatchObject({ setup: 'typed', music: 'pulled' });
    await get().saveSharedField('anatomy', 'saved after the typing');
    await get().saveAll();
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'typed', music: 'pulled' });
    expect((await outbox()).map((r) => r.entity).sort()).toEqual(['procedure_overrides', 'procedure_shared']);
    const override = await storedStamps('procedure_overrides');
    expect(Object.keys(override).sort()).toEqual(['deleted', 'setup']);
    expect(override.setup < (await storedStamps('procedure_shared')).anatomy).toBe(true);
    // Saved: a second saveAll has nothing left to send.
    await db.rawExecute('DELETE FROM sync_outbox');
    await get().saveAll();
    expect(await outbox()).toEqual([]);
  });

  it('saveAll with nothing edited writes nothing: a read-only library (a program offline) raises no refusal', async () => {
    await db.upsertSteps('tka', 'dr_ana', ['Incise']);
    await open();
    // The store given an equal copy of the list (as a reload gives it) holds no edit.
    useStore.setState({ steps: get().steps.map((step) => ({ ...step })), isDirty: true });
    db.setScopeReadOnly(true);
    try {
      await expect(get().saveAll()).resolves.toBeUndefined();
      // An edit is still refused there.
      get().patchOverride({ setup: 'typed' });
      await expect(get().saveAll()).rejects.toThrow(db.READ_ONLY_MESSAGE);
    } finally {
      db.setScopeReadOnly(false);
    }
    expect(get().override).toMatchObject({ setup: 'typed' });
  });

  it('a shared-field save after the record failed to load is refused, and the stored fields stay', async () => {
    await db.upsertSharedContent('tka', { overview: 'O', indications: 'Keep me', video_links: [{ id: 1, url: 'https://v.example/1', title: 'T' }] as never });
    await db.rawExecute("UPDATE procedure_shared SET evidence = '[{\"cut\": ' WHERE procedure_id = 'tka'");
    await open();
    expect(get().sharedContent).toBeNull();
    await expect(get().saveSharedField('overview', 'new')).rejects.toThrow(/could not be read, so the change was not saved/);
    const [row] = await db.rawQuery<{ indications: string; evidence: string; video_links: string }>(
      "SELECT indications, evidence, video_links FROM procedure_shared WHERE procedure_id = 'tka'",
    );
    expect(await db.decryptValue(row.indications)).toBe('Keep me');
    expect([row.evidence, JSON.parse(row.video_links)]).toEqual(['[{"cut": ', [{ id: 1, url: 'https://v.example/1', title: 'T' }]]);
    expect(await outbox()).toEqual([]);
  });

  it('an OR session start or end whose cloud change cannot be queued fails, and the vault keeps neither', async () => {
    await get().startORSession();
    const id = get().sessionId as number;
    await db.rawExecute("CREATE TEMP TRIGGER refuse_queue BEFORE INSERT ON sync_outbox BEGIN SELECT RAISE(ABORT, 'the queue is full'); END");
    try {
      await expect(get().endORSession()).rejects.toThrow('the queue is full');
      expect((await db.getOrSessionById(id))?.completed_at ?? null).toBeNull();
      await expect(get().startORSession()).rejects.toThrow('the queue is full');
      expect((await db.getAllOrSessions()).map((r) => r.id)).toEqual([id]);
    } finally {
      await db.rawExecute('DROP TRIGGER refuse_queue');
    }
  });
});

describe('a refused write', () => {
  const actions: [string, () => Promise<unknown>][] = [
    ['saveSharedField', () => get().saveSharedField('overview', 'x')],
    ['saveOverrideField', () => get().saveOverrideField('setup', 'x')],
    ['saveOverrideForSurgeon', () => get().saveOverrideForSurgeon('dr_bo', { setup: 'x' })],
    ['addStep', () => get().addStep('x')],
    ['addInstrument', () => get().addInstrument('x')],
    ['addImplant', () => get().addImplant({ implant_name: 'x' })],
  ];

  it.each(actions)('%s in an offline program throws with store and outbox unchanged', async (_name, act) => {
    await db.initDB({ kind: 'workspace', workspaceId: `ws-${serial}`, userId: U });
    useStore.setState({ activeScope: 'workspace', activeWorkspaceId: `ws-${serial}` });
    get()._applyReadOnly(true);
    const before = { ...get() };
    await expect(act()).rejects.toThrow(db.READ_ONLY_MESSAGE);
    await advance(1_500);
    for (const k of ['sharedContent', 'override', 'steps', 'instruments', 'implants', 'lastSaved', 'isDirty'] as const) {
      expect(get()[k], k).toEqual(before[k]);
    }
    expect(await outbox()).toEqual([]);
  });
});

describe('presence', () => {
  it('editorsOf names the other members on the entity, ids compared as text', () => {
    const at = 1;
    useStore.setState({
      workspacePresence: [
        { userId: U, name: 'Me', editing: { entity: 'procedure', entityId: '7', field: null, at }, at },
        { userId: 'u2', name: 'Bo', editing: { entity: 'procedure', entityId: '7', field: 'x', at }, at },
        { userId: 'u3', name: 'Cy', editing: { entity: 'procedure', entityId: '8', field: null, at }, at },
        { userId: 'u4', name: 'Di', editing: null, at },
      ],
    });
    expect(get().editorsOf('procedure', 7).map((e) => e.name)).toEqual(['Bo']);
  });
});

describe('one override field of a chosen pair', () => {
  it('for the open pair goes through the store record, so a later save of the page keeps it', async () => {
    await get().saveOverrideFieldFor('tka', 'dr_ana', 'setup', '<p>Sheet edit</p>');
    expect(get().override?.setup).toBe('<p>Sheet edit</p>');
    await get().saveAll();
    expect((await db.getOverride('tka', 'dr_ana'))?.setup).toBe('<p>Sheet edit</p>');
  });

  it.each([
    ['another surgeon', 'tka', 'dr_bo'],
    ['another procedure', 'uka', 'dr_ana'],
  ])('for %s creates the stored record and leaves the open one alone', async (_, procId, surgeonId) => {
    const before = get().override;
    await get().saveOverrideFieldFor(procId, surgeonId, 'glove_size', '7');
    expect(await db.getOverride(procId, surgeonId)).toMatchObject({ glove_size: '7' });
    expect(get().override).toBe(before);
  });
});
