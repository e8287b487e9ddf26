// Borrowing a template on a real vault (selvane-bridge-host), through the
// store's own actions: what each section adds or writes over, that the
// template stays as it was, media copies, and what reaches `sync_outbox`
// signed in and signed out. The background upload is recorded, not sent:
// no cloud runs here.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../store';
import { applyBorrow, newBorrowProgress, readBorrowSource, type BorrowActions } from './borrow';
import type { BorrowSectionKey } from './sections';

const uploads = vi.hoisted(() => [] as { mediaId: number; opts: Record<string, unknown> }[]);
vi.mock('../../lib/media', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  uploadMediaBytes: async (mediaId: number, opts: Record<string, unknown>) => {
    uploads.push({ mediaId, opts });
    return false;
  },
}));

const removedObjects = vi.hoisted(() => [] as string[]);
vi.mock('../../lib/storage', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  deleteFromStorage: async (path: string | null | undefined) => void (path && removedObjects.push(path)),
}));

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-borrow';
const get = useStore.getState;
let serial = 0;
const picturesDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'procedure_media', 'uka');

const actions: BorrowActions = {
  saveOverrideField: (f, v) => get().saveOverrideField(f, v),
  addStep: (t) => get().addStep(t),
  addInstrument: (n) => get().addInstrument(n),
  addImplant: (i) => get().addImplant(i),
  updateMediaMeta: (id, f) => get().updateMediaMeta(id, f),
};

async function outbox(): Promise<{ entity: string; op: string; payload: Record<string, unknown> }[]> {
  const rows = await db.rawQuery<{ entity: string; op: string; payload: string }>('SELECT entity, op, payload FROM sync_outbox ORDER BY id');
  return rows.map((r) => ({ ...r, payload: JSON.parse(r.payload) }));
}

/** Borrows the chosen sections of Dr Bo's partial knee into Dr Ana's open total knee. */
async function borrow(keys: BorrowSectionKey[], from: [string, string] = ['uka', 'dr_bo']): Promise<string[]> {
  const source = await readBorrowSource(...from);
  return applyBorrow(source, new Set(keys), { procId: 'tka', surgeonId: 'dr_ana', userId: get().authUser?.id ?? null }, actions);
}

