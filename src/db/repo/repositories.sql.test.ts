// The repository contract on real SQLite through selvane-bridge-host, and
// what only the vault does: envelopes on disk, cascades, transactions, scopes.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import * as db from '../index';
import { installMemoryStorage, repoMigrationLoader } from '../testing/vaultTesting';
import { catalogueContract, seedCatalogue } from './contract/catalogue.contract';
import { mediaContract } from './contract/media.contract';
import { preferencesContract } from './contract/preferences.contract';
import type { ContractTarget } from './contract/target';
import { sqlRepositories as r } from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let vaultNo = 0;

/** Opening a fresh vault warns about the trauma catalogue's rows (no trauma specialty yet) and logs the scope. */
async function quietly<T>(fn: () => Promise<T>): Promise<T> {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const info = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  try {
    return await fn();
  } finally {
    warn.mockRestore();
    info.mockRestore();
  }
}
/** A fresh personal vault per test: every new account gets a file of its own. */
async function freshVault(): Promise<string> {
  const account = `acct-${process.pid}-${++vaultNo}`;
  await quietly(() => db.initDB({ userId: account }));
  return account;
}

const PASSPHRASE = 'test-device-secret-0123456789abcdef';

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(() => db.setVaultPassphrase(PASSPHRASE));
afterEach(() => {
  vi.restoreAllMocks();
  db.setScopeReadOnly(false);
  db.setBlockedWriteHandler(null);
});

const target: ContractTarget = {
  name: 'SQL vault',
  repo: r,
  reset: async () => {
    await freshVault();
  },
  differs: () => false,
};

catalogueContract(target);
preferencesContract(target);
mediaContract(target);

const stored = (sql: string, values: db.SqlValue[] = []) => db.rawQuery<Record<string, unknown>>(sql, values);
const isEnvelope = (v: unknown) => typeof v === 'string' && v.startsWith('kzenc1:');

