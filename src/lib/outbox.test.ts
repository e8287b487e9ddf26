// The outbox drainer on a real vault (SQL family through selvane-bridge-host)
// with scripted dispatchers, a controlled clock and a hand-driven timer.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { createCircuitBreaker } from './breaker';
import { createOutbox, outboxBackoffSeconds, outboxDedupeKey, type Outbox } from './outbox';
import { CloudWriteError, DeferredPushError, type OutboxPayload } from './push';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const ME = 'acct-me';
const OTHER = 'acct-other';

let serial = 0;
let clockMs = 0;
let session: string | null = ME;
let calls: [string, OutboxPayload][] = [];
/** What each dispatch does, by "<entity>:<op>" (default: succeed). */
let behaviour: Record<string, (p: OutboxPayload) => Promise<void>> = {};
let outbox: Outbox;
/** Session renewals the drainer asked for, and whether they work (default: no new session). */
let renewals = 0;
let renewWorks = false;

const KEYS = ['procedures:push', 'procedures:delete', 'surgeons:push', 'preferences:push'];
const dispatchers = Object.fromEntries(
  KEYS.map((k) => [k, async (p: OutboxPayload) => {
    calls.push([k, p]);
    await behaviour[k]?.(p);
  }]),
);

function makeOutbox(extra: Parameters<typeof createOutbox>[0] = {}) {
  return createOutbox({
    dispatchers,
    getSessionAccount: async () => session,
    refreshSession: async () => {
      renewals++;
      return renewWorks;
    },
    breaker: createCircuitBreaker({ now: () => clockMs }),
    networkEvents: null,
    ...extra,
  });
}

const rows = () => db.rawQuery<db.OutboxRow>('SELECT * FROM sync_outbox ORDER BY id');
const pushed = () => calls.map(([k, p]) => `${k}:${String((p.row as { id?: string } | undefined)?.id ?? p.id)}`);
const procedure = (id: string, name = id) => ({ userId: ME, row: { id, name } });
/** Queues rows straight into the table (no tick started). */
async function queue(n: number, userId = ME, entity = 'procedures') {
  for (let i = 1; i <= n; i++) {
    await db.rawExecute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, ?, ?, ?, ?)', [
      userId, entity, 'push', `${entity}:push:r${i}`, JSON.stringify({ userId, row: { id: `r${i}` } }),
    ]);
  }
}
const fail = (status: number, fields: Record<string, string> = {}) => async () => {
  throw new CloudWriteError({ message: `HTTP ${status}`, ...fields }, status);
};
/** Seconds from the engine's now to each row's next attempt. */
const delays = async () =>
  (await db.rawQuery<{ d: number }>(
    "SELECT CAST(strftime('%s', next_attempt_at) AS INTEGER) - CAST(strftime('%s', 'now') AS INTEGER) AS d FROM sync_outbox ORDER BY id",
  )).map((r) => r.d);

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  calls = [];
  behaviour = {};
  session = ME;
  renewals = 0;
  renewWorks = false;
  clockMs = 1_000_000;
  await db.initDB({ kind: 'workspace', workspaceId: `drain-${++serial}`, userId: ME });
  outbox = makeOutbox();
});
afterEach(async () => {
  // Let a tick an enqueue started settle before the next test's vault opens.
  session = null;
  await outbox.runOutboxTick();
  vi.restoreAllMocks();
  db.setScopeReadOnly(false);
});

describe('deduplication keys', () => {
  it.each<[string, string, Record<string, unknown>, string]>([
    ['procedure_shared', 'push', { procedureId: 'p1', fields: {} }, 'p1'],
    ['surgeon_subspecialties', 'push', { surgeonId: 's1' }, 's1'],
    ['procedure_overrides', 'push', { procedureId: 'p1', surgeonId: 's1' }, 'p1__s1'],
    ['procedure_steps', 'push', { procedureId: 'p1', surgeonId: 's1' }, 'p1__s1'],
    ['implants', 'push', { procedureId: 'p1', surgeonId: 's1' }, 'p1__s1'],
    ['instruments', 'push', { procedureId: 'p1', surgeonId: 's1' }, 'p1__s1'],
    ['image_annotations', 'delete', { mediaId: 7 }, '7'],
    ['document_annotations', 'push', { row: { id: 5, cloud_id: 'c5' } }, 'c5'],
    ['document_annotations', 'push', { row: { id: 5 } }, '5'],
    ['document_annotations', 'delete', { id: 'c5' }, 'c5'],
    ['preferences', 'push', { key: 'theme' }, 'theme'],
    ['media', 'push', { row: { id: 12 } }, '12'],
    ['media', 'push', { row: { id: 12, cloud_id: 'c12' } }, 'c12'],
    ['media', 'push', { row: { id: 12, cloud_id: '' } }, '12'],
    ['document_annotations', 'push', { row: { id: 5, cloud_id: '' } }, '5'],
    ['media', 'delete', { id: 12 }, '12'],
    ['procedures', 'push', { id: 'p9' }, 'p9'],
  ])('%s:%s %j -> %s', (entity, op, payload, key) => {
    expect(outboxDedupeKey(entity, op, payload)).toBe(key);
  });
});

