/**
 * Test helpers of the vault: migration files read from the repository folder
 * (the page fetches them), an in-memory browser storage, and a readable dump
 * of a vault's schema.
 */
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { SqlHandle } from '../handle';
import type { MigrationLoader } from '../migrate';

const MIGRATIONS_DIR = fileURLToPath(new URL('../../../migrations/', import.meta.url));

/** Reads migration files from migrations/, recording each name it was asked for. */
export function repoMigrationLoader(): MigrationLoader & { fetched: string[] } {
  const fetched: string[] = [];
  const loader = async (name: string) => {
    fetched.push(name);
    return readFileSync(MIGRATIONS_DIR + name, 'utf8');
  };
  return Object.assign(loader, { fetched });
}

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
}

/** Gives Node a localStorage like the web view's; answers it. */
export function installMemoryStorage(): Storage {
  const s = new MemoryStorage();
  (globalThis as { localStorage?: Storage }).localStorage = s;
  return s;
}

export interface TableShape {
  columns: Record<string, string>;
  foreignKeys?: string[];
  unique?: string[];
  indexes?: string[];
}

/**
 * The shape of every table of a vault in the fixture's notation: column
 * "TYPE [PK] [AUTOINCREMENT] [NOT NULL] [DEFAULT x]" ('now' for the time
 * default), foreign keys "col -> table.col ON-DELETE", UNIQUE constraints and
 * named indexes; sorted so that column order does not matter.
 */
export async function dumpSchema(h: SqlHandle): Promise<Record<string, TableShape>> {
  const tables = await h.select<{ name: string; sql: string }>(
    "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
  );
  const out: Record<string, TableShape> = {};
  for (const t of tables) {
    const cols = await h.select<{ name: string; type: string; notnull: number; dflt_value: string | null; pk: number }>(
      'SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info(?)',
      [t.name],
    );
    const autoinc = /AUTOINCREMENT/i.test(t.sql);
    const columns: Record<string, string> = {};
    for (const c of cols) {
      let d = c.type;
      if (c.pk) d += ' PK';
      if (c.pk && autoinc) d += ' AUTOINCREMENT';
      if (c.notnull) d += ' NOT NULL';
      if (c.dflt_value !== null) d += ` DEFAULT ${c.dflt_value === "datetime('now')" ? 'now' : c.dflt_value}`;
      columns[c.name] = d;
    }
    const shape: TableShape = { columns: Object.fromEntries(Object.entries(columns).sort()) };
    const fks = await h.select<{ from: string; table: string; to: string; on_delete: string }>(
      'SELECT "from", "table", "to", on_delete FROM pragma_foreign_key_list(?)',
      [t.name],
    );
    if (fks.length) shape.foreignKeys = fks.map((f) => `${f.from} -> ${f.table}.${f.to} ${f.on_delete}`).sort();
    const idx = await h.select<{ name: string; origin: string }>(
      'SELECT name, origin FROM pragma_index_list(?)',
      [t.name],
    );
    const unique: string[] = [];
    const indexes: string[] = [];
    for (const i of idx) {
      if (i.origin === 'pk') continue;
      const cols = await h.select<{ name: string }>('SELECT name FROM pragma_index_info(?) ORDER BY seqno', [i.name]);
      const list = cols.map((c) => c.name).join(',');
      if (i.origin === 'u') unique.push(list);
      else indexes.push(`${i.name}(${list})`);
    }
    if (unique.length) shape.unique = unique.sort();
    if (indexes.length) shape.indexes = indexes.sort();
    out[t.name] = shape;
  }
  return out;
}

/** The fixture in the same sorted form. */
export function normaliseFixture(tables: Record<string, TableShape>): Record<string, TableShape> {
  const out: Record<string, TableShape> = {};
  for (const [name, t] of Object.entries(tables)) {
    const shape: TableShape = { columns: Object.fromEntries(Object.entries(t.columns).sort()) };
    if (t.foreignKeys?.length) shape.foreignKeys = [...t.foreignKeys].sort();
    if (t.unique?.length) shape.unique = [...t.unique].sort();
    if (t.indexes?.length) shape.indexes = [...t.indexes].sort();
    out[name] = shape;
  }
  return Object.fromEntries(Object.entries(out).sort(([a], [b]) => a.localeCompare(b)));
}
