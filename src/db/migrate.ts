/**
 * Brings a vault to the current schema: journal pragmas, the numbered SQL
 * migrations of migrations/ not yet recorded in `_migrations`, then the repair
 * guards, which run on every open and give a vault the tables and columns the
 * application writes to even where a migration statement failed on that device.
 */
import { runAll, settled, withTransaction, type SqlHandle } from './handle';
import type { SqlRunItem } from './native';
import { errorText } from './native';
import { VAULT_SCHEMA, addColumnDeclaration } from './schema';

/** The applied migrations, in order. A file in migrations/ does nothing until listed here. */
export const allMigrations: readonly string[] = [
  '001_initial_schema.sql',
  '003_enhancements.sql',
  '004_surgeon_subspecialty.sql',
  '005_save_fix.sql',
  '006_surgeon_multi_specialty.sql',
  '007_shoulder_elbow_rename.sql',
  '008_surgeon_primary_specialty.sql',
  '009_evidence_notes.sql',
  '010_video_links.sql',
  '011_step_annotations.sql',
  '012_positioning.sql',
  '013_trauma_body_parts.sql',
  '014_hand_wrist_move.sql',
  '015_surgeon_photo.sql',
  '016_media_meta.sql',
  '017_missing_override_columns.sql',
  '018_bump_type.sql',
  '019_positioning_extras.sql',
  '020_fluoroscopy.sql',
  '021_custom_sections.sql',
  '022_custom_section_content.sql',
  '023_custom_section_video_links.sql',
  '024_notes.sql',
  '025_custom_section_type.sql',
  '026_note_attachments.sql',
  '027_txa_used.sql',
  '028_txa_doses.sql',
  '029_storage_path.sql',
  '030_document_annotations.sql',
  '031_image_annotations.sql',
  '032_surgeon_photo_storage_path.sql',
  '034_media_cloud_id.sql',
  '035_sync_outbox.sql',
  '036_document_annotations_cloud_id.sql',
  '037_override_table_type_imaging_notes.sql',
  '038_or_sessions_no_fk.sql',
  '039_field_stamps.sql',
  '040_list_item_ids.sql',
];

/** Reads one migration file's text by name. */
export type MigrationLoader = (name: string) => Promise<string>;

async function fetchMigrationFile(name: string): Promise<string> {
  const res = await fetch(`/migrations/${encodeURIComponent(name)}`);
  if (!res.ok) throw new Error(`The vault update ${name} could not be loaded (HTTP ${res.status}).`);
  return res.text();
}

/** The files this page has read: they are the app's own and never change while it runs. */
const fetchedMigrations = new Map<string, Promise<string>>();

/** The page's loader: the files are served beside the app under /migrations/, each read once per page (a failed read is tried again). */
export const fetchMigration: MigrationLoader = (name) => {
  let text = fetchedMigrations.get(name);
  if (!text) {
    text = fetchMigrationFile(name);
    fetchedMigrations.set(name, text);
    text.catch(() => fetchedMigrations.delete(name));
  }
  return text;
};

let defaultLoader: MigrationLoader = fetchMigration;

/** Replaces the loader (tests read the files from the repository folder). */
export function setMigrationLoader(loader: MigrationLoader): void {
  defaultLoader = loader;
}

export interface PrepareOptions {
  loader?: MigrationLoader;
  /** The migration list; all of them unless a test replays a part. */
  migrations?: readonly string[];
}

/**
 * Splits a migration file into statements: ";" ends a statement outside a
 * single-quoted string ('' is an escaped quote), "--" comments run to the end
 * of the line and become one line end, the remainder is a last statement, and
 * statements are trimmed with empty ones dropped.
 */
