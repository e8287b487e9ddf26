// The outbox table, the read-only guard and raw access on real SQLite.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import * as db from './index';
import { installMemoryStorage, repoMigrationLoader } from './testing/vaultTesting';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let serial = 0;
beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  await db.initDB({ kind: 'workspace', workspaceId: `outbox-${++serial}`, userId: 'u1' });
});
afterEach(() => {
  vi.restoreAllMocks();
  db.setScopeReadOnly(false);
  db.setBlockedWriteHandler(null);
});

const rows = () => db.rawQuery<db.OutboxRow>('SELECT * FROM sync_outbox ORDER BY id');
const entry = (over: Partial<db.OutboxEntry> = {}): db.OutboxEntry => ({
  userId: 'u1',
  entity: 'procedures',
  op: 'push',
  dedupeKey: 'tka',
  payload: { id: 'tka', name: 'Total Knee' },
  ...over,
});

describe('enqueueOutbox', () => {
  it('keeps one row per stored key: the later payload, a fresh try count and a larger id', async () => {
    const first = await db.enqueueOutbox(entry());
    await db.bumpOutboxFailure(first!, 3, 'HTTP 500', 0);
    const second = await db.enqueueOutbox(entry({ userId: 'u2', payload: { id: 'tka', name: 'TKA' } }));
    expect(second).toBeGreaterThan(first!);
    const all = await rows();
    expect(all).toHaveLength(1);
    expect(all[0]).toMatchObject({
      id: second,
      user_id: 'u2',
      dedupe_key: 'procedures:push:tka',
      payload: '{"id":"tka","name":"TKA"}',
      attempts: 0,
      last_error: null,
    });
  });

  it('keeps both rows for another operation, and stores "{}" for an absent payload', async () => {
    await db.enqueueOutbox(entry());
    await db.enqueueOutbox(entry({ op: 'delete', payload: undefined }));
    expect((await rows()).map((r) => [r.dedupe_key, r.payload])).toEqual([
      ['procedures:push:tka', '{"id":"tka","name":"Total Knee"}'],
      ['procedures:delete:tka', '{}'],
    ]);
    expect(await db.getOutboxPendingCount()).toBe(2);
  });

  it('leaves the queued row when the replacing insert is refused', async () => {
    const first = await db.enqueueOutbox(entry());
    await expect(db.enqueueOutbox(entry({ userId: null as unknown as string }))).rejects.toThrow('NOT NULL');
    expect((await rows()).map((r) => r.id)).toEqual([first]);
    // The vault is usable afterwards (the transaction ended).
    expect(await db.enqueueOutbox(entry({ dedupeKey: 'tha' }))).toBeGreaterThan(first!);
  });
});

describe('due rows and failures', () => {
  it('answers at most 25 due rows, lowest ids first', async () => {
    const ids: number[] = [];
    for (let k = 0; k < 30; k++) ids.push((await db.enqueueOutbox(entry({ dedupeKey: `p${k}` })))!);
    expect((await db.getDueOutboxRows()).map((r) => r.id)).toEqual(ids.slice(0, 25));
    expect((await db.getDueOutboxRows(3)).map((r) => r.id)).toEqual(ids.slice(0, 3));
  });

  it('holds a bumped row back by its delay until the backoff is cleared', async () => {
    const id = (await db.enqueueOutbox(entry()))!;
    await db.bumpOutboxFailure(id, 1, new Error('x'.repeat(2000)), 30.4);
    expect(await db.getDueOutboxRows()).toEqual([]);
    const [row] = await db.rawQuery<{ attempts: number; last_error: string; wait: number }>(
      "SELECT attempts, last_error, CAST(round((julianday(next_attempt_at) - julianday('now')) * 86400) AS INTEGER) AS wait FROM sync_outbox",
    );
    expect(row.attempts).toBe(1);
    expect(row.last_error).toBe('x'.repeat(500));
    expect(row.wait).toBeGreaterThanOrEqual(29);
    expect(row.wait).toBeLessThanOrEqual(30);
    await db.clearOutboxBackoff();
    expect((await db.getDueOutboxRows()).map((r) => r.id)).toEqual([id]);
  });

  it('binds the delay and the error text as values', async () => {
    const id = (await db.enqueueOutbox(entry()))!;
    await db.bumpOutboxFailure(id, 2, "'); DROP TABLE sync_outbox; --", Number.NaN);
    expect(await db.rawQuery('SELECT last_error FROM sync_outbox')).toEqual([{ last_error: "'); DROP TABLE sync_outbox; --" }]);
    await db.bumpOutboxFailure(id, 3, null, 5);
    expect(await db.rawQuery('SELECT attempts, last_error FROM sync_outbox')).toEqual([{ attempts: 3, last_error: '' }]);
  });

  it('removes rows by id and the rows of other accounts', async () => {
    const a = (await db.enqueueOutbox(entry({ dedupeKey: 'a' })))!;
    await db.enqueueOutbox(entry({ dedupeKey: 'b', userId: 'u2' }));
    await db.enqueueOutbox(entry({ dedupeKey: 'c', userId: 'u3' }));
    await db.enqueueOutbox(entry({ dedupeKey: 'd' }));
    expect(await db.deleteOutboxRowsForOtherUsers('')).toBe(0);
    expect(await db.deleteOutboxRowsForOtherUsers('u1')).toBe(2);
    await db.deleteOutboxRow(a);
    expect((await rows()).map((r) => r.dedupe_key)).toEqual(['procedures:push:d']);
  });
});