describe('enqueue', () => {
  it('two edits of one key leave one row with the later payload, due at once', async () => {
    behaviour['procedures:push'] = fail(400);
    await outbox.enqueue('procedures', 'push', procedure('p1', 'Old'));
    await outbox.runOutboxTick();
    await outbox.enqueue('procedures', 'push', procedure('p1', 'New'));
    await outbox.runOutboxTick();
    const all = await rows();
    expect(all).toHaveLength(1);
    expect(JSON.parse(all[0].payload).row.name).toBe('New');
    // The replacing row started with no failures: it was tried again at once.
    expect(calls.map(([, p]) => (p.row as { name: string }).name)).toEqual(['Old', 'New']);
  });

  it('the last intent for a record wins: a delete removes its queued push, a push its queued delete', async () => {
    session = null; // nothing drains
    await outbox.enqueue('procedures', 'push', procedure('p1'));
    await outbox.enqueue('procedures', 'delete', { userId: ME, id: 'p1' });
    await outbox.enqueue('procedures', 'push', procedure('p2'));
    await outbox.enqueue('procedures', 'delete', { userId: ME, id: 'p2' });
    await outbox.enqueue('procedures', 'push', procedure('p2'));
    expect((await rows()).map((r) => r.dedupe_key)).toEqual(['procedures:delete:p1', 'procedures:push:p2']);
  });

  it.each(['media', 'document_annotations'])('a %s delete cancels the push that names the record by either id, and a push the delete', async (entity) => {
    session = null;
    const key = async () => (await rows()).map((r) => r.dedupe_key);
    // A push from before the row had a cloud id, then its push with one, then the delete under the cloud id.
    await outbox.enqueue(entity, 'push', { userId: ME, row: { id: 12 } });
    await outbox.enqueue(entity, 'push', { userId: ME, row: { id: 12, cloud_id: 'c12' } });
    expect(await key()).toEqual([`${entity}:push:c12`]);
    await outbox.enqueue(entity, 'delete', { userId: ME, id: 'c12' });
    expect(await key()).toEqual([`${entity}:delete:c12`]);
    await outbox.enqueue(entity, 'push', { userId: ME, row: { id: 12, cloud_id: 'c12' } });
    expect(await key()).toEqual([`${entity}:push:c12`]);
    await outbox.enqueue(entity, 'delete', { userId: ME, id: 12 });
    expect(await key()).toEqual([`${entity}:delete:12`]);
    await outbox.enqueue(entity, 'push', { userId: ME, row: { id: 12, cloud_id: 'c12' } });
    await outbox.enqueue(entity, 'push', { userId: ME, row: { id: 13, cloud_id: 'c13' } });
    await outbox.enqueue(entity, 'delete', { userId: ME, id: 'c12' });
    expect(await key()).toEqual([`${entity}:push:c13`, `${entity}:delete:c12`]);
  });

  it('a delete queued after a push in backoff is the only thing sent', async () => {
    behaviour['procedures:push'] = fail(500);
    await outbox.enqueue('procedures', 'push', procedure('p1'));
    await outbox.runOutboxTick();
    expect((await rows())[0].attempts).toBe(1);
    behaviour = {};
    await outbox.enqueue('procedures', 'delete', { userId: ME, id: 'p1' });
    await outbox.forceRetryNow();
    expect(pushed()).toEqual(['procedures:push:p1', 'procedures:delete:p1']);
    expect(await rows()).toEqual([]);
  });

  it('is refused in a read-only scope, and without an account', async () => {
    db.setScopeReadOnly(true);
    await expect(outbox.enqueue('procedures', 'push', procedure('p1'))).rejects.toThrow(db.READ_ONLY_MESSAGE);
    db.setScopeReadOnly(false);
    await expect(outbox.enqueue('procedures', 'push', { row: { id: 'p1' } } as never)).rejects.toThrow(
      'A cloud change cannot be queued without the account that owns it.',
    );
    expect(await rows()).toEqual([]);
  });
});

