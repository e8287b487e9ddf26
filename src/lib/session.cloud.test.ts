// The session under a faulty network, against the real backend (selvane-cloud
// over PostgreSQL) with the vault on the real SQL family: an access token the
// service refuses and a refresh answer lost after the service traded the token.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { createCircuitBreaker } from './breaker';
import { setCloudClients } from './cloud';
import { createOutbox } from './outbox';
import { hasCloudServer, startLocalCloud, type LocalCloud } from './testing/localCloud';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

/** A network between client and service that can refuse a token or lose an answer, each a set number of times. */
function faultyNetwork() {
  const faults = { refuseToken: 0, loseRefreshAnswer: 0 };
  const seen: string[] = [];
  const proxy: typeof fetch = async (input, init) => {
    const req = new Request(input, init);
    const url = new URL(req.url);
    const isRefresh = url.pathname === '/auth/v1/token' && url.searchParams.get('grant_type') === 'refresh_token';
    seen.push(isRefresh ? 'refresh' : `${req.method} ${url.pathname}`);
    if (isRefresh && faults.loseRefreshAnswer > 0) {
      faults.loseRefreshAnswer--;
      // The service handles the request (and trades the token); its answer never arrives.
      await (await fetch(req)).arrayBuffer();
      throw new TypeError('Load failed');
    }
    if (url.pathname.startsWith('/rest/v1/') && faults.refuseToken > 0) {
      faults.refuseToken--;
      const headers = new Headers(req.headers);
      headers.set('authorization', 'Bearer not.a.token');
      return fetch(new Request(req, { headers }));
    }
    return fetch(req);
  };
  return { faults, seen, proxy };
}

describe.skipIf(!hasCloudServer)('the session against selvane-cloud', () => {
  let cloud: LocalCloud;

  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    cloud = await startLocalCloud();
  }, 120_000);
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });

  /** An account signed in through a faulty network, its vault open, and a drainer that reports sign-in problems. */
  async function signedInBehind(email: string) {
    const net = faultyNetwork();
    const me = await cloud.signedIn(email, { fetch: net.proxy });
    setCloudClients(me.clients);
    await db.initDB({ kind: 'personal', userId: me.userId });
    const outbox = createOutbox({ breaker: createCircuitBreaker(), networkEvents: null });
    const auth: boolean[] = [];
    outbox.onAuthProblem((p) => auth.push(p));
    return { net, me, outbox, auth };
  }

  it('a refused token is renewed, a lost refresh answer is asked again, and the queued change is pushed', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { net, me, outbox, auth } = await signedInBehind('refresh@example.com');
    const before = (await me.clients.main.auth.getSession()).data.session?.access_token;

    net.faults.refuseToken = 1;
    net.faults.loseRefreshAnswer = 1;
    net.seen.length = 0;
    await outbox.enqueue('procedures', 'push', { userId: me.userId, row: { id: 'kept', name: 'Pushed after the renewal' } });
    await outbox.runOutboxTick();

    expect(net.seen).toEqual(['POST /rest/v1/sync_procedures', 'refresh', 'refresh', 'POST /rest/v1/sync_procedures']);
    expect(await db.rawQuery('SELECT id FROM sync_outbox')).toEqual([]);
    expect(cloud.read(`select name from public.sync_procedures where user_id = '${me.userId}' and id = 'kept'`)).toEqual([
      { name: 'Pushed after the renewal' },
    ]);
    expect(auth).toEqual([]);
    // Still signed in, with a new token that the service accepts.
    const session = (await me.clients.main.auth.getSession()).data.session;
    expect(session?.access_token).toBeTruthy();
    expect(session?.access_token).not.toBe(before);
    const { error } = await me.clients.main.from('sync_procedures').select('id').eq('id', 'kept');
    expect(error).toBeNull();
    await me.clients.main.auth.stopAutoRefresh();
  });

  it('a token refused twice leaves the change queued and raises the sign-in problem', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { net, me, outbox, auth } = await signedInBehind('refused@example.com');

    net.faults.refuseToken = 2;
    // Queued without starting a drain, so the one below is the only one.
    await db.enqueueOutbox({ userId: me.userId, entity: 'procedures', op: 'push', dedupeKey: 'waits', payload: { userId: me.userId, row: { id: 'waits', name: 'Waits' } } });
    await outbox.runOutboxTick();
    expect(auth).toEqual([true]);
    expect((await db.rawQuery<db.OutboxRow>('SELECT * FROM sync_outbox')).map((r) => [r.dedupe_key, r.attempts])).toEqual([
      ['procedures:push:waits', 0],
    ]);
    // The next drain goes through and clears the problem.
    await outbox.runOutboxTick();
    expect(auth).toEqual([true, false]);
    expect(await db.rawQuery('SELECT id FROM sync_outbox')).toEqual([]);
    await me.clients.main.auth.stopAutoRefresh();
  });
});
