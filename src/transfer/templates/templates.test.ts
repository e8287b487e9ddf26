// Template records, files and their import on a real vault (selvane-bridge-host):
// what the builders read out of a vault, and what `importTemplates` writes into
// a fresh one. No account is signed in, so nothing is uploaded or queued.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import {
  buildProcedureNamesCatalog,
  buildProcedureTemplate,
  buildProcedureTemplateFile,
  buildSurgeonProfile,
  importTemplates,
  NOT_A_TEMPLATE_FILE,
  procedureTemplateFileName,
  surgeonNameMap,
  type TemplateBackupFile,
  type TemplateRecord,
} from './index';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let serial = 0;
const dataDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app');

function localFile(name: string, bytes: Uint8Array | string): string {
  const folder = join(dataDir(), 'selvane_media');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3, 254, 255]);
const PDF = new TextEncoder().encode('%PDF-1.4 tiny');

async function freshVault(): Promise<void> {
  await db.initDB({ kind: 'personal', userId: `acct-templates-${++serial}` });
  db.setVaultPassphrase('device-secret');
}

/** A knee procedure with two surgeons, a picture with a plan overlay, a document, two videos and a lost file. */
async function seedLibrary() {
  await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
  await db.createSubspecialty({ id: 'hip', name: 'Hip', sortOrder: 2 });
  await db.createSubspecialty({ id: 'spine', name: 'Spine', sortOrder: 3 });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.updateProcedureBodyPart('tka', 'knee');
  await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL Reconstruction', cptCodes: ['29888', '29888', ''] });
  await db.createProcedure({ id: 'my_hip', subspecialtyId: 'hip', name: 'Hip Scope' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
  await db.createSurgeon({ id: 'dr_bo', name: 'Bo' });
  await db.createSurgeon({ id: 'dr_cy', name: 'Cy' });

  await db.upsertSharedContent('tka', {
    overview: 'Knee overview',
    evidence: [{ title: 'Trial', authors: 'A', journal: 'J', year: '2020', url: '', level: 'I', notes: '' }],
    video_links: [{ id: 1, url: 'https://video.example/1', title: 'Approach' }],
  });
  // Bo has only a preference row and is met first through it.
  await db.upsertOverride('tka', 'dr_bo', { setup: 'Bo setup', postop: { PT: '2 weeks' }, pearls: [{ type: 'pearl', text: 'Go slow' }] });
  await db.upsertSteps('tka', 'dr_ana', ['Incise', { step_text: 'Close', is_critical: 1, comment: 'layers' }]);
  await db.addInstrumentToProcedure('tka', 'dr_ana', 'Retractor', 'Soft tissue');
  await db.addImplant('tka', 'dr_ana', { implant_name: 'Femoral', size: '5', detail: 'cemented' });

  const picture = (await db.addMedia({ procedureId: 'tka', filePath: localFile('knee.png', PNG), fileName: 'knee.png', context: 'xrays' }))!;
  const plan = (await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: localFile('plan.png', PNG), fileName: 'plan.png', context: 'xrays' }))!;
  const doc = (await db.addMedia({ procedureId: 'tka', filePath: localFile('guide.pdf', PDF), fileName: 'guide.pdf', context: 'implants' }))!;
  await db.addMedia({ procedureId: 'tka', filePath: localFile('a.mp4', 'v'), fileName: 'a.mp4', context: 'videos' });
  await db.addMedia({ procedureId: 'tka', filePath: localFile('b.mp4', 'v'), fileName: 'b.mp4', context: 'videos' });
  await db.addMedia({ procedureId: 'tka', filePath: join(dataDir(), 'selvane_media', 'gone.png'), fileName: 'gone.png', context: 'xrays' });
  await db.saveImageAnnotation(picture, { planMediaId: plan, layers: [{ kind: 'line' }] });
  await db.addAnnotation({ mediaId: doc, type: 'highlight', page: 2, anchor: { start: 1, end: 4 }, text: 'key' });
  const bad = (await db.addAnnotation({ mediaId: doc, type: 'note', anchor: {} }))!;
  await db.rawExecute('UPDATE document_annotations SET anchor = ? WHERE id = ?', ['not json', bad]);
  return { picture, plan, doc };
}