describe('a tick', () => {
  it('pushes due rows oldest first and fetches again after a full batch of 25', async () => {
    await queue(25);
    // A row that becomes due during the tick is reached only through a second fetch.
    behaviour['procedures:push'] = async (p) => {
      if ((p.row as { id: string }).id === 'r25') {
        await db.rawExecute("INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, 'surgeons', 'push', 'k', ?)", [
          ME, JSON.stringify({ userId: ME, row: { id: 'late' } }),
        ]);
      }
    };
    await outbox.runOutboxTick();
    expect(pushed()).toEqual([...Array.from({ length: 25 }, (_, i) => `procedures:push:r${i + 1}`), 'surgeons:push:late']);
    expect(await rows()).toEqual([]);
  });

  it('ends after a batch of 24', async () => {
    await queue(24);
    behaviour['procedures:push'] = async (p) => {
      if ((p.row as { id: string }).id === 'r24') {
        await db.rawExecute("INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, 'surgeons', 'push', 'k', '{}')", [ME]);
      }
    };
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(24);
    expect(await rows()).toHaveLength(1);
  });

  it('keeps its bookkeeping in a read-only scope: pushed rows go, failed rows are rescheduled, no loop', async () => {
    await queue(30);
    db.setScopeReadOnly(true);
    behaviour['procedures:push'] = async (p) => {
      if (Number((p.row as { id: string }).id.slice(1)) % 2 === 0) throw new CloudWriteError({ message: 'bad' }, 400);
    };
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(30);
    const left = await rows();
    expect(left).toHaveLength(15);
    expect(left.every((r) => r.attempts === 1 && r.last_error === 'bad')).toBe(true);
  });

  it('reschedules a failing row after 5, 10, 20 … 640 s, then every 900 s', async () => {
    behaviour['procedures:push'] = fail(400, { details: 'column x', hint: 'h', code: 'PGRST204' });
    await queue(1);
    const seen: number[] = [];
    for (let i = 0; i < 11; i++) {
      await outbox.runOutboxTick();
      const [d] = await delays();
      seen.push(d);
      await db.clearOutboxBackoff();
    }
    const expected = [5, 10, 20, 40, 80, 160, 320, 640, 900, 900, 900];
    expect(expected).toEqual(Array.from({ length: 11 }, (_, i) => outboxBackoffSeconds(i + 1)));
    seen.forEach((d, i) => expect(Math.abs(d - expected[i])).toBeLessThanOrEqual(1));
    const [row] = await rows();
    expect(row.attempts).toBe(11);
    expect(row.last_error).toBe('HTTP 400 | column x | h | PGRST204');
  });

  it('drops a row-level-security refusal and goes on with the next row', async () => {
    await queue(2);
    behaviour['procedures:push'] = async (p) => {
      if ((p.row as { id: string }).id === 'r1') {
        throw new CloudWriteError({ code: '42501', message: 'new row violates row-level security policy' }, 403);
      }
    };
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(2);
    expect(await rows()).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(
      '[DovelOutbox]',
      'dropping row 1 (procedures:push) — permanently rejected: new row violates row-level security policy | 42501',
    );
  });

  it('drops a row that has no dispatcher, and reads a payload that is not JSON as empty', async () => {
    await db.rawExecute("INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, 'bogus', 'push', 'b', '{}')", [ME]);
    await db.rawExecute("INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, 'surgeons', 'push', 's', 'not json')", [ME]);
    await outbox.runOutboxTick();
    expect(console.warn).toHaveBeenCalledWith('[DovelOutbox]', 'no dispatcher for', 'bogus:push', '— dropping row', 1);
    expect(calls).toEqual([['surgeons:push', { userId: ME }]]);
    expect(await rows()).toEqual([]);
  });

  it('a scope change during a push stops the tick; the rows wait in their own vault', async () => {
    const first = db.getActiveScope();
    await queue(3);
    behaviour['procedures:push'] = async () => {
      await db.initDB({ kind: 'workspace', workspaceId: `elsewhere-${serial}`, userId: ME });
    };
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(1);
    await db.initDB({ ...first, userId: ME });
    expect(await rows()).toHaveLength(3);
  });

  it('tells the pending-count listeners after every tick', async () => {
    const counts: number[] = [];
    outbox.onPendingCountChange((n) => counts.push(n));
    await queue(2);
    behaviour['procedures:push'] = fail(400);
    await outbox.runOutboxTick();
    behaviour = {};
    await outbox.forceRetryNow();
    expect(counts).toEqual([2, 0]);
  });
});

