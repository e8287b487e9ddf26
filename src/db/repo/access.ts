/**
 * The repositories' one door to the vault core: statements on the active
 * vault (writes through the read-only guard), statements on the personal
 * vault (settings and OR sessions, never guarded), and transactions on the
 * active vault. Nothing else in src/db/repo touches handles or the bridge.
 */

export interface ExecResult {
  rowsAffected: number;
  lastInsertId: number | null;
}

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
   * open the transaction so nothing slow or fallible but SQL runs inside it.
   */
  transaction<T>(fn: (tx: Statements) => Promise<T>): Promise<T>;
}

let access: VaultAccess | null = null;

/** Installs the binding to the vault core (done once by src/db/repo/binding.ts). */
export function setVaultAccess(next: VaultAccess | null): void {
  access = next;
}

export function vault(): VaultAccess {
  if (!access) throw new Error('DB not initialized');
  return access;
}