async function library() {
  const [procedures, subspecialties, surgeons] = await Promise.all([db.getProcedures(), db.getSubspecialties(), db.getSurgeons()]);
  return { procedures, subspecialties, surgeons, names: surgeonNameMap(surgeons) };
}

async function backupOfVault(): Promise<TemplateBackupFile> {
  const lib = await library();
  const procedures: TemplateRecord[] = [];
  for (const p of lib.procedures) procedures.push(await buildProcedureTemplate(p, lib.subspecialties, lib.names));
  return { version: '1.0', app: 'Selvane', exported_at: new Date().toISOString(), procedures };
}

/** A template file as it comes back from disk. */
const roundTrip = <T>(file: T): T => JSON.parse(JSON.stringify(file, null, 2)) as T;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  await freshVault();
});
afterEach(() => vi.restoreAllMocks());

describe('the template record of a procedure', () => {
  it('holds shared content, every surgeon in the order first met, the readable files and the count of videos', async () => {
    const ids = await seedLibrary();
    const lib = await library();
    const tka = lib.procedures.find((p) => p.id === 'tka')!;
    const record = await buildProcedureTemplate(tka, lib.subspecialties, lib.names);

    expect(Object.keys(record)).toEqual(['id', 'name', 'subspecialty_id', 'subspecialty_name', 'body_part', 'shared_content', 'surgeon_data', 'media', 'skipped_videos']);
    expect([record.id, record.name, record.subspecialty_id, record.subspecialty_name, record.body_part]).toEqual(['tka', 'Total Knee', 'knee', 'Knee', 'knee']);
    expect(record.shared_content).toMatchObject({ procedure_id: 'tka', overview: 'Knee overview', video_links: [{ title: 'Approach' }] });

    expect(record.surgeon_data.map((s) => [s.surgeon_id, s.surgeon_name])).toEqual([
      ['dr_bo', 'Bo'],
      ['dr_ana', 'Ana'],
    ]);
    const [bo, ana] = record.surgeon_data;
    expect(bo.override).toMatchObject({ setup: 'Bo setup', postop: { PT: '2 weeks' }, pearls: [{ text: 'Go slow' }], custom_cpt: [] });
    expect([bo.steps, bo.instruments, bo.implants]).toEqual([[], [], []]);
    expect(ana.override).toBeNull();
    expect(ana.steps.map((s) => [s.step_number, s.step_text, s.is_critical, s.comment])).toEqual([
      [1, 'Incise', 0, ''],
      [2, 'Close', 1, 'layers'],
    ]);
    expect(ana.instruments).toEqual([{ name: 'Retractor', category: 'Soft tissue', is_custom: 1, surgeon_id: 'dr_ana', sort_order: 0 }]);
    expect(ana.implants.map((i) => Object.keys(i))).toEqual([['id', 'procedure_id', 'surgeon_id', 'implant_name', 'size', 'detail', 'sort_order', 'created_at']]);
    expect(ana.implants[0]).toMatchObject({ implant_name: 'Femoral', size: '5', detail: 'cemented' });

    // Two videos counted, the lost file silently dropped.
    expect(record.skipped_videos).toBe(2);
    expect(record.media.map((m) => [m.export_key, m.file_name, m.context, m.media_type, m.surgeon_id])).toEqual([
      [ids.picture, 'knee.png', 'xrays', 'image', null],
      [ids.plan, 'plan.png', 'xrays', 'image', 'dr_ana'],
      [ids.doc, 'guide.pdf', 'implants', 'document', null],
    ]);
    expect(Buffer.from(record.media[0].data, 'base64')).toEqual(Buffer.from(PNG));
    expect(record.media[0].data).not.toMatch(/^data:|\s/);
    expect(record.media[0].image_annotation).toEqual({ planMediaId: ids.plan, layers: [{ kind: 'line' }] });
    expect(record.media[2].doc_annotations).toEqual([
      { type: 'highlight', page: 2, anchor: { start: 1, end: 4 }, color: '#fde047', text: 'key' },
      { type: 'note', page: null, anchor: {}, color: '#fde047', text: '' },
    ]);
  });

  it('for one surgeon keeps only him, with an empty entry when he has nothing, and {} without shared content', async () => {
    await seedLibrary();
    const lib = await library();
    const tka = lib.procedures.find((p) => p.id === 'tka')!;
    const onlyAna = await buildProcedureTemplate(tka, lib.subspecialties, lib.names, 'dr_ana');
    expect(onlyAna.surgeon_data.map((s) => s.surgeon_id)).toEqual(['dr_ana']);
    // His files and the shared ones; another surgeon's private picture stays home.
    expect(onlyAna.media.map((m) => m.file_name)).toEqual(['knee.png', 'plan.png', 'guide.pdf']);
    const onlyBo = await buildProcedureTemplate(tka, lib.subspecialties, lib.names, 'dr_bo');
    expect(onlyBo.media.map((m) => m.file_name)).toEqual(['knee.png', 'guide.pdf']);
    const chosen = await buildProcedureTemplate(tka, lib.subspecialties, lib.names, ['dr_bo']);
    expect([chosen.surgeon_data.map((s) => s.surgeon_id), chosen.media.map((m) => m.file_name)]).toEqual([['dr_bo'], ['knee.png', 'guide.pdf']]);

    const hip = lib.procedures.find((p) => p.id === 'my_hip')!;
    const empty = await buildProcedureTemplate(hip, lib.subspecialties, lib.names, 'dr_cy');
    expect(empty.shared_content).toEqual({});
    expect(empty.surgeon_data).toEqual([{ surgeon_id: 'dr_cy', surgeon_name: 'Cy', override: null, steps: [], instruments: [], implants: [] }]);
    expect([empty.media, empty.skipped_videos]).toEqual([[], 0]);
  });

  it('names a surgeon who is not in the library by his id, and falls back to the joined specialty name', async () => {
    await seedLibrary();
    const lib = await library();
    const tka = { ...lib.procedures.find((p) => p.id === 'tka')!, subspecialty_name: 'Joined' };
    const record = await buildProcedureTemplate(tka, [], new Map([['dr_ana', 'Ana']]));
    expect(record.surgeon_data.map((s) => s.surgeon_name)).toEqual(['dr_bo', 'Ana']);
    expect(record.subspecialty_name).toBe('Joined');
  });
});

