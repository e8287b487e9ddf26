/**
 * The vault's road to the native SQL and secret families. Nothing else in
 * src/db touches the page bridge.
 */
import type { IpcBridge } from '../platform/ipcBridge';

export type SqlValue = string | number | boolean | null;
export type Row = Record<string, unknown>;

/** The answer of a write: rows changed and the last inserted row id. */
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

function bridge(): IpcBridge | undefined {
  const w = (globalThis as { window?: Window }).window;
  return w?.ipcBridge;
}

/** True inside the desktop shell (or a test bridge host): the native families are reachable. */
export function isDesktopShell(): boolean {
  return bridge() !== undefined;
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

async function call<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) throw new SqlError('The native database is not available outside the desktop app.');
  try {
    return await b.invoke<T>(cmd, args);
  } catch (e) {
    throw new SqlError(errorText(e), { cause: e });
  }
}

export function sqlLoad(db: string): Promise<string> {
  return call<string>('plugin:sql|load', { db });
}

export function sqlSelect<T = Row>(db: string, query: string, values: SqlValue[]): Promise<T[]> {
  return call<T[]>('plugin:sql|select', { db, query, values });
}

export async function sqlExecute(db: string, query: string, values: SqlValue[]): Promise<ExecuteResult> {
  const answer = await call<unknown>('plugin:sql|execute', { db, query, values });
  // The family answers [rowsAffected, lastInsertId].
  if (Array.isArray(answer)) return { rowsAffected: Number(answer[0] ?? 0), lastInsertId: Number(answer[1] ?? 0) };
  const o = (answer ?? {}) as Partial<ExecuteResult>;
  return { rowsAffected: Number(o.rowsAffected ?? 0), lastInsertId: Number(o.lastInsertId ?? 0) };
}

/** The device's vault secret of an account, created on first use (OS secret store). */
export function secretGetOrCreate(account: string): Promise<string> {
  return call<string>('plugin:secret|get_or_create', { account });
}

export { errorText };
