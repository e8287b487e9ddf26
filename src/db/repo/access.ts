/**
 * The repositories' one door to the vault core: statements on the active
 * vault (writes through the read-only guard), statements on the personal
 * vault (settings and OR sessions, never guarded), and transactions on the
 * active vault. Nothing else in src/db/repo touches handles. Inside a shared
 * write (handle.ts) every one of them joins its transaction.
 */
import { assertWritable, guardedExecute } from '../guard';
import { joinSharedWrite, type SqlHandle } from '../handle';
import type { ExecuteResult, SqlValue } from '../native';
import { withTransaction } from '../tx';
import { getActiveHandle, getPersonalHandle } from '../vault';

export type ExecResult = ExecuteResult;

export interface Statements {
  select<T = Record<string, unknown>>(sql: string, values?: unknown[]): Promise<T[]>;
  execute(sql: string, values?: unknown[]): Promise<ExecResult>;
}

export interface VaultAccess {
  /** The active vault; `execute` is a guarded write. */
  active: Statements;
  /** The personal vault (the active one when no personal vault is open); not guarded. */
  personal: Statements;
  /** True while the active and the personal handle are the same vault (the personal scope). */
  personalIsActive(): boolean;
  /**
   * Runs `fn` inside BEGIN … COMMIT on the active vault, every write guarded;
   * a throw rolls everything back. Callers validate and encrypt before they
   * open the transaction, so nothing but SQL runs inside it.
   */
  transaction<T>(fn: (tx: Statements) => Promise<T>): Promise<T>;
}

const bound = (values: unknown[] | undefined) => (values ?? []) as SqlValue[];

function plain(handle: () => SqlHandle): Statements {
  return {
    select: <T>(sql: string, values?: unknown[]) => joinSharedWrite(handle()).select<T>(sql, bound(values)),
    execute: (sql, values) => joinSharedWrite(handle()).execute(sql, bound(values)),
  };
}

const access: VaultAccess = {
  active: {
    select: <T>(sql: string, values?: unknown[]) => joinSharedWrite(getActiveHandle()).select<T>(sql, bound(values)),
    execute: (sql, values) => guardedExecute(sql, bound(values)),
  },
  personal: plain(getPersonalHandle),
  personalIsActive: () => getActiveHandle().name === getPersonalHandle().name,
  async transaction(fn) {
    // Refused before BEGIN in a read-only scope, so nothing is opened or written.
    assertWritable();
    return withTransaction(joinSharedWrite(getActiveHandle()), (tx) =>
      fn({
        select: <T>(sql: string, values?: unknown[]) => tx.select<T>(sql, bound(values)),
        execute: (sql, values) => guardedExecute(sql, bound(values), tx),
      }),
    );
  },
};

export function vault(): VaultAccess {
  return access;
}