describe('the other files', () => {
  it('the catalogue writes names, codes from the column or the built-in reference, and no empty specialty', async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    await db.createSubspecialty({ id: 'empty', name: 'Empty', sortOrder: 2 });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.createProcedure({ id: 'zz', subspecialtyId: 'knee', name: 'Arthroscopy' });
    await db.createProcedure({ id: 'own', subspecialtyId: 'knee', name: 'Osteotomy', cptCodes: ['27457', '27457', ''] });
    const lib = await library();
    const catalog = buildProcedureNamesCatalog(lib.subspecialties, lib.procedures, '2026-12-16T08:00:00.000Z');
    expect(catalog).toMatchObject({ version: '1.1', app: 'Selvane', type: 'procedure_names_only', exported_at: '2026-12-16T08:00:00.000Z', procedures_with_cpt: 2 });
    expect(catalog.cpt_note).toMatch(/^CPT code numbers only; descriptors omitted/);
    expect(catalog.subspecialties).toEqual([
      { subspecialty: 'Knee', procedures: ['Arthroscopy', { name: 'Osteotomy', cpt: ['27457'] }, { name: 'Total Knee', cpt: ['27447', '27486', '27487'] }] },
    ]);
  });

  it('the single procedure template without a surgeon holds empty lists and {}', async () => {
    await seedLibrary();
    const lib = await library();
    const none = await buildProcedureTemplateFile('tka', lib.procedures, null, '2026-12-16T08:00:00.000Z');
    expect(none).toEqual({
      version: 1,
      type: 'procedure_template',
      procedure_id: 'tka',
      procedure_name: 'Total Knee',
      surgeon_id: null,
      surgeon_name: null,
      exported_at: '2026-12-16T08:00:00.000Z',
      data: { steps: [], override: {}, instruments: [], implants: [] },
    });
    const ana = await buildProcedureTemplateFile('tka', lib.procedures, { id: 'dr_ana', name: 'Ana' });
    expect([ana.data.steps.length, ana.data.instruments[0].name, ana.data.implants.length, ana.data.override]).toEqual([2, 'Retractor', 1, {}]);
    expect((await buildProcedureTemplateFile('gone', lib.procedures, null)).procedure_name).toBe('gone');
    expect(procedureTemplateFileName('Total Knee', 'Dr. Ana', '2026-12-16T08:00:00.000Z')).toBe('Selvane_Template_Total_Knee_Dr__Ana_2026-12-16.json');
    expect(procedureTemplateFileName('', null, '2026-12-16T08:00:00.000Z')).toBe('Selvane_Template_template_2026-12-16.json');
  });

  it('a surgeon profile carries a readable photo and leaves out what is absent', async () => {
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana', role: 'resident' });
    await db.updateSurgeon('dr_ana', { photo_path: localFile('ana.jpg', PNG) });
    await db.createSurgeon({ id: 'dr_bo', name: 'Bo' });
    await db.updateSurgeon('dr_bo', { photo_path: join(dataDir(), 'missing.jpg') });
    const [ana, bo] = await db.getSurgeons();
    expect(await buildSurgeonProfile(ana)).toEqual({
      name: 'Ana',
      primary_specialty_id: null,
      role: 'resident',
      photo_data: Buffer.from(PNG).toString('base64'),
      photo_file_name: 'ana.jpg',
    });
    expect(await buildSurgeonProfile(bo)).toEqual({ name: 'Bo', primary_specialty_id: null, role: 'surgeon' });
  });
});