/** Everything the vault holds for a pair, as a comparable value. */
async function snapshot(procId: string, surgeonId: string) {
  const [o, steps, instruments, implants, media] = await Promise.all([
    db.getOverride(procId, surgeonId),
    db.getSteps(procId, surgeonId),
    db.getInstrumentsForProcedure(procId, surgeonId),
    db.getImplants(procId, surgeonId),
    db.getMediaForProcedure(procId),
  ]);
  const { updated_at: _u, ...override } = o ?? ({} as NonNullable<typeof o>);
  return { override, steps, instruments, implants, media };
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  for (const k of ['warn', 'info', 'log'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  uploads.length = 0;
  removedObjects.length = 0;
  useStore.setState(initialStoreFields());
  db.setScopeReadOnly(false);
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  await db.createSurgeon({ id: 'dr_bo', name: 'Dr Bo' });

  // The target already has content of its own.
  await db.upsertOverride('tka', 'dr_ana', {
    setup: 'Ana setup',
    tourniquet: 1,
    tourniquet_sterile: 'Non-sterile',
    table_type: 'Ana table',
    postop: { brace: 'Hinged', DVT: 'Enoxaparin' },
    pearls: [{ type: 'pitfall', text: 'Ana pitfall' }],
    operative_note: 'Ana note',
  });
  await db.upsertSteps('tka', 'dr_ana', ['Ana step']);
  await db.addInstrumentToProcedure('tka', 'dr_ana', 'Ana retractor');
  await db.addImplant('tka', 'dr_ana', { implant_name: 'Ana stem', size: '3', detail: '' });

  // The template.
  await db.upsertOverride('uka', 'dr_bo', {
    setup: '<p>Bo setup</p>',
    tourniquet: 0,
    selected_position: 'custom_7',
    table_type: 'Bo table',
    bump_type: 'Bo bump',
    draping: 'Bo drape',
    postop: { weightbearing: 'WBAT', brace: '', DVT: 'Aspirin' },
    pearls: [{ type: 'pearl', text: 'Bo pearl' }],
    operative_note: '',
    general_notes: 'Bo general notes',
  });
  await db.upsertSteps('uka', 'dr_bo', [{ step_text: 'Bo one', is_critical: 1, comment: 'careful', is_highlighted: 1 }, 'Bo two']);
  await db.addInstrumentToProcedure('uka', 'dr_bo', 'Bo saw');
  await db.addInstrumentToProcedure('uka', 'dr_bo', 'Bo spreader');
  await db.addImplant('uka', 'dr_bo', { implant_name: 'Bo component', size: null, detail: 'cemented' });

  useStore.setState({ selectedProcId: 'tka', activeSurgeonId: 'dr_ana' });
  await get().loadProcedureData('tka', 'dr_ana');
});
afterEach(() => {
  cancelPendingEdits();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('each section, signed out', () => {
  it('setup writes the set-up text, the tourniquet (off), the position over the target; table and bumps are not copied', async () => {
    expect(await borrow(['setup'])).toEqual(['Setup']);
    const o = await db.getOverride('tka', 'dr_ana');
    expect(o).toMatchObject({ setup: '<p>Bo setup</p>', tourniquet: 0, selected_position: 'custom_7', table_type: 'Ana table', bump_type: '' });
    // The sterile text is kept: the template has none to copy.
    expect(o?.tourniquet_sterile).toBe('Non-sterile');
    expect(get().override).toMatchObject({ setup: '<p>Bo setup</p>', tourniquet: 0 });
  });

  it('steps, instruments and implants are appended after the target\'s own, steps without their marks', async () => {
    expect(await borrow(['steps', 'instruments', 'implants'])).toEqual(['2 steps', '2 instruments', '1 implant']);
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => [s.step_number, s.step_text, s.is_critical, s.comment, s.is_highlighted])).toEqual([
      [1, 'Ana step', 0, '', 0],
      [2, 'Bo one', 0, '', 0],
      [3, 'Bo two', 0, '', 0],
    ]);
    expect((await db.getInstrumentsForProcedure('tka', 'dr_ana')).map((i) => i.name)).toEqual(['Ana retractor', 'Bo saw', 'Bo spreader']);
    expect((await db.getImplants('tka', 'dr_ana')).map((i) => [i.implant_name, i.size, i.detail])).toEqual([
      ['Ana stem', '3', ''],
      ['Bo component', '', 'cemented'],
    ]);
    expect(get().steps.map((s) => s.step_text)).toEqual(['Ana step', 'Bo one', 'Bo two']);
  });

  it('borrowing the steps twice appends them twice', async () => {
    await borrow(['steps']);
    await borrow(['steps']);
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => s.step_text)).toEqual(['Ana step', 'Bo one', 'Bo two', 'Bo one', 'Bo two']);
  });

  it('post-op replaces the whole plan with the filled entries; pearls replace the list; general notes become the operative note', async () => {
    expect(await borrow(['draping', 'postop', 'pearls', 'notes'])).toEqual(['Draping', 'Post-op', 'Pearls', 'Notes']);
    const o = await db.getOverride('tka', 'dr_ana');
    expect(o?.draping).toBe('Bo drape');
    expect(o?.postop).toEqual({ weightbearing: 'WBAT', DVT: 'Aspirin' });
    expect(o?.pearls).toEqual([{ type: 'pearl', text: 'Bo pearl' }]);
    expect(o?.operative_note).toBe('Bo general notes');
    expect(o?.setup).toBe('Ana setup');
  });

  it('a post-op plan of blanks leaves the target\'s plan as it was', async () => {
    await db.upsertOverride('uka', 'dr_bo', { postop: { DVT: ' ' } });
    await borrow(['postop']);
    expect((await db.getOverride('tka', 'dr_ana'))?.postop).toEqual({ brace: 'Hinged', DVT: 'Enoxaparin' });
  });

  it('no chosen section changes nothing and names nothing', async () => {
    const before = await snapshot('tka', 'dr_ana');
    expect(await borrow([])).toEqual([]);
    expect(await snapshot('tka', 'dr_ana')).toEqual(before);
  });

  it('the template is left exactly as it was', async () => {
    const before = await snapshot('uka', 'dr_bo');
    await borrow(['setup', 'draping', 'steps', 'instruments', 'implants', 'postop', 'pearls', 'notes', 'photos']);
    expect(await snapshot('uka', 'dr_bo')).toEqual(before);
    expect(await outbox()).toEqual([]);
  });
});

