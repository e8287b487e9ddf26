// One native round trip (page -> bridge -> router -> family -> page), timed in
// the page, beside the engine's own floor in the same run: a bare script
// message handler with reply that answers at once (test builds register it),
// and the old way, a fetch to the app scheme's command path.
import { afterAll, beforeAll, test } from 'vitest';
import { SelvaneApp } from '../e2e/harness';
import { benchRow } from './figures';

const calls = Number(process.env.SELVANE_BENCH_CALLS ?? 10000);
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
  // Per batch of 100 calls, the mean of one call in ms, the three ways taken in turn.
  invoke: number[];
  handler: number[];
  scheme: number[];
}

test('round trip', async () => {
  const r = await app.evaluateAsync<Figures>(
    `const calls = args[0];
     // A command some family answers; before the families are filled, one that passes the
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
     const out = { cmd, floor: !!floorHandler, invoke: [], handler: [], scheme: [] };
     for (const way of Object.values(ways)) if (way) for (let i = 0; i < 200; i++) await way();
     for (let b = 0; b < calls / 100; b++) {
       for (const [name, way] of Object.entries(ways)) {
         if (!way) continue;
         const start = performance.now();
         for (let i = 0; i < 100; i++) await way();
         out[name].push((performance.now() - start) / 100);
       }
     }
     return out;`,
    calls,
  );
  const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
  const med = (xs: number[]) => sorted(xs)[Math.floor(xs.length / 2)] ?? NaN;
  const us = (ms: number) => `${(ms * 1000).toFixed(0)} µs`;
  // WebKit coarsens performance.now() to 1 ms, so single calls are not timed: batches of 100 are.
  console.log(
    `[bench] round trip of ${r.cmd} over ${calls} calls, median of 100-call batch means: ` +
      `bridge ${us(med(r.invoke))}, bare message handler ${r.floor ? us(med(r.handler)) : 'not registered'}, ` +
      `fetch to the app scheme ${us(med(r.scheme))}`,
  );
  if (!r.floor) return;
  // Each batch of the bridge against the floor batch taken just before it.
  const ratios = r.invoke.map((ms, i) => ms / r.handler[i]);
  benchRow('round trip (× the engine floor)', { text: '≤ 1.2 ×', underMs: 1.2 }, ratios, (x) => `${x.toFixed(2)} ×`);
});
