/**
 * The checks a backup passes before it may replace a vault, run on a staged
 * copy in the vault folder (connection "sqlite:<vault file>.restoring"):
 *
 * 1. read-only: SQLite opens it, `PRAGMA integrity_check` answers "ok", it
 *    holds the vault's own tables and its migration record, its owner is the
 *    signed-in account or nobody, and one protected value (when it holds any)
 *    opens with this device's vault key;
 * 2. then the staged copy is made safe to use: every trigger, view and index
 *    the migrations do not make is dropped, and the queue of cloud changes
 *    it carries is emptied (those rows are older than the cloud's).
 *
 * Any refusal is an Error whose message is a sentence for the user.
 */
import { opensWithDeviceKey, VAULT_INDEXES } from '../db';
import { invoke } from '../platform/bridge';
import type { DbName, SqlRow } from '../platform/commands';

export const NOT_SQLITE = 'The chosen file is not a Selvane backup (it is not a SQLite database).';
export const DAMAGED = 'The chosen backup is damaged (the database check found errors), so it cannot be restored.';
export const NOT_A_VAULT = 'The chosen file is not a Selvane backup (it holds no Selvane library).';
export const OTHER_OWNER = 'This backup was made on another device or by another account and cannot be read here.';

const VAULT_TABLES = ['subspecialties', 'procedures', 'surgeons', '_migrations'] as const;
const FIRST_MIGRATION = '001_initial_schema.sql';

/** Where a protected value may be found: table and column. */
const PROTECTED = [
  ['procedure_shared', 'overview'], ['procedure_shared', 'indications'], ['procedure_shared', 'general_notes'],
  ['procedure_overrides', 'setup'], ['procedure_overrides', 'pearls'], ['procedure_overrides', 'postop'],
  ['procedure_steps', 'step_text'], ['implants', 'implant_name'], ['note_pages', 'content'], ['settings', 'value'],
] as const;

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

/** SQLite's own texts for a file that is no database or is damaged. */
function refusalOf(e: unknown): Error {
  const text = messageOf(e);
  if (/not a database/i.test(text)) return new Error(NOT_SQLITE);
  if (/malformed|corrupt|disk I\/O/i.test(text)) return new Error(DAMAGED);
  return e instanceof Error ? e : new Error(text);
}

function select(db: DbName, query: string, values: (string | number)[] = []): Promise<SqlRow[]> {
  return invoke('plugin:sql|select', { db, query, values });
}

async function run(db: DbName, query: string): Promise<void> {
  await invoke('plugin:sql|execute', { db, query, values: [] });
}

const quoteName = (name: string) => `"${name.replace(/"/g, '""')}"`;

async function tableNames(db: DbName): Promise<Set<string>> {
  const rows = await select(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
  return new Set(rows.map((r) => String(r.name)));
}

async function firstEnvelope(db: DbName, tables: Set<string>): Promise<string | null> {
  for (const [table, column] of PROTECTED) {
    if (!tables.has(table)) continue;
    try {
      const [row] = await select(db, `SELECT ${column} AS v FROM ${table} WHERE ${column} LIKE 'kzenc1:%' LIMIT 1`);
      if (row && typeof row.v === 'string') return row.v;
    } catch {
      // a column an older vault lacks
    }
  }
  return null;
}

async function saltCopy(db: DbName, tables: Set<string>): Promise<string[]> {
  if (!tables.has('_vault_meta')) return [];
  const rows = await select(db, "SELECT value FROM _vault_meta WHERE key = 'vault_salt'");
  return rows.map((r) => String(r.value ?? '')).filter((s) => s.length > 0);
}

async function ownerOf(db: DbName, tables: Set<string>): Promise<string | null> {
  if (!tables.has('_vault_meta')) return null;
  const [row] = await select(db, "SELECT value FROM _vault_meta WHERE key = 'owner_user_id'");
  const owner = row?.value;
  return typeof owner === 'string' && owner.length > 0 ? owner : null;
}

/** Step 1: opens the staged copy and checks it; rejects with the refusal's sentence; changes nothing. */
export async function checkStagedBackup(db: DbName, accountId: string | null): Promise<void> {
  let tables: Set<string>;
  try {
    await invoke('plugin:sql|load', { db });
    await run(db, 'PRAGMA query_only = 1');
    const rows = await select(db, 'PRAGMA integrity_check');
    if (rows.length !== 1 || rows[0].integrity_check !== 'ok') throw new Error(DAMAGED);
    tables = await tableNames(db);
  } catch (e) {
    throw refusalOf(e);
  }
  if (VAULT_TABLES.some((t) => !tables.has(t))) throw new Error(NOT_A_VAULT);
  const recorded = await select(db, 'SELECT name FROM _migrations WHERE name = ?', [FIRST_MIGRATION]);
  if (recorded.length === 0) throw new Error(NOT_A_VAULT);
  const owner = await ownerOf(db, tables);
  if (owner !== null && owner !== accountId) throw new Error(OTHER_OWNER);
  const envelope = await firstEnvelope(db, tables);
  if (envelope !== null && !(await opensWithDeviceKey(envelope, await saltCopy(db, tables)))) throw new Error(OTHER_OWNER);
}

/** The triggers, views and indexes of a vault that its migrations do not make. */
export async function foreignSchema(db: DbName): Promise<{ type: string; name: string }[]> {
  const rows = await select(
    db,
    "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view', 'index') AND name NOT LIKE 'sqlite_autoindex_%'",
  );
  return rows
    .filter((r) => !(r.type === 'index' && VAULT_INDEXES[String(r.name)] === r.sql))
    .map((r) => ({ type: String(r.type), name: String(r.name) }));
}

/**
 * Step 2, after the checks: drops the foreign schema first (a trigger could
 * act on the queue's emptying), then empties the queue. Answers what was dropped.
 */
export async function clearStagedBackup(db: DbName): Promise<string[]> {
  await run(db, 'PRAGMA query_only = 0');
  const foreign = await foreignSchema(db);
  for (const { type, name } of foreign) await run(db, `DROP ${type.toUpperCase()} IF EXISTS ${quoteName(name)}`);
  if ((await tableNames(db)).has('sync_outbox')) await run(db, 'DELETE FROM sync_outbox');
  await run(db, 'PRAGMA wal_checkpoint(TRUNCATE)');
  return foreign.map((f) => `${f.type} ${f.name}`);
}
