// The migration runner and repair guards on real SQLite (selvane-bridge-host).
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import schemaFixture from './fixtures/vault-schema.json';
import { openVault, withTransaction, type SqlHandle } from './handle';
import { allMigrations, fetchMigration, prepareDatabase, splitStatements } from './migrate';
import { dumpSchema, normaliseFixture, repoMigrationLoader, type TableShape } from './testing/vaultTesting';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });

let serial = 0;
/** A new vault file of its own per test. */
async function freshVault(): Promise<SqlHandle> {
  const h = await openVault(`sqlite:migrate_${++serial}.db`);
  // _vault_meta is made by the owner rule at open time, not by a migration.
  await h.execute('CREATE TABLE IF NOT EXISTS _vault_meta (key TEXT PRIMARY KEY, value TEXT)');
  return h;
}

const expected = normaliseFixture(schemaFixture.tables as Record<string, TableShape>);

afterEach(() => vi.restoreAllMocks());

describe('splitStatements', () => {
  it.each([
    ['two statements, no empty third', 'CREATE TABLE a (x);\nCREATE TABLE b (y);\n', ['CREATE TABLE a (x)', 'CREATE TABLE b (y)']],
    ['a last statement without ";"', 'SELECT 1;\n  SELECT 2  ', ['SELECT 1', 'SELECT 2']],
    [
      'a quoted ";", "--" and escaped quote stay one literal',
      "INSERT INTO t VALUES ('it''s; -- not a comment');SELECT 2;",
      ["INSERT INTO t VALUES ('it''s; -- not a comment')", 'SELECT 2'],
    ],
    ['"--" comments become line ends', '-- head\nSELECT 1; -- trailing\n-- only comment', ['SELECT 1']],
    ['a comment inside a statement', 'SELECT a, -- first\n b FROM t;', ['SELECT a, \n b FROM t']],
    ['"" quotes are plain characters', 'SELECT "x;y"', ['SELECT "x', 'y"']],
    ['empty statements dropped', ';;\n ; SELECT 1;;', ['SELECT 1']],
    ['a quote right at the end of a string', "SELECT '''';", ["SELECT ''''"]],
  ])('%s', (_label, text, statements) => {
    expect(splitStatements(text)).toEqual(statements);
  });
});