describe('sessions and accounts', () => {
  it('keeps queued rows while signed out and delivers them after sign-in', async () => {
    const auth: boolean[] = [];
    outbox.onAuthProblem((p) => auth.push(p));
    session = null;
    await outbox.enqueue('procedures', 'push', procedure('p1'));
    await outbox.enqueue('surgeons', 'push', { userId: ME, row: { id: 's1' } });
    await outbox.runOutboxTick();
    expect(calls).toEqual([]);
    expect(await rows()).toHaveLength(2);
    session = ME;
    await outbox.runOutboxTick();
    expect(pushed()).toEqual(['procedures:push:p1', 'surgeons:push:s1']);
    expect(await rows()).toEqual([]);
    expect(auth).toEqual([true, false]);
  });

  it('a refused access token renews the session once per drain and tries again; a second refusal keeps the row', async () => {
    renewWorks = true;
    const auth: boolean[] = [];
    outbox.onAuthProblem((p) => auth.push(p));
    await queue(2);
    let refusals = 1;
    behaviour['procedures:push'] = async () => {
      if (refusals-- > 0) throw new CloudWriteError({ code: 'PGRST301', message: 'JWT expired' }, 401);
    };
    await outbox.runOutboxTick();
    expect([renewals, pushed()]).toEqual([1, ['procedures:push:r1', 'procedures:push:r1', 'procedures:push:r2']]);
    expect(await rows()).toEqual([]);
    expect(auth).toEqual([]);

    // Refused again after the renewal: the row waits untouched and the problem is raised.
    calls = [];
    await queue(1);
    behaviour['procedures:push'] = fail(401, { message: 'JWT expired' });
    await outbox.runOutboxTick();
    expect([renewals, calls.length]).toEqual([2, 2]);
    expect((await rows()).map((r) => [r.attempts, r.last_error])).toEqual([[0, null]]);
    expect(auth).toEqual([true]);

    // A renewal that brings no session: one try, the problem stays.
    renewWorks = false;
    calls = [];
    await outbox.runOutboxTick();
    expect([renewals, calls.length, auth]).toEqual([3, 1, [true]]);
  });

  it('never pushes a row of another account with this session', async () => {
    await queue(2, OTHER, 'surgeons');
    await queue(1, ME);
    await outbox.runOutboxTick();
    expect(calls.map(([k, p]) => [k, p.userId])).toEqual([['procedures:push', ME]]);
    expect((await rows()).map((r) => r.user_id)).toEqual([OTHER, OTHER]);
    expect(await outbox.purgeForeignRows(ME)).toBe(2);
    expect(console.warn).toHaveBeenCalledWith(
      '[DovelOutbox]',
      'dropped 2 queued row(s) belonging to another account — they could never pass RLS under this session.',
    );
    expect(await outbox.purgeForeignRows(null)).toBe(0);
  });

  it.each([
    ['401 (also with code 42501)', new CloudWriteError({ code: '42501', message: 'permission denied' }, 401)],
    ['an expired JWT', new CloudWriteError({ code: 'PGRST301', message: 'JWT expired' }, 401)],
    ['a refresh-token failure', new Error('Invalid Refresh Token: Refresh Token Not Found')],
  ])('an authentication failure (%s) keeps the row untouched and stops the tick', async (_name, error) => {
    await queue(2);
    behaviour['procedures:push'] = async () => {
      throw error;
    };
    const auth: boolean[] = [];
    outbox.onAuthProblem((p) => auth.push(p));
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(1);
    const left = await rows();
    expect(left.map((r) => [r.attempts, r.last_error])).toEqual([[0, null], [0, null]]);
    expect(await delays()).toEqual([expect.any(Number), expect.any(Number)]);
    expect((await delays()).every((d) => d <= 0)).toBe(true);
    expect(auth).toEqual([true]);
    expect(outbox.breaker.getState()).toBe('closed');
  });
});

