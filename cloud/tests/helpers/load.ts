// A bounded loopback load on selvane-cloud: each client upserts 5-row batches
// of steps and reads some back until the time is up; then every acknowledged
// row is looked for. Used by the load test and by the benchmark.
import type { CloudServer, TestAccount } from './cloud';

export interface LoadResult {
  latencies: number[];
  errors: number;
  lost: number;
  acknowledged: number;
}

export const stepRow = (acct: TestAccount, id: string, n: number) => ({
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

async function timed<T>(ms: number[], f: () => PromiseLike<T>): Promise<T> {
  const t = performance.now();
  const r = await f();
  ms.push(performance.now() - t);
  return r;
}

export async function runLoad(cloud: CloudServer, clients: number, seconds: number): Promise<LoadResult> {
  const accounts = await Promise.all(Array.from({ length: clients }, (_, i) => cloud.account(`load${i}`)));
  const latencies: number[] = [];
  let errors = 0;
  const acked = accounts.map(() => new Set<string>());
  const end = Date.now() + seconds * 1000;
  await Promise.all(
    accounts.map(async (acct, i) => {
      let n = 0;
      while (Date.now() < end) {
        const batch = Array.from({ length: 5 }, () => stepRow(acct, `s${n}`, n++));
        const w = await timed(latencies, () =>
          acct.client.from('sync_procedure_steps').upsert(batch, { onConflict: 'user_id,id' }),
        );
        if (w.error) errors++;
        else batch.forEach((r) => acked[i].add(r.id));
        const r = await timed(latencies, () =>
          acct.client.from('sync_procedure_steps').select('id,step_number').eq('procedure_id', 'proc_1').limit(50),
        );
        if (r.error) errors++;
      }
    }),
  );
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
  return { latencies, errors, lost, acknowledged: acked.reduce((s, a) => s + a.size, 0) };
}