describe('stored forms', () => {
  beforeEach(async () => {
    await freshVault();
    await seedCatalogue(target);
  });

  it('keeps sensitive columns as envelopes on disk and hands out plain text', async () => {
    await r.upsertSharedContent('p_tka', {
      overview: 'ov',
      indications: 'in',
      contraindications: 'ci',
      anatomy: 'an',
      general_notes: 'gn',
      evidence_notes: 'en',
      evidence: [{ id: 1, title: 'T', authors: '', journal: '', year: '', url: '', level: '', notes: '' }],
      video_links: [{ id: 2, url: 'https://v', title: 'V' }],
    });
    await r.upsertOverride('p_tka', 's_a', {
      setup: 'se',
      draping: 'dr',
      general_notes: 'gn',
      operative_note: 'on',
      xray_preop_notes: 'x1',
      xray_intraop_notes: 'x2',
      xray_postop_notes: 'x3',
      positioning_extras: 'pe',
      imaging_notes: 'im',
      postop: { PT: 'POD1' },
      pearls: [{ type: 'pearl', text: 'p' }],
      custom_cpt: [{ code: '27447', name: 'TKA' }],
      glove_size: '7',
    });
    await r.upsertSteps('p_tka', 's_a', [{ step_text: 'cut', comment: 'gently' }]);
    await r.addImplant('p_tka', 's_a', { implant_name: 'stem', size: '11', detail: 'uncemented' });
    await r.createNoteSection({ id: 'ns', name: 'N' });
    await r.createNotePage({ id: 'np', sectionId: 'ns', title: 'P' });
    await r.updateNotePage('np', { content: { type: 'doc' }, attachments: [{ name: 'a.pdf' }] });

    const cases: Array<[string, string[], string[]]> = [
      ['procedure_shared', ['overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence_notes'], ['evidence', 'video_links']],
      ['procedure_overrides', [...db.OVERRIDE_ENC_FIELDS], ['custom_cpt']],
      ['procedure_steps', ['step_text', 'comment'], []],
      ['implants', ['implant_name', 'size', 'detail'], []],
      ['note_pages', ['content'], ['attachments']],
    ];
    for (const [table, sensitive, jsonLists] of cases) {
      const [row] = await stored(`SELECT * FROM ${table}`);
      for (const col of sensitive) expect(isEnvelope(row[col]), `${table}.${col}`).toBe(true);
      for (const col of jsonLists) {
        expect(isEnvelope(row[col]), `${table}.${col}`).toBe(false);
        expect(Array.isArray(JSON.parse(row[col] as string)), `${table}.${col}`).toBe(true);
      }
    }
    const [plainOverride] = await stored('SELECT glove_size FROM procedure_overrides');
    expect(plainOverride.glove_size).toBe('7');

    expect(await r.getSharedContent('p_tka')).toMatchObject({ overview: 'ov', evidence_notes: 'en', video_links: [{ id: 2 }] });
    expect(await r.getOverride('p_tka', 's_a')).toMatchObject({ setup: 'se', imaging_notes: 'im', postop: { PT: 'POD1' }, pearls: [{ text: 'p' }] });
    expect((await r.getSteps('p_tka', 's_a'))[0]).toMatchObject({ step_text: 'cut', comment: 'gently' });
    expect((await r.getImplants('p_tka', 's_a'))[0]).toMatchObject({ implant_name: 'stem', size: '11', detail: 'uncemented' });
    expect((await r.getNotePages('ns'))[0].content).toBe('{"type":"doc"}');
  });

  it('rejects a JSON column that does not parse, naming table and column, and leaves the text alone', async () => {
    await r.upsertSharedContent('p_tka', { overview: 'x' });
    await r.upsertOverride('p_tka', 's_a', { setup: 'x' });
    await r.createCustomSection({ id: 'cs_1', name: 'S' });
    await r.createCustomSection({ id: 'cs_2', name: 'V', sectionType: 'video' });
    const media = (await r.addMedia({ procedureId: 'p_tka', filePath: '/x.png', fileName: 'x.png' })) as number;
    await r.saveImageAnnotation(media, {});
    await r.createNoteSection({ id: 'ns', name: 'N' });
    await r.createNotePage({ id: 'np', sectionId: 'ns', title: 'P' });

    const cases: Array<[string, string, string, () => Promise<unknown>]> = [
      ['procedure_shared', 'evidence', "procedure_id = 'p_tka'", () => r.getSharedContent('p_tka')],
      ['procedure_shared', 'video_links', "procedure_id = 'p_tka'", () => r.getAllVideoLibrary()],
      ['procedure_overrides', 'custom_cpt', "surgeon_id = 's_a'", () => r.getOverride('p_tka', 's_a')],
      ['procedure_overrides', 'postop', "surgeon_id = 's_a'", () => r.getAllOverridesForSearch()],
      ['procedure_overrides', 'pearls', "surgeon_id = 's_a'", () => r.getAllOverridesForProcedure('p_tka')],
      ['custom_sections', 'evidence', "id = 'cs_1'", () => r.getCustomSectionContent('cs_1')],
      ['custom_sections', 'video_links', "id = 'cs_2'", () => r.getAllCustomSectionVideoLinks()],
    ];
    for (const [table, column, where, read] of cases) {
      const [before] = await stored(`SELECT ${column} AS v FROM ${table} WHERE ${where}`);
      await db.rawExecute(`UPDATE ${table} SET ${column} = ? WHERE ${where}`, ['[{"cut": ']);
      await expect(read(), `${table}.${column}`).rejects.toThrow(`The ${column} column of ${table}`);
      expect((await stored(`SELECT ${column} AS v FROM ${table} WHERE ${where}`))[0].v).toBe('[{"cut": ');
      await db.rawExecute(`UPDATE ${table} SET ${column} = ? WHERE ${where}`, [before.v as string]);
    }
  });

  it('reads damaged note attachments as none and a damaged overlay as null, and leaves the texts alone', async () => {
    const plan = (await r.addMedia({ procedureId: 'p_tka', filePath: '/plan.png', fileName: 'plan.png' })) as number;
    const xray = (await r.addMedia({ procedureId: 'p_tka', filePath: '/x.png', fileName: 'x.png' })) as number;
    await r.saveImageAnnotation(xray, { planMediaId: plan });
    await r.createNoteSection({ id: 'ns', name: 'N' });
    await r.createNotePage({ id: 'np', sectionId: 'ns', title: 'P' });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const damaged = ['[{"cut": ', '{oops', 'att_1700000000000', '"a text"', '42', 'null'];
    for (const text of damaged) {
      await db.rawExecute("UPDATE note_pages SET attachments = ? WHERE id = 'np'", [text]);
      await db.rawExecute('UPDATE image_annotations SET layer_data = ? WHERE media_id = ?', [text, xray]);
      expect(await r.getNotePageAttachments('np'), text).toEqual([]);
      expect(await r.getImageAnnotation(xray), text).toBeNull();
      expect(await r.getPlanImageIds('p_tka'), text).toEqual([]);
      expect((await stored("SELECT attachments AS v FROM note_pages WHERE id = 'np'"))[0].v).toBe(text);
      expect((await stored('SELECT layer_data AS v FROM image_annotations WHERE media_id = ?', [xray]))[0].v).toBe(text);
    }
    // Shapes that are wrong but parse: an object for the list, a list for the overlay.
    await db.rawExecute("UPDATE note_pages SET attachments = '{\"id\": \"att_1\"}' WHERE id = 'np'");
    await db.rawExecute("UPDATE image_annotations SET layer_data = '[1, 2]' WHERE media_id = ?", [xray]);
    expect(await r.getNotePageAttachments('np')).toEqual([]);
    expect(await r.getImageAnnotation(xray)).toBeNull();
    expect(warn.mock.calls.map((c) => String(c[0])).join('\n')).toMatch(/note page np/);
    // Sound texts still read as stored.
    await r.updateNotePage('np', { attachments: [{ id: 'att_1700000000000', fileName: 'a.pdf' }] });
    await r.saveImageAnnotation(xray, { planMediaId: plan });
    expect(await r.getNotePageAttachments('np')).toEqual([{ id: 'att_1700000000000', fileName: 'a.pdf' }]);
    expect(await r.getImageAnnotation(xray)).toEqual({ planMediaId: plan });
    expect(await r.getPlanImageIds('p_tka')).toEqual([plan]);
  });

  it('leaves a missing required value to the engine, whose NOT NULL text names the column, and stores nothing', async () => {
    await r.createCustomSection({ id: 'cs_1', name: 'S' });
    await r.saveCustomSectionContent('cs_1', { evidence: [], notes: 'kept' });
    await r.setSetting('oe_email', 'kept@example.org');
    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ['implants.implant_name', () => r.addImplant('p_tka', 's_a', { size: '5' } as never), 'SELECT COUNT(*) AS n FROM implants'],
      ['media.file_path', () => r.addMedia({ procedureId: 'p_tka', fileName: 'x.png' } as never), 'SELECT COUNT(*) AS n FROM media'],
      ['media.file_name', () => r.addMedia({ procedureId: 'p_tka', filePath: '/x.png' } as never), 'SELECT COUNT(*) AS n FROM media'],
      ['custom_sections.notes', () => r.saveCustomSectionContent('cs_1', { evidence: [] } as never), "SELECT notes AS n FROM custom_sections"],
      ['custom_sections.evidence', () => r.saveCustomSectionContent('cs_1', { notes: 'x' } as never), "SELECT notes AS n FROM custom_sections"],
      ['settings.value', () => r.setSetting('oe_email', null as never), "SELECT value AS n FROM settings WHERE key = 'oe_email'"],
      ['subspecialties.name', () => r.createSubspecialty({ id: 'sub_x', name: null as never, sortOrder: 1 }), 'SELECT COUNT(*) AS n FROM subspecialties'],
      ['subspecialties.name', () => r.renameSubspecialty('knee', undefined as never), "SELECT name AS n FROM subspecialties WHERE id = 'knee'"],
      ['procedures.name', () => r.createProcedure({ id: 'p_x', subspecialtyId: 'knee', name: null as never }), 'SELECT COUNT(*) AS n FROM procedures'],
      ['procedures.name', () => r.renameProcedure('p_tka', null as never), "SELECT name AS n FROM procedures WHERE id = 'p_tka'"],
      ['surgeons.name', () => r.createSurgeon({ id: 's_x', name: null as never }), 'SELECT COUNT(*) AS n FROM surgeons'],
      ['surgeons.name', () => r.updateSurgeon('s_a', { name: null as never }), "SELECT name AS n FROM surgeons WHERE id = 's_a'"],
      ['custom_sections.name', () => r.createCustomSection({ id: 'cs_x', name: null as never }), 'SELECT COUNT(*) AS n FROM custom_sections'],
      ['custom_sections.name', () => r.renameCustomSection('cs_1', null as never), "SELECT name AS n FROM custom_sections WHERE id = 'cs_1'"],
      ['instruments.name', () => r.addInstrumentToProcedure('p_tka', 's_a', null as never), 'SELECT COUNT(*) AS n FROM instruments'],
    ];
    for (const [column, write, probe] of cases) {
      const before = await stored(probe);
      await expect(write(), column).rejects.toThrow(`NOT NULL constraint failed: ${column}`);
      expect(await stored(probe), column).toEqual(before);
    }
    const [implant] = await stored('SELECT id FROM implants LIMIT 1');
    expect(implant).toBeUndefined();
    await r.addImplant('p_tka', 's_a', { implant_name: 'stem' });
    const [{ id }] = await stored('SELECT id FROM implants');
    await expect(r.updateImplant(id as number, { implant_name: null } as never)).rejects.toThrow(
      'NOT NULL constraint failed: implants.implant_name',
    );
    expect((await r.getImplants('p_tka', 's_a'))[0].implant_name).toBe('stem');
  });

  it('refuses a name that is not a text, with a sentence, and stores nothing', async () => {
    const cases: Array<[string, () => Promise<unknown>]> = [
      ['The specialty name must be a text.', () => r.createSubspecialty({ id: 'sub_n', name: 5 as never, sortOrder: 1 })],
      ['The procedure name must be a text.', () => r.renameProcedure('p_tka', { name: 'x' } as never)],
      ['The surgeon name must be a text.', () => r.updateSurgeon('s_a', { name: ['x'] as never })],
      ['The instrument name must be a text.', () => r.addInstrumentToProcedure('p_tka', 's_a', 7 as never)],
    ];
    for (const [message, write] of cases) await expect(write()).rejects.toThrow(message);
    expect((await r.getSubspecialties()).map((s) => s.id).sort()).toEqual(['hip', 'knee']);
    expect((await r.getProcedures()).find((p) => p.id === 'p_tka')?.name).toBe('Total Knee');
    expect((await r.getSurgeons()).find((s) => s.id === 's_a')?.name).toBe('Dr. Arden');
    expect(await stored('SELECT * FROM instruments')).toEqual([]);
  });

  it('reads NULL and empty list columns as empty lists', async () => {
    await r.upsertSharedContent('p_tka', { overview: 'x' });
    await db.rawExecute("UPDATE procedure_shared SET evidence = NULL, video_links = ''");
    expect(await r.getSharedContent('p_tka')).toMatchObject({ evidence: [], video_links: [] });
  });
});

