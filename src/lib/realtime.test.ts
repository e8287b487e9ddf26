// The debounced pull with a controlled clock, and the presence helpers.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installMemoryStorage } from '../db/testing/vaultTesting';
import {
  createPullScheduler,
  editorsOf,
  getDeviceId,
  normaliseTarget,
  readPresenceList,
  realtimePullDelay,
  type RealtimeClock,
} from './realtime';

/** Timers that run only when the test moves the clock. */
function manualClock(random = 0.5) {
  let now = 1_000_000;
  let timers: { at: number; fn: () => void; id: number }[] = [];
  let next = 1;
  const clock: RealtimeClock & { advance(ms: number): Promise<void>; pending(): number[] } = {
    now: () => now,
    random: () => random,
    setTimeout(fn, ms) {
      const id = next++;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout(id) {
      timers = timers.filter((t) => t.id !== id);
    },
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.fn();
        await new Promise((r) => setTimeout(r, 0));
      }
      now = end;
    },
    pending: () => timers.map((t) => t.at - now),
  };
  return clock;
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});

describe('realtimePullDelay', () => {
  it.each([
    ['no earlier pull', Infinity, 0, 2500],
    ['no earlier pull, most spread', Infinity, 0.999, 6496],
    ['1,000 ms after a pull began', 1000, 0, 7000],
    ['1,000 ms after a pull began, most spread', 1000, 0.999, 10996],
    ['right after a pull', 0, 0.999, 11996],
    ['a clock that went back counts as right after', -500, 0, 8000],
    ['long after a pull', 60_000, 0.25, 3500],
  ])('%s', (_name, sinceLastPull, r, expected) => {
    expect(realtimePullDelay({ sinceLastPull, rand: () => r })).toBe(expected);
  });
});

describe('createPullScheduler', () => {
  function setup(random = 0.5) {
    const clock = manualClock(random);
    let release: (() => void) | null = null;
    const pulls: string[] = [];
    const callback = vi.fn(async (owner: string) => {
      pulls.push(owner);
      await new Promise<void>((r) => (release = r));
    });
    let owner: string | null = 'u1';
    const s = createPullScheduler({
      owner: () => owner,
      callback: () => callback,
      logLabel: 'change detected →',
      failureLabel: 'failed:',
      clock: () => clock,
    });
    return { clock, s, pulls, finish: () => release?.(), setOwner: (o: string | null) => (owner = o) };
  }

  it('turns ten events within one second into one pull, 2,500 to 6,500 ms after the last', async () => {
    const { clock, s, pulls } = setup(0.5);
    for (let k = 0; k < 10; k++) {
      s.schedule('sync_procedures');
      await clock.advance(100);
    }
    expect(clock.pending()).toEqual([4500 - 100]);
    await clock.advance(4399);
    expect(pulls).toEqual([]);
    await clock.advance(1);
    expect(pulls).toEqual(['u1']);
  });

  it('waits 7,000 to 11,000 ms for an event 1,000 ms after a pull began', async () => {
    const { clock, s, finish } = setup(0);
    s.schedule('subscribed');
    await clock.advance(2500);
    finish();
    await clock.advance(1000);
    s.schedule('sync_media');
    expect(s.pendingDelay).toBe(7000);
  });

  it('gives events during a pull one more pull after it, never two at once', async () => {
    const { clock, s, pulls, finish } = setup(0);
    s.schedule('a');
    await clock.advance(2500);
    expect(pulls.length).toBe(1);
    s.schedule('b');
    s.schedule('c');
    await clock.advance(8000); // fires while the first pull still runs: requeued
    expect(pulls.length).toBe(1);
    finish();
    await clock.advance(20_000);
    expect(pulls.length).toBe(2);
  });

  it('pulls at the latest 10 s after the first unpulled event while events keep coming, also across a running pull', async () => {
    const clock = manualClock(0.999);
    const pullsAt: number[] = [];
    // Each pull takes 3 s of the clock.
    const callback = () => {
      pullsAt.push(clock.now());
      return new Promise<void>((r) => clock.setTimeout(r, 3000));
    };
    const s = createPullScheduler({ owner: () => 'u1', callback: () => callback, logLabel: 'x', failureLabel: 'y', clock: () => clock });
    // Another device edits every 2 s for 60 s.
    const eventsAt: number[] = [];
    for (let k = 0; k < 30; k++) {
      eventsAt.push(clock.now());
      s.schedule('sync_procedure_overrides');
      await clock.advance(2000);
    }
    await clock.advance(20_000);
    expect(pullsAt.length).toBeGreaterThanOrEqual(6);
    // Every event is followed by a pull beginning within 10 s (plus one poll while a pull runs).
    for (const at of eventsAt) expect(pullsAt.find((p) => p >= at)! - at).toBeLessThanOrEqual(10_000 + 500);
  });

  it('does nothing without an owner, and a cancel drops the pending pull', async () => {
    const { clock, s, pulls, setOwner } = setup();
    setOwner(null);
    s.schedule('x');
    expect(clock.pending()).toEqual([]);
    setOwner('u1');
    s.schedule('x');
    s.cancel();
    await clock.advance(20_000);
    expect(pulls).toEqual([]);
  });
});