describe("the page's migration loader", () => {
  it('reads each file once per page, and a file whose read failed again', async () => {
    const answers = [new Response('boom', { status: 503 }), new Response('SELECT 1;'), new Response('SELECT 2;')];
    const fetched = vi.fn(async (url: string) => {
      void url;
      return answers.shift()!;
    });
    vi.stubGlobal('fetch', fetched);
    try {
      await expect(fetchMigration('950_cached.sql')).rejects.toThrow('The vault update 950_cached.sql could not be loaded (HTTP 503).');
      expect(await fetchMigration('950_cached.sql')).toBe('SELECT 1;');
      expect(await fetchMigration('950_cached.sql')).toBe('SELECT 1;');
      expect(await fetchMigration('951_other.sql')).toBe('SELECT 2;');
      expect(fetched.mock.calls.map(([url]) => url)).toEqual(['/migrations/950_cached.sql', '/migrations/950_cached.sql', '/migrations/951_other.sql']);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('a fresh vault', () => {
  it('has exactly the final schema and records every listed migration, never 002 or 033', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    const loader = repoMigrationLoader();
    await prepareDatabase(h, { loader });

    expect(await dumpSchema(h)).toEqual(expected);
    const names = (await h.select<{ name: string }>('SELECT name FROM _migrations ORDER BY name')).map((r) => r.name);
    expect(names).toEqual([...allMigrations].sort());
    expect(names).toHaveLength(38);
    expect(names.some((n) => n.startsWith('002') || n.startsWith('033'))).toBe(false);
    expect(loader.fetched).toEqual([...allMigrations]);
    // Only the 60 catalogue inserts of 013 fail here (no trauma specialty).
    const failing = warn.mock.calls.filter((c) => String(c[0]).startsWith('[migration]'));
    expect(failing).toHaveLength(60);
    expect(new Set(failing.map((c) => c[0]))).toEqual(
      new Set(['[migration] 013_trauma_body_parts.sql statement failed (may be harmless):']),
    );
    // 013 adds the column only; 007 and 014 change nothing.
    expect(await h.select('SELECT COUNT(*) AS n FROM procedures')).toEqual([{ n: 0 }]);
  });

  it('re-opening fetches no file and changes nothing', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    await prepareDatabase(h, { loader: repoMigrationLoader() });
    const snapshot = async () => ({
      schema: await h.select("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"),
      migrations: await h.select('SELECT name, applied_at FROM _migrations ORDER BY name'),
      outbox: await h.select('SELECT COUNT(*) AS n FROM sync_outbox'),
    });
    const before = await snapshot();
    const again = repoMigrationLoader();
    await prepareDatabase(h, { loader: again });
    expect(again.fetched).toEqual([]);
    const after = await snapshot();
    expect(after).toEqual(before);
  });
});

describe('the runner', () => {
  it('warns a failing statement with the file name, runs the later ones and records the file', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    const files: Record<string, string> = {
      '900_mixed.sql': '-- test file\nCREATE TABLE one (x);\nINSERT INTO missing VALUES (1);\nCREATE TABLE two (y);',
      '901_block.sql':
        'INSERT INTO one VALUES (1);\nBEGIN;\nINSERT INTO one VALUES (2);\nINSERT INTO missing VALUES (3);\nCOMMIT;\nINSERT INTO one VALUES (4);',
    };
    await prepareDatabase(h, { loader: async (n) => files[n], migrations: Object.keys(files) });

    expect(warn).toHaveBeenCalledWith('[migration] 900_mixed.sql statement failed (may be harmless):', expect.stringContaining('missing'));
    expect(warn).toHaveBeenCalledWith('[migration] 901_block.sql statement failed (may be harmless):', expect.stringContaining('missing'));
    expect(await h.select("SELECT name FROM sqlite_master WHERE name IN ('one', 'two') ORDER BY name")).toEqual([
      { name: 'one' },
      { name: 'two' },
    ]);
    // The failed block is rolled back as a whole; statements around it ran.
    expect(await h.select('SELECT x FROM one ORDER BY x')).toEqual([{ x: 1 }, { x: 4 }]);
    expect(await h.select('SELECT name FROM _migrations ORDER BY name')).toEqual([
      { name: '900_mixed.sql' },
      { name: '901_block.sql' },
    ]);
  });

  it('rejects when a file cannot be read, keeping what was recorded before', async () => {
    const h = await freshVault();
    const loader = async (n: string) => {
      if (n === '902_missing.sql') throw new Error('The vault update 902_missing.sql could not be loaded (HTTP 404).');
      return 'CREATE TABLE t902 (x);';
    };
    await expect(
      prepareDatabase(h, { loader, migrations: ['901_ok.sql', '902_missing.sql'] }),
    ).rejects.toThrow('902_missing.sql could not be loaded');
    expect(await h.select('SELECT name FROM _migrations')).toEqual([{ name: '901_ok.sql' }]);
  });

  it('brings a fresh vault up in one call, with no transaction ever left open between two calls', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    const bridge = (globalThis as unknown as { window: { ipcBridge: { invoke: (...a: unknown[]) => unknown } } }).window.ipcBridge;
    const invoke = bridge.invoke;
    const calls: { cmd: string; query?: string }[] = [];
    bridge.invoke = (...a: unknown[]) => {
      calls.push({ cmd: String(a[0]), query: (a[1] as { query?: string }).query });
      return invoke.apply(bridge, a);
    };
    try {
      await prepareDatabase(h, { loader: repoMigrationLoader() });
    } finally {
      bridge.invoke = invoke;
    }
    // A page reloaded or navigated away between a BEGIN and its COMMIT would leave the
    // shell's connection, which outlives the page, inside that transaction.
    expect(calls.filter((c) => c.cmd === 'plugin:sql|execute_all')).toHaveLength(1);
    expect(calls.filter((c) => /^\s*(BEGIN|SAVEPOINT|COMMIT|END)\b/i.test(c.query ?? ''))).toEqual([]);
    expect((await h.select('SELECT name FROM _migrations')).length).toBe(allMigrations.length);
  });

  it('leaves the vault at its previous version, nothing of a failing run applied or recorded', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    const files: Record<string, string> = {
      '903_base.sql': 'CREATE TABLE base (x);',
      '904_more.sql': 'CREATE TABLE more (y);\nINSERT INTO base VALUES (1);',
      // Its record cannot be written: the run fails as a whole.
      '905_breaks.sql': 'CREATE TABLE broken (z);\nALTER TABLE _migrations RENAME TO _gone;',
      '906_later.sql': 'CREATE TABLE later (w);',
    };
    const names = Object.keys(files);
    await prepareDatabase(h, { loader: async (n) => files[n], migrations: names.slice(0, 1) });
    const before = await h.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");

    await expect(prepareDatabase(h, { loader: async (n) => files[n], migrations: names })).rejects.toThrow('no such table: _migrations');
    expect(await h.select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")).toEqual(before);
    expect(await h.select('SELECT x FROM base')).toEqual([]);
    expect(await h.select('SELECT name FROM _migrations')).toEqual([{ name: '903_base.sql' }]);

    // Mended, the same files apply on the next open.
    files['905_breaks.sql'] = 'CREATE TABLE broken (z);';
    await prepareDatabase(h, { loader: async (n) => files[n], migrations: names });
    expect((await h.select<{ name: string }>('SELECT name FROM _migrations ORDER BY name')).map((r) => r.name)).toEqual(names);
    expect(await h.select('SELECT x FROM base')).toEqual([{ x: 1 }]);
  });

  it('gives a vault carried over from an earlier library the data of 007, 013 and 014', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    const loader = repoMigrationLoader();
    await prepareDatabase(h, { loader, migrations: allMigrations.slice(0, allMigrations.indexOf('013_trauma_body_parts.sql')) });
    await h.execute(
      "INSERT INTO subspecialties (id, name) VALUES ('trauma', 'Trauma'), ('shoulder', 'Shoulder'), ('hand', 'Hand & Wrist')",
    );
    await h.execute(
      "INSERT INTO procedures (id, subspecialty_id, name) VALUES ('femoral_imn', 'trauma', 'Femoral IMN'), ('hip_dhs', 'trauma', 'DHS')",
    );
    // 007 already ran before the specialties existed: a legacy vault records it later.
    await h.execute("DELETE FROM _migrations WHERE name = '007_shoulder_elbow_rename.sql'");
    await prepareDatabase(h, { loader });

    expect(await h.select("SELECT name FROM subspecialties WHERE id = 'shoulder'")).toEqual([{ name: 'Shoulder & Elbow' }]);
    const trauma = await h.select<{ id: string }>("SELECT id FROM procedures WHERE subspecialty_id = 'trauma'");
    expect(trauma).toHaveLength(60 - 8 + 2);
    const hand = await h.select("SELECT id, body_part FROM procedures WHERE subspecialty_id = 'hand' ORDER BY sort_order");
    expect(hand.map((r) => (r as { id: string }).id)).toEqual([
      'scaphoid_trauma', 'perilunate_disl', 'hamate_orif', 'metacarpal_orif', 'metacarpal_imscrew', 'bennett_fracture',
      'phalangeal_orif', 'mallet_fracture',
    ]);
    expect(new Set(hand.map((r) => (r as { body_part: string }).body_part))).toEqual(new Set(['']));
    expect(
      await h.select(
        "SELECT id, body_part, name, cpt_codes, sort_order FROM procedures WHERE id IN ('clavicle_orif', 'prox_humerus', 'jones_fracture', 'external_fix', 'femoral_imn', 'hip_dhs') ORDER BY id",
      ),
    ).toEqual([
      { id: 'clavicle_orif', body_part: 'Clavicle & Scapula', name: 'Clavicle ORIF', cpt_codes: '["23515"]', sort_order: 100 },
      { id: 'external_fix', body_part: 'Foot', name: 'External Fixation — Spanning', cpt_codes: '["20690"]', sort_order: 295 },
      { id: 'femoral_imn', body_part: 'Femoral Shaft', name: 'Femoral IMN', cpt_codes: null, sort_order: 0 },
      { id: 'hip_dhs', body_part: 'Proximal Femur', name: 'DHS', cpt_codes: null, sort_order: 0 },
      { id: 'jones_fracture', body_part: 'Foot', name: '5th Metatarsal — Jones Fracture Screw', cpt_codes: '["28476"]', sort_order: 293 },
      { id: 'prox_humerus', body_part: 'Proximal Humerus', name: 'Proximal Humerus ORIF (PHILOS Plate)', cpt_codes: '["23615"]', sort_order: 110 },
    ]);
    const groups = await h.select<{ n: number }>(
      "SELECT COUNT(DISTINCT body_part) AS n FROM procedures WHERE subspecialty_id = 'trauma' AND id NOT IN ('femoral_imn', 'hip_dhs')",
    );
    expect(groups).toEqual([{ n: 18 }]); // 20 groups, Carpal Bones and Hand moved out
  });
});

