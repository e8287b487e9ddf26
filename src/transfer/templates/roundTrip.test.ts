// A library exported as "Export All" and imported again comes back whole, on
// a real vault (selvane-bridge-host): into an empty vault and into the vault
// it came from, compared field by field over every field a user enters.
// Surgeons are compared by name, files by their bytes, an overlay's plan by
// the plan picture's file name.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { buildProcedureTemplate, importTemplates, surgeonNameMap, type TemplateBackupFile, type TemplateRecord } from './index';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let serial = 0;
const dataDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app');

function localFile(name: string, bytes: Uint8Array | string): string {
  const folder = join(dataDir(), 'selvane_media', `seed_${++serial}`);
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  writeFileSync(path, bytes);
  return path;
}

async function freshVault(): Promise<void> {
  await db.initDB({ kind: 'personal', userId: `acct-roundtrip-${++serial}` });
  db.setVaultPassphrase('device-secret');
}

async function exportAll(): Promise<TemplateBackupFile> {
  const [procedures, subspecialties, surgeons] = await Promise.all([db.getProcedures(), db.getSubspecialties(), db.getSurgeons()]);
  const records: TemplateRecord[] = [];
  for (const p of procedures) records.push(await buildProcedureTemplate(p, subspecialties, surgeonNameMap(surgeons)));
  // As the file comes back from disk.
  return JSON.parse(JSON.stringify({ version: '1.0', app: 'Selvane', exported_at: new Date().toISOString(), procedures: records })) as TemplateBackupFile;
}

const OVERRIDE_JSON_FIELDS = ['postop', 'pearls', 'custom_cpt'] as const;
const SHARED_FIELDS = ['overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence', 'evidence_notes', 'video_links'] as const;

/**
 * Every field a user enters in the open vault, keyed by names rather than
 * ids: specialties, surgeons, procedures with their codes and shared content,
 * each surgeon's preferences, steps, case cart and implants, and the files
 * with their bytes, captions, overlays and document marks.
 */
async function userFields() {
  const [procedures, subspecialties, surgeons] = await Promise.all([db.getProcedures(), db.getSubspecialties(), db.getSurgeons()]);
  const surgeonName = (id: string | null | undefined) => (id ? (surgeons.find((s) => s.id === id)?.name ?? `unknown:${id}`) : null);
  const out: Record<string, unknown> = {
    specialties: subspecialties.map((s) => s.name).sort(),
    surgeons: surgeons.map((s) => s.name).sort(),
  };
  for (const p of procedures) {
    const shared = (await db.getSharedContent(p.id)) as unknown as Record<string, unknown> | null;
    const bySurgeon: Record<string, unknown> = {};
    for (const s of surgeons) {
      const row = (await db.getOverride(p.id, s.id)) as unknown as Record<string, unknown> | null;
      const steps = await db.getSteps(p.id, s.id);
      const instruments = await db.getInstrumentsForProcedure(p.id, s.id);
      const implants = await db.getImplants(p.id, s.id);
      if (!row && steps.length + instruments.length + implants.length === 0) continue;
      bySurgeon[s.name] = {
        override: row
          ? Object.fromEntries([...db.OVERRIDE_TEXT_FIELDS, ...db.OVERRIDE_FLAG_FIELDS, ...OVERRIDE_JSON_FIELDS].map((f) => [f, row[f] ?? null]))
          : null,
        steps: steps.map((x) => [x.step_number, x.step_text, x.is_critical, x.comment, x.is_highlighted]),
        instruments: instruments.map((i) => [i.name, i.category]).sort(),
        implants: implants.map((i) => [i.implant_name, i.size, i.detail]),
      };
    }
    const media = await db.getMediaForProcedure(p.id);
    const files = [];
    for (const m of media) {
      const overlay = await db.getImageAnnotation(m.id);
      const plan = overlay && typeof overlay.planMediaId === 'number' ? media.find((x) => x.id === overlay.planMediaId)?.file_name : null;
      files.push({
        file_name: m.file_name,
        context: m.context,
        media_type: m.media_type,
        surgeon: surgeonName(m.surgeon_id),
        caption: m.caption || null,
        sort_order: m.sort_order ?? 0,
        bytes: readFileSync(m.file_path).toString('base64'),
        overlay: overlay ? { ...overlay, planMediaId: plan ?? null } : null,
        marks: (await db.getAnnotationsForMedia(m.id)).map((a) => [a.type, a.page, JSON.parse(a.anchor || '{}'), a.color, a.text]),
      });
    }
    files.sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
    out[`procedure ${p.name}`] = {
      specialty: subspecialties.find((s) => s.id === p.subspecialty_id)?.name ?? null,
      body_part: p.body_part ?? '',
      cpt_codes: JSON.parse(p.cpt_codes || '[]') as unknown,
      shared: shared ? Object.fromEntries(SHARED_FIELDS.map((f) => [f, shared[f] ?? null])) : null,
      surgeons: bySurgeon,
      files,
    };
  }
  return out;
}

const PNG_A = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 1, 1]);
const PNG_B = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 2, 2, 2, 2]);
const PDF = new TextEncoder().encode('%PDF-1.4 marks');

async function knee() {
  await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
}

