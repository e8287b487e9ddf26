/**
 * Vault handles: one per vault connection name ("sqlite:<file>"). The SQL
 * family serves one connection per file and runs its calls in order, so a
 * BEGIN … COMMIT sent through one handle is atomic, as long as no other call
 * for that file slips in between. Each file therefore has a gate: while a
 * transaction holds it, ordinary calls wait, and only the transaction's own
 * handle goes through.
 */
import { sqlExecute, sqlExecuteAll, sqlLoad, sqlSelect, type ExecuteResult, type Row, type SqlRunItem, type SqlValue } from './native';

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

/**
 * The handle a transaction's body works through: it passes the gate its
 * transaction holds. Once that transaction has ended, a call still made
 * through it (by code that joined a shared write and went on after its
 * commit) is an ordinary gated call again: sent past the gate, a SAVEPOINT
 * would open a transaction of its own that nothing ends, and the next BEGIN
 * would fail.
 */
class TransactionHandle implements SqlHandle {
  ended: 'committed' | 'rolled back' | null = null;
  private readonly after: VaultHandle;
  constructor(readonly name: string) {
    this.after = new VaultHandle(name);
  }
  select<T = Row>(sql: string, values: SqlValue[] = []): Promise<T[]> {
    return this.ended ? this.after.select<T>(sql, values) : sqlSelect<T>(this.name, sql, values);
  }
  execute(sql: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    return this.ended ? this.after.execute(sql, values) : sqlExecute(this.name, sql, values);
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
 * Runs `fn` while no other call of the page reaches the vault's connection
 * (calls already sent finish first), for work on the vault file itself:
 * copying it, or replacing it under a closed connection.
 */
export function withVaultHeld<T>(name: string, fn: () => Promise<T>): Promise<T> {
  return gateOf(name).hold(fn);
}

/**
 * Runs `items` on the handle's vault as one transaction inside one native
 * call (see sqlExecuteAll), once no transaction of the page holds the vault.
 * Being one call, the run can't be left open half-way by a page that goes
 * away (a reload or a navigation) while it runs.
 */
export async function runAll(handle: SqlHandle, items: SqlRunItem[]): Promise<(string | null)[]> {
  if (handle instanceof TransactionHandle && !handle.ended) throw new Error('A run of its own cannot start inside a transaction.');
  const gate = gateOf(handle.name);
  while (gate.held) await gate.held;
  return sqlExecuteAll(handle.name, items);
}

/**
 * Waits for calls sent together (one vault's connection runs them in the
 * order they were sent) and answers their results; once every call has
 * ended, the first failure in the given order rejects, as it would have
 * stopped calls made one after another.
 */
export async function settled<T extends readonly unknown[]>(calls: T): Promise<{ -readonly [K in keyof T]: Awaited<T[K]> }> {
  const results = await Promise.allSettled(calls);
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
  return results.map((r) => (r as PromiseFulfilledResult<unknown>).value) as { -readonly [K in keyof T]: Awaited<T[K]> };
}

let savepoints = 0;

/**
 * Runs `fn` inside BEGIN … COMMIT on the handle's vault; any failure rolls
 * back and rejects with the first error. Other calls on that vault wait until
 * the transaction ends. Called with a transaction's own handle, `fn` runs in
 * a savepoint of the running transaction: its failure undoes only its own
 * statements and rejects, the outer transaction goes on.
 */
export async function withTransaction<T>(handle: SqlHandle, fn: (tx: SqlHandle) => Promise<T>): Promise<T> {
  if (handle instanceof TransactionHandle && !handle.ended) {
    const name = `sp_${++savepoints}`;
    await handle.execute(`SAVEPOINT ${name}`);
    let result: T;
    try {
      result = await fn(handle);
    } catch (e) {
      if (!handle.ended) {
        await handle.execute(`ROLLBACK TO ${name}`).catch(() => undefined);
        await handle.execute(`RELEASE ${name}`).catch(() => undefined);
      }
      throw e;
    }
    // The transaction it joined may have ended meanwhile; its end took the savepoint with it.
    if (handle.ended === 'rolled back') throw new Error('The write was undone with the transaction it joined.');
    if (!handle.ended) await handle.execute(`RELEASE ${name}`);
    return result;
  }
  const tx = new TransactionHandle(handle.name);
  return gateOf(handle.name).hold(async () => {
    let outcome: 'committed' | 'rolled back' = 'rolled back';
    try {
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
      outcome = 'committed';
      return result;
    } finally {
      tx.ended = outcome;
    }
  });
}

// ---- the shared write
//
// A shared write is a transaction that the repository functions called inside
// it join without being handed its handle: while one is open on a vault, the
// doors of library code (the repositories, guarded writes, plain reads) answer
// its handle for that vault instead of the gated one. The page cannot tell
// which async task a call comes from, so the window is kept narrow and
// exclusive:
// - shared writes of one vault never overlap: each queues on the gate like
//   every transaction, so two writers never share one (and a writer must not
//   start another shared write from inside its own: it would wait for itself);
// - the sync machinery (the pull's writes, the outbox drainer, rawExecute)
//   keeps the gated handle and waits until the shared write has committed;
// - a library call made by other page code while the window is open joins the
//   transaction and commits or rolls back with it, which is why library
//   writes go through shared writes, one at a time, rather than beside them.

const sharedWrites = new Map<string, TransactionHandle>();

/** The handle library code uses for `handle`'s vault: the open shared write's transaction on it, else `handle` itself. */
export function joinSharedWrite(handle: SqlHandle): SqlHandle {
  return sharedWrites.get(handle.name) ?? handle;
}

/**
 * Runs `fn` as a shared write on the handle's vault: one BEGIN … COMMIT that
 * the repository functions `fn` calls join (see above). `fn` gets the
 * transaction's handle for its own statements. A throw rolls back everything
 * and rejects.
 */
export async function withSharedWrite<T>(handle: SqlHandle, fn: (tx: SqlHandle) => Promise<T>): Promise<T> {
  const gated = handle instanceof TransactionHandle ? new VaultHandle(handle.name) : handle;
  return withTransaction(gated, async (tx) => {
    sharedWrites.set(gated.name, tx as TransactionHandle);
    try {
      return await fn(tx);
    } finally {
      sharedWrites.delete(gated.name);
    }
  });
}
