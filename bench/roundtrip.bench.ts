// One native round trip (page -> bridge -> router -> family -> page), timed in
// the page, beside the engine's own floor in the same run: a bare script
// message handler with reply that answers at once (test builds register it),
// and the old way, a fetch to the app scheme's command path.
import { afterAll, beforeAll, test } from 'vitest';
import { SelvaneApp } from '../e2e/harness';
import { benchRow } from './figures';

const calls = Number(process.env.SELVANE_BENCH_CALLS ?? 30000);
// WebKit coarsens performance.now() to 1 ms, so single calls are not timed: rounds of BATCH calls a way are,
// about 100 ms a way at about 0.1 ms a call, which that clock reads to within about 1 % (batches of 100 were read
// to within 10 %, so a ratio of two scattered by up to 20 % from the clock alone). Within a round the ways take
// turns every SLICE calls (about 5 ms), so a stall of the machine longer than that (other work on a busy
// machine) lands on every way of the round alike instead of on one of them.
const BATCH = 1000;
const SLICE = 50;
let app: SelvaneApp;
beforeAll(async () => {
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
});

interface Figures {
  cmd: string;
  floor: boolean;
  // Per round, the mean of one call in ms of each way.
  invoke: number[];
  handler: number[];
  scheme: number[];
}

test('round trip', async () => {
  const setup = await app.evaluateAsync<Pick<Figures, 'cmd' | 'floor'>>(
    `// A command some family answers; before the families are filled, one that passes the
     // permission check and the family look-up and is then refused.
     let cmd = 'plugin:app|version';
     try { await window.ipcBridge.invoke(cmd); } catch { cmd = 'plugin:tray|new'; }
     const floorHandler = window.webkit?.messageHandlers?.selvaneFloor;
     const ways = {
       invoke: () => window.ipcBridge.invoke(cmd, {}).catch(() => null),
       handler: floorHandler ? () => floorHandler.postMessage('') : null,
       scheme: () => fetch('/__ipc/' + encodeURIComponent(cmd), { method: 'POST', body: '{}',
         headers: { 'Content-Type': 'application/json' }, referrerPolicy: 'same-origin' }).then((res) => res.text()),
     };
     window.__roundTripWays = Object.entries(ways).filter(([, way]) => way);
     for (const [, way] of window.__roundTripWays) for (let i = 0; i < 500; i++) await way();
     return { cmd, floor: !!floorHandler };`,
  );
  const r: Figures = { ...setup, invoke: [], handler: [], scheme: [] };
  // One round per script, so no script runs long.
  for (let b = 0; b < calls / BATCH; b++) {
    const round = await app.evaluateAsync<[keyof Figures, number][]>(
      `const [batch, slice, reversed] = args;
       const timed = async (way, n) => {
         const start = performance.now();
         for (let i = 0; i < n; i++) await way();
         return performance.now() - start;
       };
       // The fetch leaves the engine's network side busy for a while after it: it is timed on its
       // own, first, and the two message ways settle before they are timed in turns, so neither
       // of them is timed in its wake.
       const out = [];
       const scheme = window.__roundTripWays.find(([name]) => name === 'scheme');
       if (scheme) out.push(['scheme', (await timed(scheme[1], batch)) / batch]);
       const paired = window.__roundTripWays.filter(([name]) => name !== 'scheme');
       for (const [, way] of paired) await timed(way, slice);
       // Every other round the other way round, so neither way always follows the other.
       const ways = reversed ? [...paired].reverse() : paired;
       const total = ways.map(() => 0);
       for (let done = 0; done < batch; done += slice) {
         for (const [k, [, way]] of ways.entries()) total[k] += await timed(way, slice);
       }
       return [...out, ...ways.map(([name], k) => [name, total[k] / batch])];`,
      BATCH,
      SLICE,
      b % 2 === 1,
    );
    for (const [name, ms] of round) (r[name] as number[]).push(ms);
  }
  const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
  const med = (xs: number[]) => sorted(xs)[Math.floor(xs.length / 2)] ?? NaN;
  const us = (ms: number) => `${(ms * 1000).toFixed(0)} µs`;
  console.log(
    `[bench] round trip of ${r.cmd} over ${calls} calls, median of per-round means (${BATCH} calls a way): ` +
      `bridge ${us(med(r.invoke))}, bare message handler ${r.floor ? us(med(r.handler)) : 'not registered'}, ` +
      `fetch to the app scheme ${us(med(r.scheme))}`,
  );
  if (!r.floor) return;
  // Per round, the bridge against the floor, their calls taken in turns.
  const ratios = r.invoke.map((ms, i) => ms / r.handler[i]);
  benchRow('round trip (× the engine floor)', { text: '≤ 1.2 ×', underMs: 1.2 }, ratios, (x) => `${x.toFixed(2)} ×`);
});
