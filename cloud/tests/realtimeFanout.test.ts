// Fan-out of committed changes to many sockets on one channel while some of
// them stop reading (and are dropped once they fall too far behind) and others
// come and go abruptly: the server keeps running and every client that keeps
// reading gets every change, in commit order. Bounded in rows, sockets and time.
import { afterAll, beforeAll, expect, it } from 'vitest';
import WebSocket from 'ws';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

let cloud: CloudServer;
let acct: TestAccount;
let stopped = false;

beforeAll(async () => {
  cloud = await startCloud();
  acct = await cloud.account('fanout');
});
afterAll(async () => {
  if (!stopped) await cloud?.stop();
});

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check: () => boolean, ms: number) {
  const end = Date.now() + ms;
  while (!check() && Date.now() < end) await sleep(20);
  return check();
}

// A socket joined to the account's channel with an INSERT binding on its surgeons; `ids` are the
// surgeon ids of the changes it heard, in arrival order.
async function joined() {
  const topic = `realtime:slvt-sync-${acct.id}`;
  const socket = new WebSocket(`${cloud.url.replace(/^http/, 'ws')}/realtime/v1/websocket?apikey=${cloud.anonKey}&vsn=2.0.0`);
  await new Promise((r, j) => socket.once('open', r).once('error', j));
  const ids: string[] = [];
  let status = '';
  let closeCode = 0;
  socket.on('message', (raw) => {
    const [, , t, event, payload] = JSON.parse(String(raw));
    if (t !== topic) return;
    if (event === 'phx_reply') status = payload.status;
    if (event === 'postgres_changes') ids.push(payload.data.record.id);
  });
  socket.on('error', () => {});
  socket.on('close', (code) => (closeCode = code));
  const binding = { event: 'INSERT', schema: 'public', table: 'sync_surgeons', filter: `user_id=eq.${acct.id}` };
  socket.send(JSON.stringify(['1', '1', topic, 'phx_join', { access_token: acct.accessToken, config: { postgres_changes: [binding] } }]));
  expect(await waitFor(() => status !== '', 10000)).toBe(true);
  expect(status).toBe('ok');
  return { socket, ids, closed: () => closeCode };
}

it('keeps every change flowing to readers while stalled sockets are dropped and others vanish mid-stream', async () => {
  const batches = 12;
  const perBatch = 500; // 6000 changes of ~6 KB: more than a stalled socket's kernel buffers and write queue hold
  const readers = await Promise.all(Array.from({ length: 4 }, joined));
  const stalled = await Promise.all(Array.from({ length: 3 }, joined));
  for (const s of stalled) s.socket.pause();

  let churners: Awaited<ReturnType<typeof joined>>[] = [];
  const expected: string[] = [];
  for (let b = 0; b < batches; b++) {
    // The last batch's newcomers go away without a word, one by reset and one by a plain hang-up.
    for (const [i, c] of churners.entries()) {
      if (i % 2 === 0) c.socket.terminate();
      else (c.socket as unknown as { _socket: { resetAndDestroy(): void } })._socket.resetAndDestroy();
    }
    churners = await Promise.all(Array.from({ length: 4 }, joined));
    const from = b * perBatch;
    cloud.sql(
      `insert into public.sync_surgeons (user_id, id, name) select '${acct.id}', 's' || lpad(g::text, 5, '0'), repeat('n', 6000) ` +
        `from generate_series(${from}, ${from + perBatch - 1}) g`,
    );
    for (let i = from; i < from + perBatch; i++) expected.push(`s${String(i).padStart(5, '0')}`);
    // Readers keep up batch by batch, so only the stalled sockets fall behind, however busy the machine.
    expect(await waitFor(() => readers.every((r) => r.ids.length >= expected.length), 60000)).toBe(true);
  }
  for (const r of readers) expect(r.ids).toEqual(expected);

  // Each stalled socket was dropped without a close frame; reading again it finds the connection gone.
  for (const s of stalled) s.socket.resume();
  expect(await waitFor(() => stalled.every((s) => s.closed() !== 0), 30000)).toBe(true);
  expect(stalled.map((s) => s.closed())).toEqual([1006, 1006, 1006]);
  for (const s of stalled) expect(s.ids.length).toBeLessThan(expected.length);
  expect(cloud.log().split('a client fell too far behind').length - 1).toBe(stalled.length);

  // The server still serves a newcomer, and it stops cleanly.
  const late = await joined();
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name) values ('${acct.id}', 'after', 'after')`);
  expect(await waitFor(() => late.ids.includes('after'), 10000)).toBe(true);
  for (const c of [...readers, ...churners, late]) c.socket.close();
  stopped = true;
  expect(await cloud.stop()).toEqual({ code: 0, signal: null });
}, 300_000);