/** The libraries of the table: each one a way a surgeon's work has been seen to get lost. */
const LIBRARIES: [string, () => Promise<void>][] = [
  [
    'a renamed surgeon with a private picture, its plan overlay and caption',
    async () => {
      await knee();
      await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee', cptCodes: ['27447', '27486'] });
      await db.updateProcedureBodyPart('tka', 'knee');
      await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
      await db.updateSurgeon('dr_ana', { name: 'Ana María López' });
      await db.upsertSharedContent('tka', {
        overview: 'Overview',
        evidence: [{ title: 'Trial', authors: 'A', journal: 'J', year: '2020', url: '', level: 'I', notes: '' }],
        evidence_notes: 'Read the trial',
        video_links: [{ id: 1, url: 'https://video.example/1', title: 'Approach' }],
      });
      await db.upsertOverride('tka', 'dr_ana', {
        setup: 'Supine',
        glove_size: '7',
        tourniquet: 1,
        postop: { PT: '2 weeks' },
        pearls: [{ type: 'pearl', text: 'Go slow' }],
        custom_cpt: [{ code: '99999', name: 'Mine' }],
      });
      await db.upsertSteps('tka', 'dr_ana', ['Incise', { step_text: 'Close', is_critical: 1, comment: 'layers', is_highlighted: 1 }]);
      await db.addInstrumentToProcedure('tka', 'dr_ana', 'Retractor', 'Soft tissue');
      await db.addImplant('tka', 'dr_ana', { implant_name: 'Screw', size: '4.5', detail: '' });
      await db.addImplant('tka', 'dr_ana', { implant_name: 'Screw', size: '4.5', detail: '' });
      const picture = (await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: localFile('knee.png', PNG_A), fileName: 'knee.png', context: 'xrays' }))!;
      const plan = (await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_ana', filePath: localFile('plan.png', PNG_B), fileName: 'plan.png', context: 'xrays' }))!;
      await db.saveImageAnnotation(picture, { planMediaId: plan, layers: [{ kind: 'line' }] });
      await db.updateMediaMeta(picture, { caption: 'Pre-op AP view' });
    },
  ],
  [
    'a surgeon from a profiles import, with document marks',
    async () => {
      await knee();
      await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL' });
      await db.createSurgeon({ id: 'surgeon_1765000000000_ab3cd', name: 'Bo' });
      await db.upsertSteps('acl', 'surgeon_1765000000000_ab3cd', ['Harvest']);
      const doc = (await db.addMedia({ procedureId: 'acl', surgeonId: 'surgeon_1765000000000_ab3cd', filePath: localFile('guide.pdf', PDF), fileName: 'guide.pdf', context: 'implants' }))!;
      await db.addAnnotation({ mediaId: doc, type: 'highlight', page: 2, anchor: { start: 1, end: 4 }, color: '#00ff00', text: 'key' });
      await db.addAnnotation({ mediaId: doc, type: 'note', page: 1, anchor: { x: 3 }, text: 'check' });
    },
  ],
  [
    'two surgeons each with a file named image.png',
    async () => {
      await knee();
      await db.createProcedure({ id: 'hto', subspecialtyId: 'knee', name: 'Osteotomy' });
      await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
      await db.createSurgeon({ id: 'dr_bo', name: 'Bo' });
      await db.upsertSteps('hto', 'dr_ana', ['Cut']);
      await db.upsertSteps('hto', 'dr_bo', ['Wedge']);
      await db.addMedia({ procedureId: 'hto', surgeonId: 'dr_ana', filePath: localFile('image.png', PNG_A), fileName: 'image.png', context: 'xrays' });
      await db.addMedia({ procedureId: 'hto', surgeonId: 'dr_bo', filePath: localFile('image.png', PNG_B), fileName: 'image.png', context: 'xrays' });
      await db.addMedia({ procedureId: 'hto', filePath: localFile('image.png', PDF), fileName: 'image.png', context: 'procedure' });
    },
  ],
  [
    'names that make one id or none: "ACL (Reconstruction)" / "ACL: Reconstruction", "J. Smith" / "J Smith", Cyrillic and Chinese',
    async () => {
      await knee();
      await db.createProcedure({ id: 'acl_reconstruction', subspecialtyId: 'knee', name: 'ACL (Reconstruction)' });
      await db.createProcedure({ id: 'proc_1765000000001_k2m4p', subspecialtyId: 'knee', name: 'ACL: Reconstruction' });
      await db.createProcedure({ id: 'proc_1765000000002_x9y8z', subspecialtyId: 'knee', name: 'Артроскопия' });
      await db.createSurgeon({ id: 'dr_j_smith', name: 'J. Smith' });
      await db.createSurgeon({ id: 'dr_1765000000003_q1w2e', name: 'J Smith' });
      await db.createSurgeon({ id: 'dr_1765000000004_r5t6y', name: '张医生' });
      await db.upsertSteps('acl_reconstruction', 'dr_j_smith', ['Dot']);
      await db.upsertSteps('proc_1765000000001_k2m4p', 'dr_1765000000003_q1w2e', ['No dot']);
      await db.upsertOverride('proc_1765000000002_x9y8z', 'dr_1765000000004_r5t6y', { setup: 'Положение лёжа', music: '古典' });
      await db.addMedia({
        procedureId: 'proc_1765000000002_x9y8z',
        surgeonId: 'dr_1765000000004_r5t6y',
        filePath: localFile('снимок.png', PNG_A),
        fileName: 'снимок.png',
        context: 'xrays',
      });
    },
  ],
];

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  await freshVault();
});
afterEach(() => vi.restoreAllMocks());

describe('Export All and import: the library comes back whole', () => {
  it.each(LIBRARIES)('%s', async (_, seed) => {
    await seed();
    const original = await userFields();
    const file = await exportAll();

    // Into the vault it came from: nothing is added twice, nothing is lost.
    const again = await importTemplates([file]);
    expect(again.errors).toEqual([]);
    expect(await userFields()).toEqual(original);

    // Into an empty vault: every field comes back.
    await freshVault();
    const fresh = await importTemplates([file]);
    expect(fresh.errors).toEqual([]);
    expect(await userFields()).toEqual(original);

    // And once more into that vault: the import is idempotent.
    expect((await importTemplates([file])).errors).toEqual([]);
    expect(await userFields()).toEqual(original);
  });
});