describe('multi-statement writes', () => {
  beforeEach(async () => {
    await freshVault();
    await seedCatalogue(target);
    await r.upsertSteps('p_tka', 's_a', ['Keep 1', 'Keep 2', 'Keep 3']);
  });
  const kept = async () => (await r.getSteps('p_tka', 's_a')).map((s) => s.step_text);

  it('a steps save that fails in its second batch keeps the old steps', async () => {
    await db.rawExecute(
      `CREATE TRIGGER refuse_step_95 BEFORE INSERT ON procedure_steps WHEN NEW.step_number = 95
       BEGIN SELECT RAISE(ABORT, 'step 95 refused'); END`,
    );
    const many = Array.from({ length: 120 }, (_, i) => `New ${i + 1}`);
    await expect(r.upsertSteps('p_tka', 's_a', many)).rejects.toThrow('step 95 refused');
    expect(await kept()).toEqual(['Keep 1', 'Keep 2', 'Keep 3']);
    // The vault is usable afterwards: the transaction was rolled back, not left open.
    await r.upsertSteps('p_tka', 's_a', many.slice(0, 90));
    expect(await kept()).toHaveLength(90);
  });

  it('a steps save refused before writing keeps the old steps', async () => {
    await expect(r.upsertSteps('p_tka', 's_a', ['fine', db.LOCKED_PLACEHOLDER])).rejects.toThrow('Refusing to encrypt');
    expect(await kept()).toEqual(['Keep 1', 'Keep 2', 'Keep 3']);
    const blocked = vi.fn();
    db.setBlockedWriteHandler(blocked);
    db.setScopeReadOnly(true);
    await expect(r.upsertSteps('p_tka', 's_a', ['x'])).rejects.toThrow(db.READ_ONLY_MESSAGE);
    await expect(r.deleteSurgeon('s_a')).rejects.toThrow(db.READ_ONLY_MESSAGE);
    await expect(r.deleteSubspecialty('knee')).rejects.toThrow(db.READ_ONLY_MESSAGE);
    expect(blocked).toHaveBeenCalledTimes(3);
    db.setScopeReadOnly(false);
    expect(await kept()).toEqual(['Keep 1', 'Keep 2', 'Keep 3']);
    expect((await r.getSurgeons()).map((s) => s.id)).toContain('s_a');
  });

  it('deleting a procedure removes its dependants through the cascades and its OR runs first', async () => {
    await r.upsertSharedContent('p_tka', { overview: 'o' });
    await r.upsertOverride('p_tka', 's_a', { setup: 's' });
    await r.addInstrumentToProcedure('p_tka', 's_a', 'Saw');
    await r.addInstrumentToProcedure('p_tha', 's_a', 'Saw');
    await r.addImplant('p_tka', 's_a', { implant_name: 'i' });
    const media = (await r.addMedia({ procedureId: 'p_tka', filePath: '/m.pdf', fileName: 'm.pdf' })) as number;
    await r.addAnnotation({ mediaId: media, type: 'note' });
    await r.startSession('p_tka', 's_a');
    await r.deleteProcedure('p_tka');
    const counts = async (table: string) => Number((await stored(`SELECT COUNT(*) AS n FROM ${table} WHERE procedure_id = 'p_tka'`))[0].n);
    for (const table of ['procedure_shared', 'procedure_overrides', 'procedure_steps', 'procedure_instruments', 'implants', 'media', 'or_sessions']) {
      expect(await counts(table), table).toBe(0);
    }
    // Annotations have no foreign key; the instrument library row serves another cart.
    expect(await r.getAnnotationsForMedia(media)).toHaveLength(1);
    expect(await r.getInstrumentsForProcedure('p_tha', 's_a')).toHaveLength(1);
    expect((await r.getProcedures()).map((p) => p.id)).toEqual(['p_tha', 'p_uka']);
  });

  it('deleting a specialty removes the content of its procedures, also in vaults that keep a history log', async () => {
    await db.rawExecute('CREATE TABLE history_log (id INTEGER PRIMARY KEY, procedure_id TEXT REFERENCES procedures(id))');
    await db.rawExecute("INSERT INTO history_log (procedure_id) VALUES ('p_tka')");
    await r.upsertOverride('p_uka', 's_b', { setup: 's' });
    await r.addMedia({ procedureId: 'p_uka', filePath: '/m.png', fileName: 'm.png' });
    await r.deleteSubspecialty('knee');
    expect(await stored('SELECT * FROM history_log')).toEqual([]);
    expect(await stored('SELECT * FROM procedure_overrides')).toEqual([]);
    expect(await stored('SELECT * FROM media')).toEqual([]);
    expect(await stored('SELECT * FROM procedure_steps')).toEqual([]);
  });
});

