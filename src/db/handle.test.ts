// Transactions and shared writes on a real vault connection: what a caller
// that joined a shared write finds once that write has ended.
import { describe, expect, it } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { joinSharedWrite, openVault, withSharedWrite, withTransaction, type SqlHandle } from './handle';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });

let serial = 0;
async function freshVault(): Promise<SqlHandle> {
  const h = await openVault(`sqlite:handle_${++serial}.db`);
  await h.execute('CREATE TABLE t (v TEXT)');
  return h;
}
const values = async (h: SqlHandle) => (await h.select<{ v: string }>('SELECT v FROM t ORDER BY v')).map((r) => r.v);

describe('a handle kept from a shared write that has ended', () => {
  it('opens no transaction past the gate: a transaction begun beside it still starts, and both land', async () => {
    const h = await freshVault();
    let joined!: SqlHandle;
    await withSharedWrite(h, async (tx) => {
      joined = joinSharedWrite(h);
      await tx.execute("INSERT INTO t VALUES ('shared')");
    });

    let letGo!: () => void;
    const held = new Promise<void>((r) => (letGo = r));
    let inside!: () => void;
    const started = new Promise<void>((r) => (inside = r));
    const late = withTransaction(joined, async (t) => {
      await t.execute("INSERT INTO t VALUES ('late')");
      inside();
      await held;
    });
    await started;
    const beside = withTransaction(h, async (t) => {
      await t.execute("INSERT INTO t VALUES ('beside')");
    });
    letGo();
    await expect(late).resolves.toBeUndefined();
    await expect(beside).resolves.toBeUndefined();
    expect(await values(h)).toEqual(['beside', 'late', 'shared']);
  });

  it('sends a plain statement through the gate, not into the transaction open at the time', async () => {
    const h = await freshVault();
    let joined!: SqlHandle;
    await withSharedWrite(h, async () => {
      joined = joinSharedWrite(h);
    });
    let letGo!: () => void;
    const held = new Promise<void>((r) => (letGo = r));
    let inside!: () => void;
    const started = new Promise<void>((r) => (inside = r));
    const other = withTransaction(h, async (t) => {
      await t.execute("INSERT INTO t VALUES ('rolled back')");
      inside();
      await held;
      throw new Error('undo');
    });
    await started;
    const stray = joined.execute("INSERT INTO t VALUES ('kept')");
    letGo();
    await expect(other).rejects.toThrow('undo');
    await stray;
    expect(await values(h)).toEqual(['kept']);
  });
});