describe('photos', () => {
  beforeEach(() => mkdirSync(picturesDir(), { recursive: true }));

  async function sourceMedia(fileName: string, context: string, surgeonId: string | null, storagePath: string | null, bytes?: string) {
    const filePath = bytes ? join(picturesDir(), `1_${fileName}`) : '';
    if (bytes) writeFileSync(filePath, bytes);
    const id = await db.addMedia({ procedureId: 'uka', surgeonId, filePath, fileName, context, storagePath });
    return { id: id!, filePath };
  }

  it('every surgeon\'s and the shared media except evidence become new rows of the operating surgeon; local files are copied', async () => {
    const local = await sourceMedia('ap.png', 'xray_preop', 'dr_bo', null, 'png bytes');
    await sourceMedia('lat.png', 'xray_postop', null, `${U}/uka/xray_postop/lat.png`);
    await sourceMedia('paper.pdf', 'evidence', 'dr_bo', `${U}/uka/evidence/paper.pdf`);
    await sourceMedia('ana.png', 'procedure', 'dr_ana', `${U}/uka/procedure/ana.png`);
    expect(await borrow(['photos'])).toEqual(['3 photos']);

    const copies = await db.getMediaForProcedure('tka');
    expect(copies.map((m) => [m.file_name, m.context, m.surgeon_id, m.storage_path])).toEqual([
      ['ap.png', 'xray_preop', 'dr_ana', null],
      ['lat.png', 'xray_postop', 'dr_ana', `${U}/uka/xray_postop/lat.png`],
      ['ana.png', 'procedure', 'dr_ana', `${U}/uka/procedure/ana.png`],
    ]);
    // The copy has a file of its own: removing one never takes the other's.
    expect(copies[0].file_path).not.toBe(local.filePath);
    expect(readFileSync(copies[0].file_path, 'utf8')).toBe('png bytes');
    expect(existsSync(local.filePath)).toBe(true);
    expect(uploads).toEqual([]);
  });

  it('signed in: a row with a cloud path is queued at once, a local-only row is uploaded in the background', async () => {
    useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
    await sourceMedia('ap.png', 'xray_preop', 'dr_bo', null, 'png bytes');
    await sourceMedia('lat.png', 'xray_postop', 'dr_bo', `${U}/uka/xray_postop/lat.png`);
    expect(await borrow(['photos'])).toEqual(['2 photos']);
    const [copyLocal, copyCloud] = await db.getMediaForProcedure('tka');
    const media = (await outbox()).filter((r) => r.entity === 'media');
    expect(media).toHaveLength(1);
    expect(media[0]).toMatchObject({
      op: 'push',
      payload: { userId: U, row: { id: copyCloud.id, procedure_id: 'tka', surgeon_id: 'dr_ana', storage_path: `${U}/uka/xray_postop/lat.png`, file_name: 'lat.png', context: 'xray_postop' } },
    });
    expect(media[0].payload.row).toHaveProperty('cloud_id', copyCloud.cloud_id);
    expect(uploads).toEqual([
      { mediaId: copyLocal.id, opts: expect.objectContaining({ filePath: copyLocal.file_path, fileName: 'ap.png', procId: 'tka', context: 'xray_preop', userId: U }) },
    ]);
  });
  it('deleting a copy later keeps what the template\'s row still uses; deleting the last row removes it', async () => {
    useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
    const stored = `${U}/uka/xray_postop/lat.png`;
    const source = await sourceMedia('lat.png', 'xray_postop', 'dr_bo', stored);
    await borrow(['photos']);
    const [copy] = await db.getMediaForProcedure('tka');
    await get().deleteMedia(copy.id);
    await vi.advanceTimersByTimeAsync(0);
    expect(removedObjects).toEqual([]);
    expect((await db.getMediaById(source.id))?.storage_path).toBe(stored);
    await get().deleteMedia(source.id);
    await vi.advanceTimersByTimeAsync(0);
    expect(removedObjects).toEqual([stored]);
  });
});