describe('read-only guard', () => {
  it('refuses every guarded write with the exact message, calling the handler once per refusal; the queue keeps its bookkeeping', async () => {
    const id = (await db.enqueueOutbox(entry()))!;
    const blocked = vi.fn();
    db.setBlockedWriteHandler(blocked);
    db.setScopeReadOnly('yes');
    const refusals = [
      db.enqueueOutbox(entry({ dedupeKey: 'other' })),
      db.guardedExecute("INSERT INTO subspecialties (id, name) VALUES ('x', 'X')"),
    ];
    for (const r of refusals) await expect(r).rejects.toThrow(new Error(db.READ_ONLY_MESSAGE));
    expect(db.READ_ONLY_MESSAGE).toBe('This program is offline — shared content is read-only until you reconnect.');
    expect(blocked).toHaveBeenCalledTimes(refusals.length);
    expect((await rows()).map((r) => [r.id, r.attempts])).toEqual([[id, 0]]);

    // Rescheduling, a forced retry and removing a pushed row change only the queue: no refusal, no notice.
    await db.bumpOutboxFailure(id, 1, 'e', 10);
    await db.clearOutboxBackoff();
    expect((await rows()).map((r) => [r.id, r.attempts])).toEqual([[id, 1]]);
    await db.deleteOutboxRow(id);
    expect(await rows()).toEqual([]);
    expect(blocked).toHaveBeenCalledTimes(refusals.length);

    // A failing handler does not hide the refusal; raw access still writes.
    db.setBlockedWriteHandler(() => {
      throw new Error('handler broke');
    });
    await expect(db.enqueueOutbox(entry({ dedupeKey: 'again' }))).rejects.toThrow(db.READ_ONLY_MESSAGE);
    await db.rawExecute("INSERT INTO subspecialties (id, name) VALUES ('raw', 'Raw')");
    expect(await db.rawQuery("SELECT name FROM subspecialties WHERE id = 'raw'")).toEqual([{ name: 'Raw' }]);
    db.setScopeReadOnly(0);
    await db.guardedExecute("INSERT INTO subspecialties (id, name) VALUES ('x', 'X')");
  });
});

describe('raw access', () => {
  it('tags a failed statement with its table once', async () => {
    await db.rawExecute("INSERT INTO subspecialties (id, name) VALUES ('s', 'S')");
    const fail = db.rawExecute("INSERT INTO procedures (id, subspecialty_id, name) VALUES ('p', 'missing', 'P')");
    await expect(fail).rejects.toThrow(/^\[table:procedures\] .*FOREIGN KEY/);
    await expect(db.rawExecute('UPDATE nosuch SET a = 1')).rejects.toThrow(/^\[table:nosuch\] /);
    await expect(db.rawExecute('PRAGMA nonsense(')).rejects.not.toThrow(/\[table:/);
  });

  it.each([
    ['a plain text', 'INSERT INTO media VALUES (1)', 'boom', '[table:media] boom'],
    ['an already tagged text', 'DELETE FROM media', '[table:x] boom', '[table:x] boom'],
    ['an error', 'UPDATE procedures SET a = 1', new Error('boom'), '[table:procedures] boom'],
    ['an already tagged error', 'UPDATE procedures SET a = 1', new Error('[table:a] boom'), '[table:a] boom'],
    ['a statement without a table', 'VACUUM', new Error('boom'), 'boom'],
  ])('tagTableError: %s', (_label, sql, error, message) => {
    const out = db.tagTableError(sql, error);
    expect(typeof out === 'string' ? out : (out as Error).message).toBe(message);
  });
});
