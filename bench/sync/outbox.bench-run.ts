// Outbox figures against the local backend: how many queued changes a drain
// pushes per second (10,000 procedure rows, each with its edit stamps where
// the queue keeps them), how long a change takes from `enqueue` to being
// readable in the cloud when the queue is idle, and how long a pull takes
// when nothing changed.
import { afterAll, beforeAll, it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { createCircuitBreaker } from '../../src/lib/breaker';
import { setCloudClients } from '../../src/lib/cloud';
import { createOutbox } from '../../src/lib/outbox';
import { pullAll } from '../../src/lib/sync';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../../src/lib/testing/localCloud';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const ROWS = 10_000;
let cloud: LocalCloud;
let me: SignedIn;

beforeAll(async () => {
  if (!hasCloudServer) return;
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  cloud = await startLocalCloud();
  me = await cloud.signedIn('bench@example.com');
  setCloudClients(me.clients);
  await db.initDB({ kind: 'personal', userId: me.userId });
});
afterAll(async () => {
  setCloudClients(null);
  await cloud?.stop();
});

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

async function queueProcedures(tag: string) {
  // A queue that keeps edit stamps gets them, as a save would store them.
  const stamped = (await db.rawQuery<{ name: string }>('PRAGMA table_info(sync_outbox)')).some((c) => c.name === 'stamps');
  const stamp = `${String(Date.now()).padStart(13, '0')}:0000:bench`;
  const stamps = JSON.stringify({ name: stamp, subspecialty_id: stamp, cpt_codes: stamp, sort_order: stamp, body_part: stamp, deleted: stamp });
  await db.withTransaction(db.getActiveHandle(), async (tx) => {
    for (let i = 0; i < ROWS; i++) {
      const payload = JSON.stringify({ userId: me.userId, row: { id: `${tag}${i}`, name: `Procedure ${i}`, subspecialty_id: 'knee', sort_order: i } });
      const key = `procedures:push:${tag}${i}`;
      await tx.execute(
        `INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload${stamped ? ', stamps' : ''}) VALUES (?, ?, ?, ?, ?${stamped ? ', ?' : ''})`,
        [me.userId, 'procedures', 'push', key, payload, ...(stamped ? [stamps] : [])],
      );
    }
  });
}

// Runs of one table go as one upsert per run (the default); the second figure
// is the one-request-per-row drain for comparison.
it.skipIf(!hasCloudServer).each([
  ['runs batched', true, 'b'],
  ['one row per request', false, 'o'],
] as const)('drain throughput, %s', async (label, batchUpserts, tag) => {
  await queueProcedures(tag);
  const outbox = createOutbox({ breaker: createCircuitBreaker(), networkEvents: null, batchUpserts });
  const t0 = performance.now();
  await outbox.runOutboxTick();
  const seconds = (performance.now() - t0) / 1000;
  const left = await outbox.getPendingCount();
  console.log(
    `[bench] drain (${label}): ${ROWS - left} of ${ROWS} rows in ${seconds.toFixed(1)} s = ${((ROWS - left) / seconds).toFixed(0)} rows/s ` +
      (batchUpserts ? '(aim: over 1,000)' : '(for comparison: the app sends runs batched)'),
  );
});

it.skipIf(!hasCloudServer)('enqueue to visible', async () => {
  const outbox = createOutbox({ breaker: createCircuitBreaker(), networkEvents: null });
  const times: number[] = [];
  for (let i = 0; i < 50; i++) {
    const id = `v${i}`;
    const t0 = performance.now();
    await outbox.enqueue('surgeons', 'push', { userId: me.userId, row: { id, name: `Surgeon ${i}` } });
    for (;;) {
      const { data } = await me.clients.main.from('sync_surgeons').select('id').eq('id', id);
      if (data && data.length) break;
      await new Promise((r) => setTimeout(r, 2));
    }
    times.push(performance.now() - t0);
    await outbox.runOutboxTick();
  }
  console.log(`[bench] enqueue to visible: median ${median(times).toFixed(1)} ms, p95 ${p95(times).toFixed(1)} ms over ${times.length} changes (aim: under 300 ms)`);
});

it.skipIf(!hasCloudServer)('no-change pull', async () => {
  // The 20,000 procedures above name a specialty this vault lacks: the first pull files none and logs them.
  const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await db.createSubspecialty({ id: 'bench_spec', name: 'Bench' });
  await pullAll(me.userId);
  const times: number[] = [];
  for (let i = 0; i < 15; i++) {
    const t0 = performance.now();
    await pullAll(me.userId);
    times.push(performance.now() - t0);
  }
  quiet.mockRestore();
  warn.mockRestore();
  console.log(`[bench] no-change pull: median ${median(times).toFixed(1)} ms, p95 ${p95(times).toFixed(1)} ms over ${times.length} pulls`);
});

it.runIf(!hasCloudServer)('needs selvane-cloud', () => {
  console.log('[bench] skipped: build/cloud/selvane-cloud is not built');
});