describe('scopes: settings, OR sessions and surgeon deletion', () => {
  it('keeps settings and OR runs in the personal vault, and a program\u2019s surgeon deletion leaves them alone', async () => {
    const account = await freshVault();
    await seedCatalogue(target);
    const personalRun = (await r.startSession('p_tka', 's_a')) as number;

    await quietly(() => db.initDB({ kind: 'workspace', workspaceId: `prog-${vaultNo}`, userId: account }));
    await seedCatalogue(target);
    await r.setSetting('workspace_sharing_consent_at', '2024-01-01T00:00:00Z');
    const programRun = (await r.startSession('p_tka', 's_a')) as number;
    await r.upsertSteps('p_tka', 's_a', ['program step']);
    await r.deleteSurgeon('s_a');
    expect((await r.getSurgeons()).map((s) => s.id)).toEqual(['s_b']);
    expect(await r.getOrSessionById(personalRun)).not.toBeNull();
    expect(await r.getOrSessionById(programRun)).toMatchObject({ procedure_id: 'p_tka', surgeon_id: 's_a' });

    await quietly(() => db.initDB({ userId: account }));
    expect(await r.getSetting('workspace_sharing_consent_at')).toBe('2024-01-01T00:00:00Z');
    expect((await r.getAllOrSessions()).map((s) => s.id).sort()).toEqual([personalRun, programRun].sort());
    // In the personal scope the surgeon is the personal vault's own: their runs go with them.
    await r.deleteSurgeon('s_a');
    expect(await r.getAllOrSessions()).toEqual([]);
  });

  it('stores secret settings only as envelopes and refuses them while the vault is locked', async () => {
    await freshVault();
    await r.setSetting('anthropic_api_key', 'sk-secret');
    const [row] = await stored("SELECT value FROM settings WHERE key = 'anthropic_api_key'");
    expect(isEnvelope(row.value)).toBe(true);
    expect(await r.getSetting('anthropic_api_key')).toBe('sk-secret');
    db.setVaultPassphrase(null);
    expect(await r.getSetting('anthropic_api_key')).toBeNull();
    await expect(r.setSetting('anthropic_api_key', 'sk-other')).rejects.toThrow(db.SECRET_SETTING_LOCKED_MESSAGE);
    await r.setSetting('oe_email', 'me@example.org');
    expect(await r.getSetting('oe_email')).toBe('me@example.org');
    db.setVaultPassphrase(PASSPHRASE);
    expect(await r.getSetting('anthropic_api_key')).toBe('sk-secret');
  });
});

