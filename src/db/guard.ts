/**
 * The read-only guard every repository write passes (a workspace vault is
 * read-only while offline), and raw statement access for the pull.
 */
import { joinSharedWrite, type SqlHandle } from './handle';
import type { ExecuteResult, Row, SqlValue } from './native';
import { getActiveHandle } from './vault';

export const READ_ONLY_MESSAGE = 'This program is offline — shared content is read-only until you reconnect.';

let readOnly = false;
let onBlockedWrite: (() => void) | null = null;

/** Any truthy value makes the active scope read-only. */
export function setScopeReadOnly(flag: unknown): void {
  readOnly = Boolean(flag);
}

export function isScopeReadOnly(): boolean {
  return readOnly;
}

/** The one callback run (without arguments) each time a write is refused; null removes it. */
export function setBlockedWriteHandler(callback: (() => void) | null | undefined): void {
  onBlockedWrite = callback ?? null;
}

/**
 * Fails with READ_ONLY_MESSAGE (after running the blocked-write callback)
 * while the scope is read-only. For writes of several statements: call it
 * once before the transaction starts.
 */
export function assertWritable(): void {
  if (!readOnly) return;
  try {
    onBlockedWrite?.();
  } catch {
    // the callback's own failure must not hide the refusal
  }
  throw new Error(READ_ONLY_MESSAGE);
}

/**
 * A guarded write: refused in a read-only scope, otherwise run with its bound
 * values on the active vault (joining an open shared write), or on `handle`,
 * a transaction's handle.
 */
export async function guardedExecute(sql: string, values: SqlValue[] = [], handle?: SqlHandle): Promise<ExecuteResult> {
  assertWritable();
  return (handle ?? joinSharedWrite(getActiveHandle())).execute(sql, values);
}

/** The rows of a query on the active vault (inside an open shared write, as it sees them). */
export async function rawQuery<T = Row>(sql: string, values: SqlValue[] = []): Promise<T[]> {
  return joinSharedWrite(getActiveHandle()).select<T>(sql, values);
}

const TABLE_PATTERN = /\b(?:INTO|FROM|UPDATE)\s+([a-z_]+)/i;

/** Adds "[table:<name>] " to the failure of a statement, once. */
export function tagTableError(sql: string, e: unknown): unknown {
  const m = TABLE_PATTERN.exec(sql);
  if (!m) return e;
  const tag = `[table:${m[1]}] `;
  if (typeof e === 'string') return e.includes('[table:') ? e : new Error(tag + e, { cause: e });
  if (e instanceof Error && typeof e.message === 'string' && !e.message.includes('[table:')) {
    e.message = tag + e.message;
  }
  return e;
}

/**
 * A statement on the active vault without the read-only guard (the pull's
 * writes, the queue's bookkeeping). It never joins a shared write: it waits
 * until an open one has committed.
 */
export async function rawExecute(sql: string, values: SqlValue[] = []): Promise<ExecuteResult> {
  const handle = getActiveHandle();
  try {
    return await handle.execute(sql, values);
  } catch (e) {
    throw tagTableError(sql, e);
  }
}
