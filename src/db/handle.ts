/**
 * Vault handles: one per vault connection name ("sqlite:<file>"). The SQL
 * family serves one connection per file and runs its calls in order, so a
 * BEGIN … COMMIT sent through one handle is atomic, as long as no other call
 * for that file slips in between. Each file therefore has a gate: while a
 * transaction holds it, ordinary calls wait, and only the transaction's own
 * handle goes through.
 */
import { sqlExecute, sqlLoad, sqlSelect, type ExecuteResult, type Row, type SqlValue } from './native';

export interface SqlHandle {
  /** The connection name handed to plugin:sql|load, e.g. "sqlite:selvane.db". */
  readonly name: string;
  select<T = Row>(sql: string, values?: SqlValue[]): Promise<T[]>;
  execute(sql: string, values?: SqlValue[]): Promise<ExecuteResult>;
}

// Ordinary calls check the gate and send in one synchronous step (the bridge
// posts a call when invoke() is called), so nothing can slip between a
// transaction's BEGIN and its COMMIT.
class Gate {
  held: Promise<void> | null = null;
  private tail: Promise<void> = Promise.resolve();

  /** Queues a transaction; `begin` runs once the gate is free and must send its first call synchronously. */
  async hold<T>(begin: () => Promise<T>): Promise<T> {
    let release!: () => void;
    const mine = new Promise<void>((r) => (release = r));
    const prev = this.tail;
    this.tail = prev.then(() => mine);
    await prev;
    while (this.held) await this.held;
    this.held = mine;
    try {
      return await begin();
    } finally {
      this.held = null;
      release();
    }
  }
}

const gates = new Map<string, Gate>();
const loaded = new Map<string, Promise<string>>();

function gateOf(name: string): Gate {
  let g = gates.get(name);
  if (!g) gates.set(name, (g = new Gate()));
  return g;
}

class VaultHandle implements SqlHandle {
  constructor(readonly name: string) {}

  async select<T = Row>(sql: string, values: SqlValue[] = []): Promise<T[]> {
    const gate = gateOf(this.name);
    while (gate.held) await gate.held;
    return sqlSelect<T>(this.name, sql, values);
  }

  async execute(sql: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const gate = gateOf(this.name);
    while (gate.held) await gate.held;
    return sqlExecute(this.name, sql, values);
  }
}

/** The handle a transaction's body works through: it passes the gate its transaction holds. */
class TransactionHandle implements SqlHandle {
  constructor(readonly name: string) {}
  select<T = Row>(sql: string, values: SqlValue[] = []): Promise<T[]> {
    return sqlSelect<T>(this.name, sql, values);
  }
  execute(sql: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    return sqlExecute(this.name, sql, values);
  }
}

/**
 * Opens (loads once per page) a vault connection and answers its handle.
 * Loading a file again would replace its connection under a running
 * transaction, so a name is loaded only once; a failed load is retried next time.
 */
export async function openVault(name: string): Promise<SqlHandle> {
  let p = loaded.get(name);
  if (!p) {
    p = sqlLoad(name);
    loaded.set(name, p);
    p.catch(() => loaded.delete(name));
  }
  await p;
  return new VaultHandle(name);
}

/**
 * Runs `fn` inside BEGIN … COMMIT on the handle's vault; any failure rolls
 * back and rejects with the first error. Other calls on that vault wait until
 * the transaction ends. Called with a transaction's own handle, `fn` simply
 * joins the running transaction.
 */
export async function withTransaction<T>(handle: SqlHandle, fn: (tx: SqlHandle) => Promise<T>): Promise<T> {
  if (handle instanceof TransactionHandle) return fn(handle);
  const tx = new TransactionHandle(handle.name);
  return gateOf(handle.name).hold(async () => {
    await tx.execute('BEGIN');
    let result: T;
    try {
      result = await fn(tx);
    } catch (e) {
      await tx.execute('ROLLBACK').catch(() => undefined);
      throw e;
    }
    try {
      await tx.execute('COMMIT');
    } catch (e) {
      await tx.execute('ROLLBACK').catch(() => undefined);
      throw e;
    }
    return result;
  });
}