describe('repair guards', () => {
  it('restore the tables and columns a device lost although their migrations are recorded', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    await prepareDatabase(h, { loader: repoMigrationLoader() });
    for (const sql of [
      'ALTER TABLE procedure_overrides DROP COLUMN table_type',
      'ALTER TABLE procedure_overrides DROP COLUMN imaging_notes',
      'ALTER TABLE media DROP COLUMN storage_path',
      'DROP INDEX idx_document_annotations_cloud_id',
      'ALTER TABLE document_annotations DROP COLUMN cloud_id',
      'DROP TABLE image_annotations',
      'DROP TABLE sync_outbox',
      // Columns only the schema comparison knows.
      'ALTER TABLE surgeons DROP COLUMN photo_storage_path',
      'ALTER TABLE note_pages DROP COLUMN attachments',
      'ALTER TABLE procedure_overrides DROP COLUMN txa_enddose',
    ]) {
      await h.execute(sql);
    }
    const loader = repoMigrationLoader();
    await prepareDatabase(h, { loader });
    expect(loader.fetched).toEqual([]);
    expect(await dumpSchema(h)).toEqual(expected);
  });

  it('rebuild OR sessions without procedure and surgeon references, keeping rows and the id counter', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const h = await freshVault();
    await prepareDatabase(h, { loader: repoMigrationLoader() });
    // A vault where 038 failed: the table still carries both references.
    await withTransaction(h, async (tx) => {
      await tx.execute('DROP TABLE or_sessions');
      await tx.execute(`CREATE TABLE or_sessions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        procedure_id TEXT NOT NULL REFERENCES procedures(id),
        surgeon_id TEXT NOT NULL REFERENCES surgeons(id),
        started_at TEXT DEFAULT (datetime('now')), completed_at TEXT,
        steps_done TEXT DEFAULT '[]', notes TEXT DEFAULT '')`);
    });
    await h.execute("INSERT INTO subspecialties (id, name) VALUES ('s', 'S')");
    await h.execute("INSERT INTO procedures (id, subspecialty_id, name) VALUES ('p', 's', 'P')");
    await h.execute("INSERT INTO surgeons (id, name) VALUES ('d', 'D')");
    await h.execute("INSERT INTO or_sessions (procedure_id, surgeon_id, notes) VALUES ('p', 'd', 'first'), ('p', 'd', 'second'), ('p', 'd', 'third')");
    await h.execute('DELETE FROM or_sessions WHERE id = 3');
    await expect(h.execute("INSERT INTO or_sessions (procedure_id, surgeon_id) VALUES ('ws_proc', 'ws_surgeon')")).rejects.toThrow(
      'FOREIGN KEY',
    );

    await prepareDatabase(h, { loader: repoMigrationLoader() });
    expect(await dumpSchema(h)).toEqual(expected);
    expect(await h.select('SELECT id, notes FROM or_sessions ORDER BY id')).toEqual([
      { id: 1, notes: 'first' },
      { id: 2, notes: 'second' },
    ]);
    const run = await h.execute("INSERT INTO or_sessions (procedure_id, surgeon_id) VALUES ('ws_proc', 'ws_surgeon')");
    expect(run.lastInsertId).toBe(4);
  });
});