describe('the circuit breaker in the drain', () => {
  it('opens after 5 transient failures, probes after the waits, and recovery delivers in queue order', async () => {
    await queue(8);
    const down: boolean[] = [];
    outbox.onServiceDown((d) => down.push(d));
    behaviour['procedures:push'] = fail(503);
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(5);
    expect(outbox.getSyncHealth()).toEqual({ state: 'open', msUntilRetry: 30_000 });

    await db.clearOutboxBackoff();
    await outbox.runOutboxTick(); // still open: nothing tried
    expect(calls).toHaveLength(5);

    clockMs += 30_000;
    await outbox.runOutboxTick(); // one probe, fails
    expect(calls).toHaveLength(6);
    expect(outbox.getSyncHealth()).toEqual({ state: 'open', msUntilRetry: 60_000 });

    behaviour = {};
    clockMs += 60_000;
    await db.clearOutboxBackoff();
    calls = [];
    await outbox.runOutboxTick();
    expect(pushed()).toEqual(Array.from({ length: 8 }, (_, i) => `procedures:push:r${i + 1}`));
    expect(outbox.getSyncHealth()).toEqual({ state: 'closed', msUntilRetry: 0 });
    // open, half-open, open again, half-open, closed
    expect(down).toEqual([true, true, true, true, false]);
  });

  it('a WebKit network failure counts as transient', async () => {
    await queue(6);
    behaviour['procedures:push'] = async () => {
      throw new CloudWriteError({ message: 'TypeError: Load failed' }, 0);
    };
    await outbox.runOutboxTick();
    expect(calls).toHaveLength(5);
    expect(outbox.breaker.getState()).toBe('open');
  });

  it('hands the half-open probe back after an authentication error', async () => {
    await queue(6);
    behaviour['procedures:push'] = fail(503);
    await outbox.runOutboxTick();
    clockMs += 30_000;
    behaviour['procedures:push'] = fail(401, { message: 'JWT expired' });
    await db.clearOutboxBackoff();
    await outbox.runOutboxTick();
    expect(outbox.breaker.getState()).toBe('half-open');
    behaviour = {};
    await outbox.runOutboxTick(); // a new probe is handed out, and it succeeds
    expect(outbox.breaker.getState()).toBe('closed');
    expect(await rows()).toEqual([]);
  });

  it('a push deferred for the vault key leaves the breaker alone', async () => {
    await queue(6);
    behaviour['procedures:push'] = async () => {
      throw new DeferredPushError('deferred');
    };
    for (let i = 0; i < 3; i++) {
      await outbox.runOutboxTick();
      await db.clearOutboxBackoff();
    }
    expect(outbox.breaker.getState()).toBe('closed');
    expect((await rows()).every((r) => r.attempts === 3)).toBe(true);
  });

  it('forceRetryNow makes every row due, resets the breaker and drains', async () => {
    await queue(5);
    behaviour['procedures:push'] = fail(503);
    await outbox.runOutboxTick();
    expect(outbox.breaker.getState()).toBe('open');
    behaviour = {};
    await outbox.forceRetryNow();
    expect(await rows()).toEqual([]);
    expect(outbox.breaker.getState()).toBe('closed');
  });
});

describe('the ticker', () => {
  it('ticks every 7,000 ms from the first start, at once, and when the network returns', async () => {
    const timers: { fn: () => void; ms: number }[] = [];
    const cleared: unknown[] = [];
    const online = new EventTarget();
    const ticking = makeOutbox({
      setInterval: (fn, ms) => timers.push({ fn, ms }),
      clearInterval: (h) => cleared.push(h),
      networkEvents: online,
    });
    session = null;
    await queue(1);
    ticking.startOutboxTicker();
    ticking.startOutboxTicker();
    expect(timers.map((t) => t.ms)).toEqual([7_000]);
    await ticking.runOutboxTick();
    session = ME;
    online.dispatchEvent(new Event('online'));
    await ticking.runOutboxTick();
    expect(pushed()).toEqual(['procedures:push:r1']);
    await queue(1);
    timers[0].fn();
    await ticking.runOutboxTick();
    expect(calls).toHaveLength(2);
    ticking.stopOutboxTicker();
    expect(cleared).toEqual([1]);
  });

  it('an enqueue during a running tick is pushed by that tick', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    behaviour['surgeons:push'] = () => gate;
    await outbox.enqueue('surgeons', 'push', { userId: ME, row: { id: 's1' } });
    await outbox.enqueue('procedures', 'push', procedure('p1'));
    release();
    await outbox.runOutboxTick();
    expect(pushed()).toEqual(['surgeons:push:s1', 'procedures:push:p1']);
    expect(await rows()).toEqual([]);
  });
});

