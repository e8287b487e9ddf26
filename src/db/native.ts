/**
 * The vault's road to the native SQL and secret families. Nothing else in
 * src/db touches the page bridge.
 */
import { hasNativeBridge, invoke } from '../platform/bridge';
import type { DbName, SqlRunItem, SqlValue } from '../platform/commands';

export type { SqlRunItem, SqlValue };
export type Row = Record<string, unknown>;

/** The answer of a write: rows changed and the last inserted row id. */
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** True inside the desktop shell (or a test bridge host): the native families are reachable. */
export function isDesktopShell(): boolean {
  return hasNativeBridge();
}

/** An engine or family failure, carrying the family's error text as its message. */
export class SqlError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'SqlError';
  }
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Family failures reach the vault's callers as errors whose message is the family's text. */
async function guard<T>(p: () => Promise<T>): Promise<T> {
  try {
    return await p();
  } catch (e) {
    throw new SqlError(errorText(e), { cause: e });
  }
}

export function sqlLoad(db: string): Promise<string> {
  return guard(() => invoke('plugin:sql|load', { db: db as DbName }));
}

export function sqlSelect<T = Row>(db: string, query: string, values: SqlValue[]): Promise<T[]> {
  return guard(async () => (await invoke('plugin:sql|select', { db: db as DbName, query, values })) as T[]);
}

let writesBlocked: string | null = null;

/**
 * Refuses every later vault write of this page with `reason` (the vault file
 * was replaced and the app restarts; nothing held in memory may reach it).
 */
export function blockVaultWrites(reason: string | null): void {
  writesBlocked = reason;
}

export function vaultWritesBlocked(): string | null {
  return writesBlocked;
}

export async function sqlExecute(db: string, query: string, values: SqlValue[]): Promise<ExecuteResult> {
  if (writesBlocked !== null) throw new SqlError(writesBlocked);
  const [rowsAffected, lastInsertId] = await guard(() =>
    invoke('plugin:sql|execute', { db: db as DbName, query, values }),
  );
  return { rowsAffected: Number(rowsAffected ?? 0), lastInsertId: Number(lastInsertId ?? 0) };
}

/**
 * Runs statements in one transaction of their own, in one call: each runs
 * whole or not at all, and a failing one is skipped unless it is required.
 * Answers each item's error text (null where it ran); rejects, with nothing
 * kept, when the run cannot begin or commit or a required item fails.
 */
export async function sqlExecuteAll(db: string, items: SqlRunItem[]): Promise<(string | null)[]> {
  if (writesBlocked !== null) throw new SqlError(writesBlocked);
  return guard(() => invoke('plugin:sql|execute_all', { db: db as DbName, items }));
}

/** The device's vault secret of an account, created on first use (OS secret store). */
export function secretGetOrCreate(account: string): Promise<string> {
  return guard(() => invoke('plugin:secret|get_or_create', { account }));
}

export { errorText };
