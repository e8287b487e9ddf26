// Figures for selvane-cloud on loopback: a bounded load test (50 clients for
// 30 s upserting and reading back, no error and no lost row allowed), the
// 25-row upsert and the filtered 1,000-row select (requests per second, median
// and p99), and realtime latency from commit to client.
// SELVANE_BENCH_SECONDS shortens the load test; SELVANE_BENCH_CLIENTS changes its size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../cloud/tests/helpers/cloud';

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

const row = (acct: TestAccount, id: string, n: number) => ({
  user_id: acct.id,
  id,
  procedure_id: `proc_${n % 7}`,
  surgeon_id: 'dr_bench',
  step_number: n,
  step_text: `Step ${n}: expose, protect, prepare and fix`,
  is_critical: n % 2,
  comment: '',
  is_highlighted: 0,
  deleted: false,
});

describe('cloud backend figures', () => {
  it('load: concurrent clients upserting and reading, no error and no lost row', async () => {
    const clients = Number(process.env.SELVANE_BENCH_CLIENTS ?? 50);
    const seconds = Number(process.env.SELVANE_BENCH_SECONDS ?? 30);
    const accounts = await Promise.all(Array.from({ length: clients }, (_, i) => cloud.account(`load${i}`)));
    const lat: number[] = [];
    let errors = 0;
    const acked = accounts.map(() => new Set<string>());
    const end = Date.now() + seconds * 1000;
    await Promise.all(
      accounts.map(async (acct, i) => {
        let n = 0;
        while (Date.now() < end) {
          const batch = Array.from({ length: 5 }, () => row(acct, `s${n}`, n++));
          const w = await timed(lat, () =>
            acct.client.from('sync_procedure_steps').upsert(batch, { onConflict: 'user_id,id' }),
          );
          if (w.error) errors++;
          else batch.forEach((r) => acked[i].add(r.id));
          const r = await timed(lat, () =>
            acct.client.from('sync_procedure_steps').select('id,step_number').eq('procedure_id', 'proc_1').limit(50),
          );
          if (r.error) errors++;
        }
      }),
    );
    print(`load (${clients} clients x ${seconds} s, 5-row upsert + read)`, lat, seconds);
    let lost = 0;
    for (let i = 0; i < accounts.length; i++) {
      const got = new Set<string>();
      for (let from = 0; ; from += 1000) {
        const { data } = await accounts[i].client.from('sync_procedure_steps').select('id').order('id').range(from, from + 999);
        (data ?? []).forEach((r) => got.add(r.id));
        if (!data || data.length < 1000) break;
      }
      for (const id of acked[i]) if (!got.has(id)) lost++;
    }
    const total = acked.reduce((s, a) => s + a.size, 0);
    console.log(`[bench] load: ${total} acknowledged rows, ${lost} lost, ${errors} errors`);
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
