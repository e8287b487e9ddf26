// A keystroke in the Videos tab's search in Chromium (goal < 16 ms): the
// test build's host page with 300 links and 100 uploaded videos, the time
// from the input event to the laid-out list, for a keystroke that keeps the
// rows shown and one that changes which rows show. Needs a build made with
// SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, it } from 'vitest';
import { BrowserRun, distDir, serveStatic, type StaticServer } from '../../e2e/browser/harness';
import { benchRow, under } from '../figures';

let site: StaticServer | undefined;
let run: BrowserRun | undefined;
afterAll(async () => {
  await run?.close();
  await site?.close();
});

it('prints the browser keystroke figures', async () => {
  if (!existsSync(join(distDir, 'test-host.html'))) {
    console.log('[bench] tab search keystroke in Chromium: skipped (build with SELVANE_TEST_HOSTS=1)');
    return;
  }
  site = await serveStatic(distDir);
  run = await BrowserRun.launch();
  await run.page.goto(`${site.url}/test-host.html#VideosTab?links=300&videos=100`);
  await run.page.locator('[data-bench-ready]').waitFor({ timeout: 30000 });
  await run.page.locator('[data-testid="video-file-name"]').first().waitFor();
  for (const [label, a, b] of [
    ['same rows shown', 'talk', 'talk '],
    ['rows shown change', 'talk', 'talk 1'],
  ] as const) {
    const times = await run.page.evaluate(
      async ([first, second]) => {
        const field = document.querySelector<HTMLInputElement>('input[aria-label="Search videos"]')!;
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        const turn = () => new Promise<void>((r) => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => r();
          ch.port2.postMessage(0);
        });
        const out: number[] = [];
        for (let i = 0; i < 45; i++) {
          const start = performance.now();
          setValue.call(field, i % 2 ? second : first);
          field.dispatchEvent(new Event('input', { bubbles: true }));
          await turn();
          void document.body.offsetHeight;
          out.push(performance.now() - start);
        }
        return out.slice(5).sort((x, y) => x - y);
      },
      [a, b],
    );
    benchRow(`videos tab search keystroke, ${label} (Chromium)`, under(16), times);
    const median = times[Math.floor(times.length / 2)];
    const mean = times.reduce((s, t) => s + t, 0) / times.length;
    console.log(`[bench] ${`tab search keystroke in Chromium, ${label}`.padEnd(52)} median ${median.toFixed(2)} ms, mean ${mean.toFixed(2)} ms, best ${times[0].toFixed(2)} ms`);
  }
  run.assertClean();
});
