// Saving a reviewed report on a real vault (selvane-bridge-host): what lands
// in the surgeon's preferences, steps, implants and the procedure's shared
// content, that a second import appends again, and the outbox rows queued
// when an account is signed in.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { parseOperativeReport, type ParsedOperativeReport } from './parse';
import { implantDetail, joinText, ReportSaveError, saveReportToProcedure } from './save';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const U = 'acct-opreport';
let serial = 0;

const REPORT = `Patient Name: Doe, Jane
Surgeon: Dr. Alan Roe
INDICATIONS: 65-year-old female with right knee pain
PATIENT POSITIONING: Patient was placed in the supine position on a standard operating table. A pneumatic tourniquet was applied.
PROCEDURE: A medial parapatellar approach was used. The tibia was cut with the guide. The components were cemented into place.
IMPLANTS: Femoral component size 5
POST-OP: WBAT. Follow up in 2 weeks.
Jane tolerated the procedure well.`;

function reviewed(): ParsedOperativeReport {
  const r = parseOperativeReport(REPORT);
  r.steps[1] = { ...r.steps[1], is_critical: 1 };
  r.steps.push({ step_number: 9, step_text: '   ', is_critical: 0 });
  r.implants.push({ implant_name: 'Tibial tray', size: ' 4 ', quantity: 3, notes: ' press-fit ' }, { implant_name: ' x ', size: '', quantity: 1, notes: '' });
  return r;
}

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `${U}-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee Arthroplasty' });
  await db.createSurgeon({ id: 'dr_alan_roe', name: 'Alan Roe' });
  await db.upsertOverride('tka', 'dr_alan_roe', { setup: 'Own table.', glove_size: '7.5', postop: { DVT: 'SCDs', brace: 'none' }, tourniquet: 0 });
  await db.upsertSteps('tka', 'dr_alan_roe', [{ step_text: 'Existing step', is_critical: 1, comment: 'keep', is_highlighted: 1 }]);
  await db.upsertSharedContent('tka', { overview: 'Overview stays', indications: 'Arthritis' });
});
afterEach(() => {
  db.setScopeReadOnly(false);
  db.setBlockedWriteHandler(null);
  vi.restoreAllMocks();
});

const target = (userId: string | null = null) => ({ procedureId: 'tka', surgeonId: 'dr_alan_roe', userId });

describe('signed out', () => {
  it('appends to the preferences, steps, implants and indications', async () => {
    await saveReportToProcedure(target(), reviewed(), REPORT);
    const row = (await db.getOverride('tka', 'dr_alan_roe'))!;
    expect(row.setup).toBe('Own table.\n\nPatient was placed in the supine position on a standard operating table.');
    expect([row.glove_size, row.selected_position, row.tourniquet]).toEqual(['7.5', 'Supine', 1]);
    expect(row.postop).toEqual({ DVT: 'SCDs', brace: 'none', weightbearing: 'Weight bearing as tolerated', followup: '2 weeks' });
    // The stored note is de-identified even when the text handed over still names the patient.
    expect(row.operative_note).toContain('Patient Name: [REDACTED]');
    expect(row.operative_note).not.toMatch(/Jane|Doe/);
    expect(row.operative_note).toContain('[REDACTED] tolerated the procedure well.');

    const steps = await db.getSteps('tka', 'dr_alan_roe');
    expect(steps.map((s) => [s.step_number, s.step_text, s.is_critical, s.comment, s.is_highlighted])).toEqual([
      [1, 'Existing step', 1, 'keep', 1],
      [2, 'A medial parapatellar approach was used.', 0, '', 0],
      [3, 'The tibia was cut with the guide.', 1, '', 0],
      [4, 'The components were cemented into place.', 0, '', 0],
    ]);
    const implants = await db.getImplants('tka', 'dr_alan_roe');
    expect(implants.map((i) => [i.implant_name, i.size, i.detail])).toEqual([
      ['Femoral component', 'size 5', ''],
      ['Tibial tray', '4', '×3 — press-fit'],
    ]);
    const shared = (await db.getSharedContentFull('tka'))!;
    expect([shared.indications, shared.overview]).toEqual(['Arthritis\n\nright knee pain', 'Overview stays']);
    expect(await db.rawQuery('SELECT id FROM sync_outbox')).toEqual([]);
  });

  it('saving twice appends the report and the steps twice', async () => {
    await saveReportToProcedure(target(), reviewed(), REPORT);
    await saveReportToProcedure(target(), reviewed(), REPORT);
    const row = (await db.getOverride('tka', 'dr_alan_roe'))!;
    expect(row.operative_note?.match(/Patient Name: \[REDACTED\]/g)).toHaveLength(2);
    expect((await db.getSteps('tka', 'dr_alan_roe')).map((s) => s.step_number)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(await db.getImplants('tka', 'dr_alan_roe')).toHaveLength(4);
  });

  it('an empty review only turns the tourniquet off and appends the note', async () => {
    const empty = parseOperativeReport('Nothing to see.');
    await saveReportToProcedure(target(), empty, 'Nothing to see.');
    const row = (await db.getOverride('tka', 'dr_alan_roe'))!;
    expect([row.setup, row.postop, row.operative_note]).toEqual(['Own table.', { DVT: 'SCDs', brace: 'none' }, 'Nothing to see.']);
    expect(await db.getSteps('tka', 'dr_alan_roe')).toHaveLength(1);
    expect((await db.getSharedContentFull('tka'))!.indications).toBe('Arthritis');
  });

  it('a refused write names its phase and keeps what was written before it', async () => {
    const spy = vi.spyOn(db, 'upsertSteps').mockRejectedValueOnce(new Error('disk full'));
    const failure = await saveReportToProcedure(target(), reviewed(), REPORT).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ReportSaveError);
    expect([(failure as ReportSaveError).phase, ((failure as ReportSaveError).cause as Error).message]).toEqual(['saving surgical steps', 'disk full']);
    spy.mockRestore();
    expect((await db.getOverride('tka', 'dr_alan_roe'))!.selected_position).toBe('Supine');
    expect(await db.getSteps('tka', 'dr_alan_roe')).toHaveLength(1);
    expect(await db.getImplants('tka', 'dr_alan_roe')).toHaveLength(0);
  });

  it('a read-only program refuses the first write', async () => {
    db.setScopeReadOnly(true);
    const failure = (await saveReportToProcedure(target(), reviewed(), REPORT).catch((e: unknown) => e)) as ReportSaveError;
    expect(failure.phase).toBe('saving positioning & notes');
    db.setScopeReadOnly(false);
    expect((await db.getOverride('tka', 'dr_alan_roe'))!.operative_note).toBe('');
  });
});

it('signed in, one push per changed record lands in sync_outbox', async () => {
  await saveReportToProcedure(target(U), reviewed(), REPORT);
  const rows = await db.rawQuery<{ entity: string; op: string; payload: string }>('SELECT entity, op, payload FROM sync_outbox ORDER BY id');
  expect(rows.map((r) => `${r.entity}:${r.op}`)).toEqual(['procedure_overrides:push', 'procedure_shared:push', 'procedure_steps:push', 'implants:push']);
  const [override, shared, steps, implants] = rows.map((r) => JSON.parse(r.payload) as Record<string, unknown>);
  expect(override).toMatchObject({ userId: U, procedureId: 'tka', surgeonId: 'dr_alan_roe', fields: { selected_position: 'Supine', glove_size: '7.5' } });
  expect(shared).toMatchObject({ userId: U, procedureId: 'tka', fields: { indications: 'Arthritis\n\nright knee pain', overview: 'Overview stays' } });
  expect((steps.steps as { step_text: string }[]).map((s) => s.step_text)).toHaveLength(4);
  expect((implants.implants as { implant_name: string }[]).map((i) => i.implant_name)).toEqual(['Femoral component', 'Tibial tray']);
});

it.each([
  [null, 'new', 'new'],
  ['  old  ', '  ', '  old  '],
  ['', ' new ', 'new'],
  [' old ', ' new ', 'old\n\nnew'],
])('joinText(%j, %j)', (cur, next, out) => {
  expect(joinText(cur, next)).toBe(out);
});

it.each([
  [3, ' press-fit ', '×3 — press-fit'],
  [1, 'cemented', 'cemented'],
  [2, '', '×2'],
  [1, '', ''],
])('implantDetail(%i, %j)', (q, notes, out) => {
  expect(implantDetail(q, notes)).toBe(out);
});