export function splitStatements(text: string): string[] {
  const out: string[] = [];
  let cur = '';
  let inString = false;
  for (let k = 0; k < text.length; k++) {
    const ch = text[k];
    if (inString) {
      cur += ch;
      if (ch === "'") {
        if (text[k + 1] === "'") {
          cur += "'";
          k++;
        } else {
          inString = false;
        }
      }
      continue;
    }
    if (ch === "'") {
      inString = true;
      cur += ch;
    } else if (ch === '-' && text[k + 1] === '-') {
      const nl = text.indexOf('\n', k);
      if (nl < 0) break;
      cur += '\n';
      k = nl;
    } else if (ch === ';') {
      out.push(cur);
      cur = '';
    } else {
      cur += ch;
    }
  }
  out.push(cur);
  return out.map((s) => s.trim()).filter((s) => s.length > 0);
}

const isBegin = (s: string) => /^BEGIN(\s+(DEFERRED|IMMEDIATE|EXCLUSIVE))?(\s+TRANSACTION)?$/i.test(s);
const isCommit = (s: string) => /^(COMMIT|END)(\s+TRANSACTION)?$/i.test(s);

function warnStatement(name: string, e: unknown): void {
  console.warn(`[migration] ${name} statement failed (may be harmless):`, errorText(e));
}

/**
 * One file's statements as items of a run: a statement is an item, a
 * BEGIN … COMMIT block is one item (it runs whole or not at all), and the
 * file's record in `_migrations` is a last, required item.
 */
function fileItems(name: string, statements: string[]): SqlRunItem[] {
  const items: SqlRunItem[] = [];
  for (let k = 0; k < statements.length; k++) {
    if (!isBegin(statements[k])) {
      items.push({ query: statements[k] + ';' });
      continue;
    }
    let end = k + 1;
    while (end < statements.length && !isCommit(statements[end])) end++;
    const block = statements.slice(k + 1, end);
    if (block.length > 0) items.push({ query: block.map((st) => st + ';').join('\n') });
    k = end;
  }
  items.push({ query: 'INSERT OR IGNORE INTO _migrations (name) VALUES (?)', values: [name], required: true });
  return items;
}

/**
 * Applies files in order, all in one transaction made in one call. A failing
 * statement (or block) is undone on its own and warned, and the next one runs,
 * as on a vault brought up statement by statement; a run that fails as a
 * whole (a record cannot be written, the commit fails) leaves the vault as it
 * was before it, with no file of it applied or recorded.
 */
async function applyMigrations(handle: SqlHandle, files: { name: string; statements: string[] }[]): Promise<void> {
  if (files.length === 0) return;
  const owners: string[] = [];
  const items = files.flatMap(({ name, statements }) => {
    const own = fileItems(name, statements);
    for (const _ of own) owners.push(name);
    return own;
  });
  const failures = await runAll(handle, items);
  failures.forEach((failure, k) => {
    if (failure !== null) warnStatement(owners[k], failure);
  });
}

/**
 * Brings one open vault up to date. Rejects when `_migrations` can't be made,
 * the run of pending files fails (nothing of it is kept), a migration file
 * can't be read (the files before it are applied and recorded) or a repair
 * guard fails.
 */
export async function prepareDatabase(handle: SqlHandle, options: PrepareOptions = {}): Promise<void> {
  const loader = options.loader ?? defaultLoader;
  const list = options.migrations ?? allMigrations;
  // Sent together: the connection runs them in this order, and the page waits once.
  const [, , , names] = await settled([
    handle.execute('PRAGMA journal_mode = WAL;').catch(() => undefined),
    handle.execute('PRAGMA synchronous = NORMAL;').catch(() => undefined),
    handle.execute(
      "CREATE TABLE IF NOT EXISTS _migrations (name TEXT PRIMARY KEY, applied_at TEXT NOT NULL DEFAULT (datetime('now')))",
    ),
    handle.select<{ name: string }>('SELECT name FROM _migrations'),
  ] as const);
  const recorded = new Set(names.map((r) => r.name));
  const pending = list.filter((name) => !recorded.has(name));
  const texts = await Promise.allSettled(pending.map((name) => loader(name)));
  const unreadable = texts.findIndex((t) => t.status === 'rejected');
  const readable = pending.slice(0, unreadable < 0 ? pending.length : unreadable);
  await applyMigrations(
    handle,
    readable.map((name, k) => ({ name, statements: splitStatements((texts[k] as PromiseFulfilledResult<string>).value) })),
  );
  if (unreadable >= 0) throw (texts[unreadable] as PromiseRejectedResult).reason;
  await repairSchema(handle);
}


