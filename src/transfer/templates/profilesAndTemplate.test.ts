// Surgeon profiles and single procedure templates on a real vault
// (selvane-bridge-host): what the two dialogs write, and what they refuse.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { buildProcedureTemplateFile } from './build';
import { applyProcedureTemplate, NOT_PROCEDURE_TEMPLATE, parseProcedureTemplate } from './procedureTemplate';
import { buildSurgeonProfilesFile, importSurgeonProfiles, NOT_SURGEON_PROFILES } from './surgeonProfiles';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
let serial = 0;
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 9, 9]);

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  await db.initDB({ kind: 'personal', userId: `acct-profiles-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
});
afterEach(() => vi.restoreAllMocks());

const profiles = (surgeons: unknown[]) => JSON.stringify({ version: 1, type: 'surgeon_profiles', exported_at: '2026-12-16T08:00:00.000Z', surgeons });

describe('surgeon profiles', () => {
  it('round-trips name, role, specialty and photo into a fresh vault', async () => {
    const folder = join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'ana.PNG'), PNG);
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana', role: 'resident', subspecialtyId: 'knee' });
    await db.setPrimarySurgeonSpecialty('dr_ana', 'knee');
    await db.updateSurgeon('dr_ana', { photo_path: join(folder, 'ana.PNG') });
    const file = await buildSurgeonProfilesFile(await db.getSurgeons());
    expect(file.surgeons).toEqual([
      { name: 'Ana', primary_specialty_id: 'knee', primary_specialty_name: 'Knee', role: 'resident', photo_data: 'iVBORwkJ', photo_file_name: 'ana.PNG' },
    ]);

    // A vault where the specialty of that name has another id.
    await db.initDB({ kind: 'personal', userId: `acct-profiles-${++serial}` });
    await db.createSubspecialty({ id: 'sub_here_knee', name: 'Knee', sortOrder: 1 });
    expect(await importSurgeonProfiles(JSON.stringify(file))).toEqual({ added: 1, skipped: 0, photos: 1 });
    const [ana] = await db.getSurgeons();
    expect(ana).toMatchObject({ name: 'Ana', role: 'resident', primary_specialty_id: 'sub_here_knee', subspecialty_ids: ['sub_here_knee'] });
    expect(ana.id).toMatch(/^surgeon_\d+_[0-9a-z]{5}$/);
    expect(ana.photo_path).toMatch(new RegExp(`surgeon_photos/surgeon_${ana.id}_\\d+\\.png$`));
    expect(readFileSync(ana.photo_path!)).toEqual(Buffer.from(PNG));
    // The store's list follows the vault.
    expect(useStore.getState().surgeons.map((s) => s.id)).toEqual([ana.id]);
  });

  it('skips names already here or earlier in the file, passes over blank names and ignores unknown members', async () => {
    await db.createSurgeon({ id: 'dr_bo', name: 'Bo' });
    const result = await importSurgeonProfiles(
      profiles([
        { name: ' bo ', primary_specialty_id: null, role: 'surgeon' },
        { name: 'New Doc', primary_specialty_id: null, role: '', glove_size: '7', music: 'Jazz' },
        { name: 'NEW DOC', primary_specialty_id: null, role: 'scrub' },
        { name: '  ', primary_specialty_id: null, role: 'surgeon' },
      ]),
    );
    expect(result).toEqual({ added: 1, skipped: 2, photos: 0 });
    expect((await db.getSurgeons()).map((s) => [s.name, s.role])).toEqual([
      ['Bo', 'surgeon'],
      ['New Doc', 'surgeon'],
    ]);
  });

  it('stops at a specialty this vault lacks, keeping the surgeons added before', async () => {
    const text = profiles([
      { name: 'First', primary_specialty_id: 'knee', role: 'surgeon' },
      { name: 'Second', primary_specialty_id: 'sub_elsewhere', role: 'surgeon' },
      { name: 'Third', primary_specialty_id: null, role: 'surgeon' },
    ]);
    await expect(importSurgeonProfiles(text)).rejects.toThrow('The specialty of "Second" is not in this library. Add it, then import the profiles again.');
    expect((await db.getSurgeons()).map((s) => s.name)).toEqual(['First']);
    expect(useStore.getState().surgeons.map((s) => s.name)).toEqual(['First']);
  });

  it.each([
    ['another kind of file', JSON.stringify({ type: 'procedure_template', data: {} }), NOT_SURGEON_PROFILES],
    ['a list that is no list', JSON.stringify({ type: 'surgeon_profiles', surgeons: {} }), NOT_SURGEON_PROFILES],
    ['text that is no JSON', 'hello', /JSON|Unexpected/],
  ])('refuses %s', async (_, text, message) => {
    await expect(importSurgeonProfiles(text)).rejects.toThrow(message);
  });
});

describe('single procedure template', () => {
  beforeEach(async () => {
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
    await db.createSurgeon({ id: 'dr_bo', name: 'Bo' });
    await db.upsertOverride('tka', 'dr_ana', { setup: 'Ana setup', pearls: [{ type: 'pearl', text: 'p' }] });
    await db.upsertSteps('tka', 'dr_ana', ['One', 'Two']);
    await db.addInstrumentToProcedure('tka', 'dr_ana', 'Saw', 'Power');
    await db.addImplant('tka', 'dr_ana', { implant_name: 'Tibia', size: '3' });
  });

  it('applies one surgeon\'s file to another surgeon and procedure: steps replaced, cart and implants added', async () => {
    await db.upsertSteps('uka', 'dr_bo', ['Old step']);
    await db.addImplant('uka', 'dr_bo', { implant_name: 'Existing' });
    const text = JSON.stringify(await buildProcedureTemplateFile('tka', await db.getProcedures(), { id: 'dr_ana', name: 'Ana' }));
    const file = parseProcedureTemplate(text);
    expect(await applyProcedureTemplate(file, 'uka', 'dr_bo')).toEqual({ steps: 2, instruments: 1, implants: 1, preferences: true });
    expect((await db.getSteps('uka', 'dr_bo')).map((s) => s.step_text)).toEqual(['One', 'Two']);
    expect(await db.getOverride('uka', 'dr_bo')).toMatchObject({ setup: 'Ana setup', pearls: [{ text: 'p' }] });
    expect((await db.getInstrumentsForProcedure('uka', 'dr_bo')).map((i) => [i.name, i.category])).toEqual([['Saw', 'Power']]);
    expect((await db.getImplants('uka', 'dr_bo')).map((i) => [i.implant_name, i.size])).toEqual([
      ['Existing', null],
      ['Tibia', '3'],
    ]);
  });

  it('signed in, every part it writes is queued for the cloud, the case cart too', async () => {
    useStore.setState({ authUser: { id: 'acct-cloud' } as never });
    const file = parseProcedureTemplate(JSON.stringify(await buildProcedureTemplateFile('tka', await db.getProcedures(), { id: 'dr_ana', name: 'Ana' })));
    await applyProcedureTemplate(file, 'uka', 'dr_bo');
    const queued = await db.rawQuery<{ entity: string; payload: string }>('SELECT entity, payload FROM sync_outbox ORDER BY entity');
    expect(queued.map((q) => q.entity)).toEqual(['implants', 'instruments', 'procedure_overrides', 'procedure_steps']);
    const cart = JSON.parse(queued[1].payload) as { procedureId: string; surgeonId: string; instruments: { name: string }[] };
    expect([cart.procedureId, cart.surgeonId, cart.instruments.map((i) => i.name)]).toEqual(['uka', 'dr_bo', ['Saw']]);
  });

  it('a file exported without a surgeon writes nothing', async () => {
    const file = await buildProcedureTemplateFile('tka', await db.getProcedures(), null);
    expect(await applyProcedureTemplate(roundTrip(file), 'uka', 'dr_bo')).toEqual({ steps: 0, instruments: 0, implants: 0, preferences: false });
    expect(await db.getOverride('uka', 'dr_bo')).toBeNull();
  });

  it.each([
    ['a surgeon profiles file', profiles([])],
    ['a template without data', JSON.stringify({ type: 'procedure_template' })],
  ])('refuses %s', (_, text) => {
    expect(() => parseProcedureTemplate(text)).toThrow(NOT_PROCEDURE_TEMPLATE);
  });
});

function roundTrip<T>(v: T): T {
  return JSON.parse(JSON.stringify(v)) as T;
}
