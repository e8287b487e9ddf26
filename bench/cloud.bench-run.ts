// Figures for selvane-cloud on loopback: a bounded load test (50 clients for
// 30 s upserting and reading back, no error and no lost row allowed), the
// 25-row upsert and the filtered 1,000-row select (requests per second, median
// and p99), and realtime latency from commit to client.
// SELVANE_BENCH_SECONDS shortens the load test; SELVANE_BENCH_CLIENTS changes its size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer } from '../cloud/tests/helpers/cloud';
import { runLoad, stepRow as row } from '../cloud/tests/helpers/load';

let cloud: CloudServer;
beforeAll(async () => {
  cloud = await startCloud({ SELVANE_CLOUD_DB_POOL: '16' });
});
afterAll(async () => {
  await cloud?.stop();
});

function stats(ms: number[]) {
  const s = [...ms].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, median: at(0.5), p99: at(0.99) };
}

function print(name: string, ms: number[], seconds: number) {
  const st = stats(ms);
  console.log(
    `[bench] ${name}: ${st.n} requests, ${(st.n / seconds).toFixed(0)} req/s, median ${st.median.toFixed(2)} ms, p99 ${st.p99.toFixed(2)} ms`,
  );
}

async function timed<T>(ms: number[], f: () => PromiseLike<T>): Promise<T> {
  const t = performance.now();
  const r = await f();
  ms.push(performance.now() - t);
  return r;
}

describe('cloud backend figures', () => {
  it('load: concurrent clients upserting and reading, no error and no lost row', async () => {
    const clients = Number(process.env.SELVANE_BENCH_CLIENTS ?? 50);
    const seconds = Number(process.env.SELVANE_BENCH_SECONDS ?? 30);
    const { latencies, errors, lost, acknowledged } = await runLoad(cloud, clients, seconds);
    print(`load (${clients} clients x ${seconds} s, 5-row upsert + read)`, latencies, seconds);
    console.log(`[bench] load: ${acknowledged} acknowledged rows, ${lost} lost, ${errors} errors`);
    expect(errors).toBe(0);
    expect(lost).toBe(0);
  });

  it('25-row upsert and filtered 1,000-row select', async () => {
    const acct = await cloud.account('bench');
    const ups: number[] = [];
    const t0 = performance.now();
    let n = 0;
    await Promise.all(
      Array.from({ length: 4 }, async () => {
        for (let k = 0; k < 250; k++) {
          const batch = Array.from({ length: 25 }, () => row(acct, `u${n}`, n++));
          const r = await timed(ups, () => acct.client.from('sync_procedure_steps').upsert(batch, { onConflict: 'user_id,id' }));
          expect(r.error).toBeNull();
        }
      }),
    );
    print('25-row upsert (4 concurrent)', ups, (performance.now() - t0) / 1000);

    // 7,000 rows in 7 procedures: each filtered select answers 1,000 rows.
    const big = await cloud.account('select');
    for (let b = 0; b < 7; b++) {
      const batch = Array.from({ length: 1000 }, (_, i) => ({ ...row(big, `r${b}_${i}`, i), procedure_id: `proc_${b}` }));
      expect((await big.client.from('sync_procedure_steps').upsert(batch, { onConflict: 'user_id,id' })).error).toBeNull();
    }
    const sel: number[] = [];
    const t1 = performance.now();
    await Promise.all(
      Array.from({ length: 4 }, async (_, w) => {
        for (let k = 0; k < 50; k++) {
          const r = await timed(sel, () =>
            big.client.from('sync_procedure_steps').select('*').eq('procedure_id', `proc_${(k + w) % 7}`).eq('deleted', false),
          );
          expect(r.data).toHaveLength(1000);
        }
      }),
    );
    print('filtered select of 1,000 rows (4 concurrent)', sel, (performance.now() - t1) / 1000);
  });

  it('realtime: commit to client latency', async () => {
    const acct = await cloud.account('rt');
    await acct.client.realtime.setAuth(acct.accessToken);
    const lat: number[] = [];
    let pending: ((v: number) => void) | null = null;
    const ch = acct.client.channel(`slvt-sync-${acct.id}`);
    ch.on('postgres_changes', { event: '*', schema: 'public', table: 'sync_surgeons', filter: `user_id=eq.${acct.id}` }, (p) => {
      const committed = Date.parse(p.commit_timestamp);
      pending?.(Date.now() - committed);
    });
    await new Promise<void>((res) => ch.subscribe((s) => s === 'SUBSCRIBED' && res()));
    for (let i = 0; i < 200; i++) {
      const got = new Promise<number>((res) => (pending = res));
      await acct.client.from('sync_surgeons').upsert({ user_id: acct.id, id: `dr_${i}`, name: 'x', deleted: false }, { onConflict: 'user_id,id' });
      lat.push(await got);
    }
    const st = stats(lat);
    console.log(`[bench] realtime commit -> client: ${st.n} events, median ${st.median} ms, p99 ${st.p99} ms`);
    await acct.client.removeAllChannels();
  });
});