describe('delayed rows', () => {
  const timers = () => {
    const armed: { fn: () => void; ms: number; cleared: boolean }[] = [];
    const box = makeOutbox({
      setTimeout: (fn, ms) => armed.push({ fn, ms, cleared: false }) - 1,
      clearTimeout: (h) => void (armed[h as number].cleared = true),
    });
    return { armed, box };
  };
  const dueIn = async () =>
    (await db.rawQuery<{ d: number }>(
      "SELECT (julianday(next_attempt_at) - julianday('now')) * 86400000 AS d FROM sync_outbox ORDER BY id",
    )).map((r) => Math.round(r.d / 1000));

  it('waits until due, re-enqueueing restarts the wait, and makeDueNow flushes only the keys named', async () => {
    const { armed, box } = timers();
    await box.enqueue('procedures', 'push', procedure('p1', 'Draft'), { delayMs: 60_000 });
    await box.enqueue('procedures', 'push', procedure('p2'), { delayMs: 60_000 });
    await box.runOutboxTick();
    expect(calls).toEqual([]);
    expect(await dueIn()).toEqual([60, 60]);

    await box.enqueue('procedures', 'push', procedure('p1', 'Final'), { delayMs: 120_000 });
    expect((await rows()).map((r) => r.dedupe_key)).toEqual(['procedures:push:p2', 'procedures:push:p1']);
    expect(await dueIn()).toEqual([60, 120]);
    expect(armed.map((t) => [t.ms, t.cleared])).toEqual([[61_000, true], [61_000, false], [121_000, false]]);

    await box.makeDueNow(['procedures:push:p1']);
    expect(pushed()).toEqual(['procedures:push:p1']);
    expect((calls[0][1].row as { name: string }).name).toBe('Final');
    expect((await rows()).map((r) => r.dedupe_key)).toEqual(['procedures:push:p2']);
    expect(armed[2].cleared).toBe(true);
    await box.makeDueNow();
    expect(pushed()).toEqual(['procedures:push:p1', 'procedures:push:p2']);
  });

  it('the timer of a delayed row starts the tick that pushes it; a row in backoff is not flushed', async () => {
    const { armed, box } = timers();
    behaviour['procedures:push'] = fail(500);
    await box.enqueue('procedures', 'push', procedure('p1'));
    await box.runOutboxTick();
    behaviour = {};
    await box.enqueue('procedures', 'push', procedure('p2'), { delayMs: 1 });
    await db.rawExecute("UPDATE sync_outbox SET next_attempt_at = datetime('now', '-1 seconds') WHERE dedupe_key = 'procedures:push:p2'");
    armed[0].fn();
    await box.runOutboxTick();
    expect(pushed()).toEqual(['procedures:push:p1', 'procedures:push:p2']);
    await box.makeDueNow();
    expect(calls).toHaveLength(2);
    expect((await rows()).map((r) => [r.dedupe_key, r.attempts])).toEqual([['procedures:push:p1', 1]]);
  });

  it('without a delay (or with a useless one) a row is due at once', async () => {
    session = null;
    for (const delayMs of [undefined, 0, -5, Number.NaN]) {
      await outbox.enqueue('procedures', 'push', procedure(`p${String(delayMs)}`), { delayMs });
    }
    expect((await delays()).every((d) => d <= 0)).toBe(true);
  });
});