describe('importTemplates', () => {
  it('recreates a backup in a fresh vault: specialties, procedures, surgeons, content, files with their annotations', async () => {
    await seedLibrary();
    const backup = roundTrip(await backupOfVault());
    await freshVault();

    const result = await importTemplates([backup]);
    expect(result).toEqual({ imported: 3, updated: 0, annotations: 3, errors: [], kept: 0 });

    const lib = await library();
    expect(lib.subspecialties.map((s) => [s.name, s.sort_order])).toEqual([
      ['Knee', 1],
      ['Hip', 2],
    ]);
    expect(lib.procedures.map((p) => [p.id, p.name, p.body_part])).toEqual(
      expect.arrayContaining([
        ['tka', 'Total Knee', 'knee'],
        ['acl', 'ACL Reconstruction', ''],
      ]),
    );
    expect(lib.surgeons.map((s) => [s.id, s.name])).toEqual([
      ['dr_ana', 'Ana'],
      ['dr_bo', 'Bo'],
    ]);
    expect(await db.getSharedContent('tka')).toMatchObject({ overview: 'Knee overview', evidence: [{ title: 'Trial' }] });
    expect(await db.getOverride('tka', 'dr_bo')).toMatchObject({ setup: 'Bo setup', postop: { PT: '2 weeks' } });
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => s.step_text)).toEqual(['Incise', 'Close']);
    expect((await db.getInstrumentsForProcedure('tka', 'dr_ana')).map((i) => [i.name, i.category])).toEqual([['Retractor', 'Soft tissue']]);
    expect((await db.getImplants('tka', 'dr_ana')).map((i) => [i.implant_name, i.size, i.detail])).toEqual([['Femoral', '5', 'cemented']]);

    // The files come back byte for byte under new names, the overlay pointing at the new plan picture.
    const media = await db.getMediaForProcedure('tka');
    expect(media.map((m) => [m.file_name, m.context, m.media_type])).toEqual([
      ['knee.png', 'xrays', 'image'],
      ['plan.png', 'xrays', 'image'],
      ['guide.pdf', 'implants', 'document'],
    ]);
    const [picture, plan, doc] = media;
    expect(picture.file_path).toMatch(/procedure_media\/imported_\d+_[0-9a-z]{4}\.png$/);
    expect(readFileSync(picture.file_path)).toEqual(Buffer.from(PNG));
    expect(readFileSync(doc.file_path)).toEqual(Buffer.from(PDF));
    expect(await db.getImageAnnotation(picture.id)).toEqual({ planMediaId: plan.id, layers: [{ kind: 'line' }] });
    expect((await db.getAnnotationsForMedia(doc.id)).map((a) => [a.type, a.page, JSON.parse(a.anchor), a.text])).toEqual([
      ['highlight', 2, { start: 1, end: 4 }, 'key'],
      ['note', null, {}, ''],
    ]);
  });

  it('a second import finds the procedures, replaces steps, links instruments once, adds no implant twice and skips present files', async () => {
    await seedLibrary();
    const backup = roundTrip(await backupOfVault());
    const again = await importTemplates([backup]);
    expect(again).toMatchObject({ imported: 0, updated: 3, annotations: 0, errors: [], mediaSkipped: 3 });
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => s.step_text)).toEqual(['Incise', 'Close']);
    expect(await db.getInstrumentsForProcedure('tka', 'dr_ana')).toHaveLength(1);
    expect(await db.getImplants('tka', 'dr_ana')).toHaveLength(1);
    expect((await db.getSurgeons()).map((s) => s.id)).toEqual(['dr_ana', 'dr_bo', 'dr_cy']);
  });

  it('turns a catalogue into empty procedures with their codes, and refuses files without procedures', async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    const catalog = {
      version: '1.1',
      type: 'procedure_names_only',
      subspecialties: [
        { subspecialty: ' knee ', procedures: ['Meniscus Repair', { name: 'Knee Fusion', cpt: ['27580'] }, { cpt: ['1'] }, ''] },
        { subspecialty: 'Foot & Ankle', procedures: ['Bunionectomy'] },
        { procedures: ['Mystery'] },
      ],
    };
    const single = { version: 1, type: 'procedure_template', procedure_id: 'tka', data: { steps: [] } };
    const result = await importTemplates([catalog, single, 'nonsense']);
    expect(result.errors).toEqual([NOT_A_TEMPLATE_FILE, NOT_A_TEMPLATE_FILE]);
    expect([result.imported, result.updated]).toEqual([4, 0]);

    const lib = await library();
    const byName = Object.fromEntries(lib.procedures.map((p) => [p.name, p]));
    expect(byName['Meniscus Repair']).toMatchObject({ id: 'meniscus_repair', subspecialty_id: 'knee', cpt_codes: '[]' });
    expect(byName['Knee Fusion']).toMatchObject({ id: 'knee_fusion', cpt_codes: '["27580"]' });
    const foot = lib.subspecialties.find((s) => s.name === 'Foot & Ankle')!;
    expect(foot.id).toMatch(/^sub_\d+_[0-9a-z]{3}$/);
    expect(foot.sort_order).toBe(2);
    expect(byName['Bunionectomy'].subspecialty_id).toBe(foot.id);
    // A group without a specialty name lands in a new specialty with the empty name.
    expect(lib.subspecialties.find((s) => s.id === byName['Mystery'].subspecialty_id)?.name).toBe('');
    expect(lib.surgeons).toEqual([]);
    expect(await db.getSharedContent('knee_fusion')).toBeNull();
  });

  it('imports a record whole or not at all: a failing one is named, leaves nothing of itself, and the next goes on', async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    const file = {
      procedures: [
        {
          name: 'Half Done',
          subspecialty_name: 'Hand',
          shared_content: { overview: 'written first' },
          surgeon_data: [
            { surgeon_name: 'Yan', steps: [{ step_text: 'Yan step' }], implants: [{ implant_name: 'Plate' }] },
            { surgeon_name: 'Zed', override: { pearls: { not: 'a list' } } },
          ],
          media: [{ export_key: 1, file_name: 'x.png', context: 'xrays', data: Buffer.from(PNG).toString('base64') }],
        },
        { subspecialty_id: 'knee', shared_content: {}, surgeon_data: [{ surgeon_name: 'Zed', override: { pearls: { not: 'a list' } } }] },
        { name: 'Fine', subspecialty_id: 'knee', shared_content: { overview: 'ok' }, surgeon_data: [{ surgeon_name: 'Yan', steps: ['Fine step'] }], media: [] },
      ],
    };
    const result = await importTemplates([file]);
    expect(result.errors).toHaveLength(2);
    expect(result.errors[0]).toMatch(/^"Half Done": /);
    expect(result.errors[1]).toMatch(/^"Unknown": /);
    expect([result.imported, result.updated]).toEqual([1, 0]);
    // Nothing of the failed records: no specialty, procedure, surgeon, steps or file; the good record is whole.
    expect((await db.getProcedures()).map((p) => p.id)).toEqual(['fine']);
    expect((await db.getSubspecialties()).map((s) => s.name)).toEqual(['Knee']);
    expect((await db.getSurgeons()).map((s) => [s.id, s.name])).toEqual([['dr_yan', 'Yan']]);
    expect((await db.getSteps('fine', 'dr_yan')).map((s) => s.step_text)).toEqual(['Fine step']);
    expect(await db.rawQuery('SELECT id FROM media')).toEqual([]);
    expect((await db.getSharedContent('fine'))?.overview).toBe('ok');
  });

  it('a file whose data does not decode is named in the record\'s problems; the rest of the record imports', async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    const file = {
      procedures: [
        {
          name: 'Knee',
          subspecialty_id: 'knee',
          shared_content: { overview: 'kept' },
          surgeon_data: [],
          media: [
            { export_key: 1, file_name: 'broken.png', context: 'xrays', data: '%%% not base64 %%%' },
            { export_key: 2, file_name: 'good.png', context: 'xrays', data: Buffer.from(PNG).toString('base64') },
          ],
        },
      ],
    };
    const result = await importTemplates([file]);
    expect(result.errors).toEqual(['"Knee": the file "broken.png" is damaged (its data is not valid Base64) and was left out.']);
    expect((await db.getMediaForProcedure('knee')).map((m) => m.file_name)).toEqual(['good.png']);
    expect((await db.getSharedContent('knee'))?.overview).toBe('kept');
  });
});

