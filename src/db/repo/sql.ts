/**
 * Small helpers every SQL repository shares: bound-parameter lists, fixed
 * column lists for partial updates, flags, and the JSON column reader that
 * names the table and column when a stored text does not parse.
 */
import type { JsonValue } from '../types';

export type SqlValue = string | number | null;

/** "?, ?, ?" for a list of n bound values (n ≥ 1). */
export function placeholders(count: number): string {
  if (!Number.isInteger(count) || count < 1) throw new Error('A value list needs at least one value.');
  return new Array<string>(count).fill('?').join(', ');
}

/** Truthy → 1, anything else → 0, as the flag columns store it. */
export function flag(value: unknown): 0 | 1 {
  return value ? 1 : 0;
}

/**
 * The assignments of a partial update: the keys of `fields` that appear on the
 * fixed column list, in the record's order, with their bound values. Column
 * names only ever come from `allowed`, never from the caller's keys.
 */
export function pickAssignments(
  fields: object | null | undefined,
  allowed: readonly string[],
): { columns: string[]; values: SqlValue[] } {
  const columns: string[] = [];
  const values: SqlValue[] = [];
  if (!fields || typeof fields !== 'object') return { columns, values };
  for (const [key, value] of Object.entries(fields)) {
    if (value === undefined) continue;
    const column = allowed.find((name) => name === key);
    if (column === undefined) continue;
    columns.push(column);
    values.push(toSqlValue(value, column));
  }
  return { columns, values };
}

/** A value as a bound parameter: texts, numbers and null pass; booleans become flags; objects their JSON text. */
export function toSqlValue(value: unknown, what = 'value'): SqlValue {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string') return value;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new Error(`The ${what} must be a finite number.`);
    return value;
  }
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'bigint') return Number(value);
  return JSON.stringify(value);
}

type JsonShape = 'list' | 'object' | 'any';

/**
 * Parses a JSON column. NULL and the empty text give `empty`; a text that does
 * not parse, or parses to the wrong shape, rejects with a sentence naming the
 * table and column, so a damaged value is never read as empty and saved back
 * over the stored text.
 */
export function parseJsonColumn<T>(table: string, column: string, text: unknown, empty: T, shape: JsonShape = 'any'): T {
  if (text === null || text === undefined || text === '') return empty;
  if (typeof text !== 'string') return text as T;
  let value: JsonValue;
  try {
    value = JSON.parse(text) as JsonValue;
  } catch (err) {
    const reason = err instanceof Error ? err.message : String(err);
    throw new Error(`The ${column} column of ${table} holds text that is not valid JSON (${reason}).`, { cause: err });
  }
  if (shape === 'list' && !Array.isArray(value)) {
    throw new Error(`The ${column} column of ${table} holds JSON that is not a list.`);
  }
  if (shape === 'object' && (value === null || typeof value !== 'object' || Array.isArray(value))) {
    throw new Error(`The ${column} column of ${table} holds JSON that is not an object.`);
  }
  return value as T;
}

/** The compact JSON text of a list argument; null or absent gives "[]"; anything else is refused. */
export function listText(value: unknown, what: string): string {
  if (value === null || value === undefined) return '[]';
  if (!Array.isArray(value)) throw new Error(`The ${what} must be a list.`);
  return JSON.stringify(value);
}

/** Refuses an id or name argument that is not a text, with a sentence. */
export function requireText(value: unknown, what: string): string {
  if (typeof value !== 'string' || value === '') throw new Error(`The ${what} is missing.`);
  return value;
}

/**
 * A name as the caller gives it: any text, the empty one included, is stored;
 * null or absent reaches the engine as NULL, so a NOT NULL column refuses it
 * with the engine's own text; any other value is refused with a sentence.
 */
export function nameValue(value: unknown, what: string): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value !== 'string') throw new Error(`The ${what} must be a text.`);
  return value;
}

/** A note attachment's id: "att_" and the milliseconds, copies between vaults add "_" and a few base-36 characters. */
const ATTACHMENT_ID = /^att_\d+(?:_[0-9a-z]+)?$/i;

/**
 * What annotations are filed under: a media row id (a whole number or its
 * numeric text, taken as the number) or a note attachment's text id.
 */
export function mediaKey(value: unknown): number | string {
  if (typeof value === 'string' && ATTACHMENT_ID.test(value)) return value;
  const id = rowIdOrNull(value);
  if (id === null) throw new Error('The media id must be a whole number or the id of a note attachment.');
  return id;
}

/** The row id a value names, or null when it cannot name one (a note attachment's id, an empty or odd value). */
export function rowIdOrNull(value: unknown): number | null {
  const n = typeof value === 'string' && /^\s*-?\d+\s*$/.test(value) ? Number(value) : value;
  return typeof n === 'number' && Number.isSafeInteger(n) ? n : null;
}

/** Refuses a row id that is not a whole number. */
export function requireRowId(value: unknown, what: string): number {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof n !== 'number' || !Number.isSafeInteger(n)) throw new Error(`The ${what} must be a whole number.`);
  return n;
}

/**
 * The clause that keeps a library-wide search read to some procedures
 * (`column` holds the procedure id): " WHERE column IN (…)" with its values,
 * or nothing for the whole library. An empty list keeps no row.
 */
export function procedureFilter(column: string, procedureIds?: readonly string[]): { where: string; values: SqlValue[] } {
  if (!procedureIds) return { where: '', values: [] };
  if (procedureIds.length === 0) return { where: ' WHERE 0', values: [] };
  return { where: ` WHERE ${column} IN (${placeholders(procedureIds.length)})`, values: [...procedureIds] };
}