describe('signed in', () => {
  it('each applied section queues the push of the target\'s record or list', async () => {
    useStore.setState({ authUser: { id: U, email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
    await borrow(['setup', 'steps', 'instruments', 'implants', 'notes']);
    const rows = await outbox();
    expect([...new Set(rows.map((r) => `${r.entity}:${r.op}`))].sort()).toEqual(['implants:push', 'instruments:push', 'procedure_overrides:push', 'procedure_steps:push']);
    const last = (entity: string) => rows.filter((r) => r.entity === entity).at(-1)!.payload;
    expect(last('procedure_overrides')).toMatchObject({ userId: U, procedureId: 'tka', surgeonId: 'dr_ana', fields: { setup: '<p>Bo setup</p>', operative_note: 'Bo general notes', tourniquet: 0 } });
    expect((last('procedure_steps').steps as { step_text: string }[]).map((s) => s.step_text)).toEqual(['Ana step', 'Bo one', 'Bo two']);
    expect((last('instruments').instruments as { name: string }[]).map((s) => s.name)).toEqual(['Ana retractor', 'Bo saw', 'Bo spreader']);
    expect((last('implants').implants as { implant_name: string }[]).map((s) => s.implant_name)).toEqual(['Ana stem', 'Bo component']);
    // Nothing is queued for the template's surgeon.
    expect(rows.some((r) => r.payload.surgeonId === 'dr_bo')).toBe(false);
  });
});

describe('the open procedure as its own template', () => {
  it('copies its media rows of every surgeon again, as new rows of the operating surgeon', async () => {
    await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_bo', filePath: '', fileName: 'bo.png', context: 'procedure', storagePath: 'x/bo.png' });
    await db.addMedia({ procedureId: 'tka', surgeonId: null, filePath: '', fileName: 'shared.png', context: 'procedure', storagePath: 'x/shared.png' });
    await borrow(['photos'], ['tka', 'dr_bo']);
    expect((await db.getMediaForProcedure('tka')).map((m) => [m.file_name, m.surgeon_id])).toEqual([
      ['bo.png', 'dr_bo'],
      ['shared.png', null],
      ['bo.png', 'dr_ana'],
      ['shared.png', 'dr_ana'],
    ]);
  });
});

describe('a template whose picture file is missing', () => {
  beforeEach(() => mkdirSync(picturesDir(), { recursive: true }));

  it('skips that file with a line, finishes, and a second press after a failure adds no step twice', async () => {
    await db.upsertSteps('uka', 'dr_bo', ['Bo one', 'Bo two']);
    const kept = join(picturesDir(), '1_ap.png');
    writeFileSync(kept, 'png bytes');
    await db.addMedia({ procedureId: 'uka', surgeonId: 'dr_bo', filePath: kept, fileName: 'ap.png', context: 'xray_preop' });
    await db.addMedia({ procedureId: 'uka', surgeonId: 'dr_bo', filePath: join(picturesDir(), 'gone.png'), fileName: 'gone.png', context: 'xray_preop' });
    const source = await readBorrowSource('uka', 'dr_bo');
    const target = { procId: 'tka', surgeonId: 'dr_ana', userId: null };
    const before = (await db.getSteps('tka', 'dr_ana')).length;

    // The first press fails after the steps (the cart write refuses); the second finishes.
    const progress = newBorrowProgress();
    const failing: BorrowActions = { ...actions, addInstrument: () => Promise.reject(new Error('cart refused')) };
    await expect(applyBorrow(source, new Set(['steps', 'instruments', 'photos'] as BorrowSectionKey[]), target, failing, progress)).rejects.toThrow('cart refused');
    const names = await applyBorrow(source, new Set(['steps', 'photos'] as BorrowSectionKey[]), target, actions, progress);

    expect(names).toEqual(['2 steps', '1 photo']);
    expect(progress.leftOut).toEqual(['"gone.png" was left out: its file is missing.']);
    expect((await db.getSteps('tka', 'dr_ana')).length).toBe(before + 2);
    expect((await db.getMediaForProcedure('tka')).map((m) => m.file_name)).toEqual(['ap.png']);
  });
});