describe('column lists and bound values', () => {
  beforeEach(async () => {
    await freshVault();
    await seedCatalogue(target);
  });

  it('never takes a column name from the caller', async () => {
    const hostile = { 'name = name; DROP TABLE surgeons; --': 'x', name: 'Dr. Safe' } as never;
    await r.updateSurgeon('s_a', hostile);
    const media = (await r.addMedia({ procedureId: 'p_tka', filePath: '/x.png', fileName: 'x.png' })) as number;
    await r.updateMediaMeta(media, { 'caption = 1, file_path': '/evil' } as never);
    await r.updateImplant(1, { 'implant_name) VALUES': 'x' } as never);
    expect((await r.getSurgeons()).find((s) => s.id === 's_a')?.name).toBe('Dr. Safe');
    expect((await r.getMediaById(media))?.file_path).toBe('/x.png');
  });

  it('binds every id of a deletion list', async () => {
    const quoted = "p'); DELETE FROM procedures; --";
    await r.createProcedure({ id: quoted, subspecialtyId: 'knee', name: 'Quoted id' });
    await r.upsertSteps(quoted, 's_a', ['x']);
    await r.deleteSubspecialty('knee');
    expect((await r.getProcedures()).map((p) => p.id)).toEqual(['p_tha']);
  });
});

describe('choosing the vault per call', () => {
  it('serves the SQL vault inside the shell and the browser-mode sample library outside it', async () => {
    await freshVault();
    await seedCatalogue(target);
    expect((await db.getProcedures()).map((p) => p.id).sort()).toEqual(['p_tha', 'p_tka', 'p_uka']);
    const w = (globalThis as { window: { ipcBridge?: unknown; ipcBridgeAlias?: unknown } }).window;
    const saved = [w.ipcBridge, w.ipcBridgeAlias];
    delete w.ipcBridge;
    delete w.ipcBridgeAlias;
    try {
      db.resetInMemoryVault();
      expect(await db.getProcedures()).toHaveLength(145);
      await db.upsertSteps('tka', 'dr_kestrin', ['browser only']);
      expect((await db.getSteps('tka', 'dr_kestrin')).map((s) => s.step_text)).toEqual(['browser only']);
    } finally {
      [w.ipcBridge, w.ipcBridgeAlias] = saved;
    }
    expect(await db.getSteps('tka', 'dr_kestrin')).toEqual([]);
    expect(await db.getProcedures()).toHaveLength(3);
  });
});