describe('presence', () => {
  const editing = { entity: 'procedure', entityId: 'p1', field: 'overview', at: 5 };

  it('lists one entry per user, the one that is editing', () => {
    const list = readPresenceList({
      u1: [{ userId: 'u1', name: 'Ana', editing: null }, { userId: 'u1', name: 'Ana', editing }],
      u2: [{ userId: 'u2', name: 'Ben', editing: null }],
    });
    expect(list).toEqual([
      { userId: 'u1', name: 'Ana', editing, at: 5 },
      { userId: 'u2', name: 'Ben', editing: null, at: 0 },
    ]);
  });

  it('counts only the latest meta of one tab (the client library can leave earlier ones behind)', () => {
    const list = readPresenceList({
      u1: [
        { userId: 'u1', name: 'Ana', editing, tab: 't1', trackedAt: 2 },
        { userId: 'u1', name: 'Ana', editing: null, tab: 't1', trackedAt: 3 },
        { userId: 'u1', name: 'Ana', editing: null, tab: 't1', trackedAt: 1 },
      ],
      u2: [
        { userId: 'u2', name: 'Ben', editing: null, tab: 'x', trackedAt: 9 },
        { userId: 'u2', name: 'Ben', editing, tab: 'y', trackedAt: 1 },
      ],
    });
    expect(list.map((e) => [e.userId, e.editing])).toEqual([
      ['u1', null],
      ['u2', editing],
    ]);
  });

  it("names other members editing a target, never this user, matching ids as text", () => {
    const list = readPresenceList({
      u1: [{ userId: 'u1', name: 'Ana', editing }],
      u2: [{ userId: 'u2', name: 'Ben', editing: { ...editing, entityId: '7' } }],
    });
    expect(editorsOf(list, 'u1', 'procedure', 'p1')).toEqual([]);
    expect(editorsOf(list, 'u1', 'procedure', 7).map((e) => e.name)).toEqual(['Ben']);
  });

  it('normalises a target: text id and field, now when no time is given; null clears', () => {
    expect(normaliseTarget({ entity: 'step', entityId: 3, field: 2 }, 99)).toEqual({ entity: 'step', entityId: '3', field: '2', at: 99 });
    expect(normaliseTarget(null, 99)).toBeNull();
  });
});

describe('getDeviceId', () => {
  it('makes one id per installation and keeps it', () => {
    installMemoryStorage();
    const id = getDeviceId();
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(getDeviceId()).toBe(id);
  });
});