const DOCUMENT_ANNOTATIONS_TABLE = `CREATE TABLE IF NOT EXISTS document_annotations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  media_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  page INTEGER,
  anchor TEXT NOT NULL,
  color TEXT DEFAULT '#fde047',
  text TEXT DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  cloud_id TEXT
)`;

const IMAGE_ANNOTATIONS_TABLE = `CREATE TABLE IF NOT EXISTS image_annotations (
  media_id INTEGER PRIMARY KEY,
  layer_data TEXT NOT NULL DEFAULT '{}',
  updated_at TEXT DEFAULT (datetime('now'))
)`;

const SYNC_OUTBOX_TABLE = `CREATE TABLE IF NOT EXISTS sync_outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  entity TEXT NOT NULL,
  op TEXT NOT NULL,
  dedupe_key TEXT NOT NULL,
  payload TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  next_attempt_at TEXT NOT NULL DEFAULT (datetime('now')),
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
)`;

const OR_SESSIONS_COLUMNS = `id INTEGER PRIMARY KEY AUTOINCREMENT,
  procedure_id TEXT NOT NULL,
  surgeon_id TEXT NOT NULL,
  started_at TEXT DEFAULT (datetime('now')),
  completed_at TEXT,
  steps_done TEXT DEFAULT '[]',
  notes TEXT DEFAULT ''`;

const FIELD_STAMPS_TABLE = `CREATE TABLE IF NOT EXISTS sync_field_stamps (
  entity TEXT NOT NULL,
  record_key TEXT NOT NULL,
  field TEXT NOT NULL,
  stamp TEXT NOT NULL,
  PRIMARY KEY (entity, record_key, field)
)`;

const COLUMNS_OF = 'SELECT name FROM pragma_table_info(?)';

/**
 * The repair guards. Calls that need no answer before them are sent
 * together (the connection runs them in order), so a vault with nothing to
 * repair is checked in two waits: the tables a device can lose made and
 * what the guards look at read; then the indexes, a missing OR sessions
 * table and the whole schema for the comparison with the final one. What is
 * missing is added in between, one statement at a time.
 */
async function repairSchema(handle: SqlHandle): Promise<void> {
  const columnsOf = (table: string) =>
    handle.select<{ name: string }>(COLUMNS_OF, [table]).then((rows) => new Set(rows.map((r) => r.name)));
  const [, , , , annotations, media, overrides, outbox, orSessions, orSessionRefs] = await settled([
    handle.execute(DOCUMENT_ANNOTATIONS_TABLE),
    handle.execute(IMAGE_ANNOTATIONS_TABLE),
    handle.execute(SYNC_OUTBOX_TABLE),
    handle.execute(FIELD_STAMPS_TABLE),
    columnsOf('document_annotations'),
    columnsOf('media'),
    columnsOf('procedure_overrides'),
    columnsOf('sync_outbox'),
    columnsOf('or_sessions'),
    handle.select("SELECT 1 FROM pragma_foreign_key_list('or_sessions') LIMIT 1"),
  ] as const);
  if (!annotations.has('cloud_id')) await handle.execute('ALTER TABLE document_annotations ADD COLUMN cloud_id TEXT');
  if (media.size > 0 && !media.has('storage_path')) await handle.execute('ALTER TABLE media ADD COLUMN storage_path TEXT');
  if (overrides.size > 0) {
    for (const col of ['table_type', 'imaging_notes']) {
      if (!overrides.has(col)) await handle.execute(`ALTER TABLE procedure_overrides ADD COLUMN ${col} TEXT DEFAULT ''`);
    }
  }
  // The queue stores each change's edit stamps; writes fail without them.
  if (!outbox.has('stamps')) await handle.execute('ALTER TABLE sync_outbox ADD COLUMN stamps TEXT');
  if (orSessions.size > 0 && orSessionRefs.length > 0) await unbindOrSessions(handle);
  const [, , , , , schema] = await settled([
    handle.execute('CREATE INDEX IF NOT EXISTS idx_document_annotations_media ON document_annotations(media_id)'),
    handle.execute('CREATE INDEX IF NOT EXISTS idx_document_annotations_cloud_id ON document_annotations(cloud_id)'),
    handle.execute('CREATE INDEX IF NOT EXISTS idx_sync_outbox_due ON sync_outbox(next_attempt_at)'),
    handle.execute('CREATE INDEX IF NOT EXISTS idx_sync_outbox_dedupe ON sync_outbox(dedupe_key)'),
    orSessions.size === 0 ? handle.execute(`CREATE TABLE IF NOT EXISTS or_sessions (${OR_SESSIONS_COLUMNS})`) : Promise.resolve(),
    handle.select<{ tbl: string; col: string }>(
      "SELECT m.name AS tbl, p.name AS col FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table'",
    ),
  ] as const);
  await addMissingColumns(handle, schema);
}