describe('writeAndQueue', () => {
  const names = async () => (await db.rawQuery<{ id: string }>('SELECT id FROM subspecialties ORDER BY id')).map((r) => r.id);
  const keys = async () => (await rows()).map((r) => r.dedupe_key);
  const change = (id: string) => ({ entity: 'procedures', op: 'push', payload: procedure(id) });

  it('commits the repository writes and their rows together, then drains', async () => {
    const result = await outbox.writeAndQueue(
      async () => {
        await db.createSubspecialty({ id: 'knee', name: 'Knee' });
        // A repository function with a transaction of its own joins as a savepoint.
        await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'TKA' });
        return (await db.getProcedures()).length;
      },
      (n) => [change(`tka-${n}`), { ...change('tha'), delayMs: 60_000 }],
    );
    expect(result).toBe(1);
    expect(await names()).toEqual(['knee']);
    await outbox.runOutboxTick();
    expect(pushed()).toEqual(['procedures:push:tka-1']);
    expect(await keys()).toEqual(['procedures:push:tha']);
  });

  it.each<[string, () => Promise<unknown>, (() => unknown[]) | unknown[], string]>([
    ['the write throws', async () => {
      await db.createSubspecialty({ id: 'knee', name: 'Knee' });
      throw new Error('disk full');
    }, [change('p1')], 'disk full'],
    ['a change has no account', async () => db.createSubspecialty({ id: 'knee', name: 'Knee' }),
      () => [change('p1'), { entity: 'procedures', op: 'push', payload: { row: { id: 'p2' } } }],
      'A cloud change cannot be queued without the account that owns it.'],
    ['a repository call fails', async () => {
      await db.createSubspecialty({ id: 'knee', name: 'Knee' });
      await db.createSubspecialty({ id: 'knee', name: 'Knee again' });
    }, [change('p1')], 'UNIQUE'],
  ])('when %s, nothing is written or queued and it rejects', async (_, write, changes, message) => {
    await expect(outbox.writeAndQueue(write, changes as never)).rejects.toThrow(message);
    expect(await names()).toEqual([]);
    expect(await keys()).toEqual([]);
    // The vault is usable at once: the transaction ended.
    await db.createSubspecialty({ id: 'hip', name: 'Hip' });
    expect(await names()).toEqual(['hip']);
  });

  it('an empty list just runs the write; a read-only scope refuses it', async () => {
    expect(await outbox.writeAndQueue(async () => db.createSubspecialty({ id: 'knee', name: 'Knee' }).then(() => 7), [])).toBe(7);
    expect(await names()).toEqual(['knee']);
    db.setScopeReadOnly(true);
    await expect(outbox.writeAndQueue(() => db.createSubspecialty({ id: 'hip', name: 'Hip' }), [change('p1')])).rejects.toThrow(
      db.READ_ONLY_MESSAGE,
    );
    db.setScopeReadOnly(false);
    expect(await names()).toEqual(['knee']);
    expect(await keys()).toEqual([]);
  });

  it('other writers wait for it: a second shared write, the pull and the queue see it only committed', async () => {
    session = null;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const first = outbox.writeAndQueue(async () => {
      await db.createSubspecialty({ id: 'knee', name: 'Knee' });
      await held;
      throw new Error('given up');
    }, [change('p1')]);
    await vi.waitFor(async () => expect(await db.getSubspecialties()).toHaveLength(1));
    const seen: string[][] = [];
    const second = outbox.writeAndQueue(async () => {
      seen.push(await names());
      await db.createSubspecialty({ id: 'hip', name: 'Hip' });
    }, [change('p2')]);
    const pullWrite = db.rawExecute("INSERT INTO subspecialties (id, name) VALUES ('spine', 'Spine')");
    const queueRead = db.getActiveHandle().select<{ id: string }>('SELECT id FROM subspecialties');
    release();
    await expect(first).rejects.toThrow('given up');
    await Promise.all([second, pullWrite]);
    expect((await queueRead).map((r) => r.id)).not.toContain('knee');
    expect(seen).toHaveLength(1);
    expect(seen[0]).not.toContain('knee');
    expect(await names()).toEqual(['hip', 'spine']);
    expect(await keys()).toEqual(['procedures:push:p2']);
  });
});

describe('reconnects', () => {
  it('one "online" and a report of the same reconnect make one tick, then the listeners run', async () => {
    const online = new EventTarget();
    const box = makeOutbox({ setInterval: () => 1, clearInterval: () => undefined, networkEvents: online });
    box.startOutboxTicker();
    await box.runOutboxTick();
    const order: string[] = [];
    behaviour['procedures:push'] = async () => void order.push('tick');
    const off = box.onReconnect(() => order.push('listener'));
    await queue(1);
    online.dispatchEvent(new Event('online'));
    await box.reportReconnect();
    expect(order).toEqual(['tick', 'listener']);
    off();
    box.stopOutboxTicker();
    online.dispatchEvent(new Event('online'));
    await box.runOutboxTick();
    expect(order).toEqual(['tick', 'listener']);
  });
});