describe('channels', () => {
  // A recording stand-in for the cloud client's realtime part.
  function fakeClient() {
    const calls: { channels: { name: string; opts: unknown; bindings: [string, unknown][]; tracked: unknown[] }[]; auth: string[] } = { channels: [], auth: [] };
    let authListener: ((event: string, session: { access_token: string } | null) => void) | null = null;
    const client = {
      auth: {
        getSession: async () => ({ data: { session: { access_token: 'token-1' } } }),
        onAuthStateChange: (fn: typeof authListener) => {
          authListener = fn;
          return { data: { subscription: { unsubscribe: () => (authListener = null) } } };
        },
      },
      realtime: { setAuth: async (t: string) => void calls.auth.push(t) },
      channel(name: string, opts?: unknown) {
        const rec = { name, opts, bindings: [] as [string, unknown][], tracked: [] as unknown[] };
        calls.channels.push(rec);
        const ch = {
          on: (type: string, filter: unknown) => (rec.bindings.push([type, filter]), ch),
          subscribe: (cb: (s: string) => void) => (cb('SUBSCRIBED'), ch),
          track: async (p: unknown) => void rec.tracked.push(p),
          presenceState: () => ({}),
        };
        return ch;
      },
      removeChannel: async () => 'ok',
    };
    return { client, calls, refresh: (t: string) => authListener?.('TOKEN_REFRESHED', { access_token: t }) };
  }

  it('binds the 17 personal tables with the account filter and re-authorises the socket on a token refresh', async () => {
    const { configureRealtime, openPersonalChannel, closePersonalChannel, PERSONAL_SYNC_TABLES } = await import('./realtime');
    const f = fakeClient();
    configureRealtime({ client: f.client as never, clock: manualClock() });
    await openPersonalChannel('u1', () => undefined);
    const [ch] = f.calls.channels;
    expect(ch.name).toBe('slvt-sync-u1');
    expect(ch.bindings).toEqual(PERSONAL_SYNC_TABLES.map((table) => ['postgres_changes', { event: '*', schema: 'public', table, filter: 'user_id=eq.u1' }]));
    f.refresh('token-2');
    await new Promise((r) => setTimeout(r, 0));
    expect(f.calls.auth).toEqual(['token-1', 'token-2']);
    expect(vi.mocked(console.info).mock.calls).toEqual(
      expect.arrayContaining([
        ['[DovelRealtime]', 'subscribed —', 17, 'personal tables'],
        ['[DovelRealtime]', 'realtime auth refreshed'],
      ]),
    );
    closePersonalChannel();
    f.refresh('token-3');
    expect(f.calls.auth).toEqual(['token-1', 'token-2']);
  });

  it('binds the 15 workspace tables, keys presence by account and publishes a cleared target as editing null', async () => {
    const { configureRealtime, openWorkspaceChannel, trackEditingTarget, closeWorkspaceChannel, WORKSPACE_SYNC_TABLES } = await import('./realtime');
    const f = fakeClient();
    configureRealtime({ client: f.client as never, clock: manualClock() });
    await openWorkspaceChannel({ workspaceId: 'w1', userId: 'u1', name: '', onChange: () => undefined });
    const [ch] = f.calls.channels;
    expect([ch.name, ch.opts]).toEqual(['slvt-ws-w1', { config: { presence: { key: 'u1' } } }]);
    expect(WORKSPACE_SYNC_TABLES.length).toBe(15);
    expect(ch.bindings.filter(([t]) => t === 'postgres_changes').map(([, b]) => (b as { filter: string; table: string }).filter)).toEqual(
      WORKSPACE_SYNC_TABLES.map(() => 'workspace_id=eq.w1'),
    );
    await trackEditingTarget({ entity: 'procedure', entityId: 7, field: 'overview', at: 5 });
    await trackEditingTarget(null);
    expect(ch.tracked.map((p) => (p as { name: string; editing: unknown }).editing)).toEqual([
      null,
      { entity: 'procedure', entityId: '7', field: 'overview', at: 5 },
      null,
    ]);
    expect((ch.tracked[0] as { name: string }).name).toBe('Someone');
    expect(vi.mocked(console.info).mock.calls).toContainEqual(['[DovelRealtime]', 'workspace subscribed —', 15]);
    closeWorkspaceChannel();
  });
});