/**
 * OR sessions may record runs of a program's procedures, whose rows live in
 * the program's vault: the table must not reference `procedures` or
 * `surgeons`. Rebuilds it (rows and id counter kept) in one transaction when
 * it still does.
 */
async function unbindOrSessions(handle: SqlHandle): Promise<void> {
  await withTransaction(handle, async (tx) => {
    await tx.execute('DROP TABLE IF EXISTS or_sessions_rebuilt');
    await tx.execute(`CREATE TABLE or_sessions_rebuilt (${OR_SESSIONS_COLUMNS})`);
    await tx.execute(
      `INSERT INTO or_sessions_rebuilt (id, procedure_id, surgeon_id, started_at, completed_at, steps_done, notes)
       SELECT id, procedure_id, surgeon_id, started_at, completed_at, steps_done, notes FROM or_sessions`,
    );
    const seq = await tx.select<{ seq: number }>("SELECT seq FROM sqlite_sequence WHERE name = 'or_sessions'");
    if (seq.length > 0) {
      const moved = await tx.execute("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'or_sessions_rebuilt'", [
        seq[0].seq,
      ]);
      if (moved.rowsAffected === 0) {
        await tx.execute("INSERT INTO sqlite_sequence (name, seq) VALUES ('or_sessions_rebuilt', ?)", [seq[0].seq]);
      }
    }
    await tx.execute('DROP TABLE or_sessions');
    await tx.execute('ALTER TABLE or_sessions_rebuilt RENAME TO or_sessions');
  });
}

/**
 * Compares every library table (`rows`: each table's columns) with the final
 * schema and adds each missing column with its type and default. A missing
 * table is only warned about: the guards above create the tables that can go
 * missing.
 */
async function addMissingColumns(handle: SqlHandle, rows: { tbl: string; col: string }[]): Promise<void> {
  const present = new Map<string, Set<string>>();
  for (const r of rows) {
    let set = present.get(r.tbl);
    if (!set) present.set(r.tbl, (set = new Set()));
    set.add(r.col);
  }
  for (const [table, columns] of Object.entries(VAULT_SCHEMA)) {
    const have = present.get(table);
    if (!have) {
      console.warn(`[migration] vault table ${table} is missing; its reads and writes will fail.`);
      continue;
    }
    for (const col of columns) {
      if (have.has(col.name)) continue;
      console.warn(`[migration] repairing ${table}: adding missing column ${col.name}`);
      await handle.execute(`ALTER TABLE ${table} ADD COLUMN ${addColumnDeclaration(col)}`);
    }
  }
}