describe('importTemplates: merge modes and per-surgeon choices', () => {
  const incoming = (override: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
    procedures: [
      {
        id: 'tka',
        name: 'Total Knee',
        subspecialty_id: 'knee',
        shared_content: { overview: 'Their overview', indications: 'Their indications' },
        surgeon_data: [
          {
            surgeon_id: 'dr_ana',
            surgeon_name: 'Ana',
            override: { id: 9, procedure_id: 'tka', surgeon_id: 'dr_ana', ...override },
            steps: [{ step_text: 'Their step' }],
            instruments: [{ name: 'Mallet', category: 'Hardware' }],
            implants: [{ implant_name: 'Tibial' }],
            ...extra,
          },
        ],
        media: [],
      },
    ],
  });

  beforeEach(async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
    await db.upsertSharedContent('tka', { overview: 'My overview' });
    await db.upsertOverride('tka', 'dr_ana', { setup: 'A', glove_size: '7', postop: { PT: '2 weeks' }, tourniquet: 1 });
    await db.upsertSteps('tka', 'dr_ana', ['My step 1', 'My step 2']);
  });

  it('fill mode keeps every present value, fills the empty ones and counts what it kept', async () => {
    const result = await importTemplates([incoming({ setup: 'B', draping: 'Their draping', glove_size: '7' })], { mode: 'fill' });
    // Kept: setup, the overview and the two existing steps; an equal glove size changes nothing.
    expect(result).toMatchObject({ updated: 1, errors: [], kept: 4 });
    const row = await db.getOverride('tka', 'dr_ana');
    expect(row).toMatchObject({ setup: 'A', draping: 'Their draping', glove_size: '7', postop: { PT: '2 weeks' }, tourniquet: 1 });
    expect(await db.getSharedContent('tka')).toMatchObject({ overview: 'My overview', indications: 'Their indications' });
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => s.step_text)).toEqual(['My step 1', 'My step 2']);
    expect((await db.getInstrumentsForProcedure('tka', 'dr_ana')).map((i) => i.name)).toEqual(['Mallet']);
  });

  it('replace mode writes what the file carries and leaves what it leaves empty', async () => {
    const result = await importTemplates([incoming({ setup: 'B', draping: '', postop: {}, pearls: [] })]);
    expect(result.kept).toBe(0);
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'B', glove_size: '7', postop: { PT: '2 weeks' }, tourniquet: 1 });
    expect((await db.getSharedContent('tka'))?.overview).toBe('Their overview');
    expect((await db.getSteps('tka', 'dr_ana')).map((s) => s.step_text)).toEqual(['Their step']);
  });

  it("a colleague's one-procedure template leaves the receiver's evidence, video links and notes", async () => {
    await db.upsertSharedContent('tka', {
      overview: 'My overview',
      evidence: [{ title: 'My trial', authors: '', journal: '', year: '', url: '', level: '', notes: '' }],
      evidence_notes: 'My evidence notes',
      video_links: [{ id: 1, url: 'https://video.example/mine', title: 'Mine' }],
    });
    await db.upsertOverride('tka', 'dr_ana', { setup: 'A', general_notes: 'My own notes', glove_size: '7' });
    // As a colleague's export carries it: every column, most of them empty.
    const colleague = incoming({ setup: 'B', general_notes: '', glove_size: null, postop: '{}', pearls: '[]', custom_cpt: '[]' });
    colleague.procedures[0].shared_content = { overview: 'Their overview', indications: '', evidence: [], evidence_notes: '', video_links: [] } as never;
    await importTemplates([colleague]);
    expect(await db.getSharedContent('tka')).toMatchObject({
      overview: 'Their overview',
      evidence: [{ title: 'My trial' }],
      evidence_notes: 'My evidence notes',
      video_links: [{ title: 'Mine' }],
    });
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject({ setup: 'B', general_notes: 'My own notes', glove_size: '7' });
  });

  it.each([
    ['append', { setup: 'A\n\n———\n\nB', glove_size: '7 / 7.5', postop: { PT: '2 weeks / 6 weeks' }, tourniquet: 1 }],
    ['replace', { setup: 'B', glove_size: '7.5', postop: { PT: '6 weeks' }, tourniquet: 0 }],
    ['keep', { setup: 'A', glove_size: '7', postop: { PT: '2 weeks' }, tourniquet: 1 }],
  ] as const)('the choice "%s" for a surgeon, also in fill mode', async (action, expected) => {
    await importTemplates([incoming({ setup: 'B', glove_size: '7.5', postop: '{"PT":"6 weeks"}', tourniquet: 0 })], {
      mode: 'fill',
      surgeonChoices: { 'ana': { action } },
    });
    expect(await db.getOverride('tka', 'dr_ana')).toMatchObject(expected);
    // Steps, instruments and implants do not depend on the choice.
    expect((await db.getImplants('tka', 'dr_ana')).map((i) => i.implant_name)).toEqual(['Tibial']);
  });

  it('links the surgeon to the named specialties he lacks', async () => {
    await db.createSubspecialty({ id: 'hip', name: 'Hip', sortOrder: 2 });
    await importTemplates([incoming({}, { specialty_names: [' HIP ', 'Unknown'] })]);
    expect((await db.getSurgeons())[0].subspecialty_ids).toEqual(['hip']);
  });

  it('stores an embedded photo unless the choice keeps this vault\'s photo; fill mode keeps a present one', async () => {
    const photo = { surgeon_photo: Buffer.from(PNG).toString('base64'), surgeon_photo_name: 'me face.png' };
    await importTemplates([incoming({}, photo)], { surgeonChoices: { 'ana': { photo: 'theirs' } } });
    expect((await db.getSurgeons())[0].photo_path).toBeFalsy();

    await importTemplates([incoming({}, photo)]);
    const first = (await db.getSurgeons())[0].photo_path!;
    expect(first).toMatch(/surgeon_pictures\/surgeon_dr_ana_\d+_me_face\.png$/);
    expect(readFileSync(first)).toEqual(Buffer.from(PNG));

    await importTemplates([incoming({}, photo)], { mode: 'fill' });
    expect((await db.getSurgeons())[0].photo_path).toBe(first);
    await importTemplates([incoming({}, photo)], { mode: 'fill', surgeonChoices: { 'ana': { photo: 'mine' } } });
    expect((await db.getSurgeons())[0].photo_path).not.toBe(first);
  });
});

