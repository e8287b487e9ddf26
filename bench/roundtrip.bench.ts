// One native round trip (page -> bridge -> router -> family -> page), timed in
// the page over 10,000 sequential calls.
import { afterAll, beforeAll, test } from 'vitest';
import { SelvaneApp } from '../e2e/harness';

const calls = Number(process.env.SELVANE_BENCH_CALLS ?? 10000);
let app: SelvaneApp;
beforeAll(async () => {
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
});

test('round trip', async () => {
  const r = await app.evaluateAsync<{ cmd: string; mean: number; batchMedian: number }>(
    `const calls = args[0];
     // A command some family answers; before the families are filled, one that passes the
     // permission check and the family look-up and is then refused.
     let cmd = 'plugin:app|version';
     try { await window.ipcBridge.invoke(cmd); } catch { cmd = 'plugin:tray|new'; }
     const once = () => window.ipcBridge.invoke(cmd, {}).catch(() => null);
     for (let i = 0; i < 200; i++) await once();
     const batches = [];
     let batchStart = performance.now();
     const start = batchStart;
     for (let i = 0; i < calls; i++) {
       await once();
       const now = performance.now();
       if ((i + 1) % 100 === 0) { batches.push((now - batchStart) / 100); batchStart = now; }
     }
     const total = performance.now() - start;
     const sorted = (xs) => [...xs].sort((a, b) => a - b);
     const med = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
     return { cmd, mean: total / calls, batchMedian: med(batches) };`,
    calls,
  );
  const us = (ms: number) => `${(ms * 1000).toFixed(0)} µs`;
  // WebKit coarsens performance.now() to 1 ms, so single calls are not timed: batches of 100 are.
  console.log(`[bench] round trip of ${r.cmd} over ${calls} calls: median of 100-call batch means ${us(r.batchMedian)}, overall mean ${us(r.mean)}`);
});