describe('importTemplates: files', () => {
  beforeEach(async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
  });

  it('a file follows the surgeon chosen for its surgeon: by name, by the caller\'s map, or shared when it names none imported', async () => {
    await db.createSurgeon({ id: 'dr_local_ana', name: 'Ana' });
    await db.createSurgeon({ id: 'dr_chosen', name: 'Someone Else' });
    const data = Buffer.from(PNG).toString('base64');
    const file = {
      procedures: [
        {
          name: 'Knee',
          subspecialty_id: 'knee',
          shared_content: {},
          surgeon_data: [
            { surgeon_id: 'dr_far_ana', surgeon_name: 'Ana', steps: ['a'] },
            { surgeon_id: 'dr_far_bo', surgeon_name: 'Bo', steps: ['b'] },
          ],
          media: [
            { export_key: 1, file_name: 'ana.png', context: 'xrays', surgeon_id: 'dr_far_ana', data },
            { export_key: 2, file_name: 'bo.png', context: 'xrays', surgeon_id: 'dr_far_bo', data },
            { export_key: 3, file_name: 'ghost.png', context: 'xrays', surgeon_id: 'dr_not_in_file', data },
          ],
        },
      ],
    };
    const result = await importTemplates([file], { surgeonIdMap: { dr_far_bo: 'dr_chosen' } });
    expect(result.errors).toEqual([]);
    expect((await db.getMediaForProcedure('knee')).map((m) => [m.file_name, m.surgeon_id])).toEqual([
      ['ana.png', 'dr_local_ana'],
      ['bo.png', 'dr_chosen'],
      ['ghost.png', null],
    ]);
    expect((await db.getSteps('knee', 'dr_chosen')).map((s) => s.step_text)).toEqual(['b']);
  });

  it('an overlay naming a plan picture that is not in the file gets no plan; a file without bytes is passed over', async () => {
    const file = {
      procedures: [
        {
          name: 'Knee',
          subspecialty_id: 'knee',
          shared_content: {},
          surgeon_data: [],
          media: [
            { export_key: 5, file_name: 'x', context: '', data: Buffer.from(PNG).toString('base64'), image_annotation: { planMediaId: 77, layers: [] } },
            { export_key: 6, file_name: 'empty.png', context: 'xrays', data: '' },
          ],
        },
      ],
    };
    const result = await importTemplates([file]);
    expect(result).toMatchObject({ errors: [], annotations: 1 });
    const media = await db.getMediaForProcedure('knee');
    expect(media.map((m) => [m.file_name, m.context])).toEqual([['x', 'procedure']]);
    expect(media[0].file_path).toMatch(/imported_\d+_[0-9a-z]{4}\.png$/);
    expect(existsSync(media[0].file_path)).toBe(true);
    expect(await db.getImageAnnotation(media[0].id)).toEqual({ planMediaId: null, layers: [] });
  });
});
