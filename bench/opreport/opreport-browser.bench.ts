// Operative-report import in Chromium, the page engine the aim is set for: the
// built page's own redaction and parser (the test build's host page), the
// name tagger's load on first use, then a 130-word note, a 2,600-word
// dictation and the whole invented corpus. Needs a build made with
// SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, test } from 'vitest';
import { BrowserRun, distDir, serveStatic, type StaticServer } from '../../e2e/browser/harness';
import { CORPUS } from '../../src/transfer/opreport/corpus/reports';
import { benchRow, under } from '../figures';
import { longDictation, NOTE, words } from './texts';

const RUNS = Number(process.env.SELVANE_BENCH_RUNS ?? 15);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let site: StaticServer | undefined;
let run: BrowserRun | undefined;
afterAll(async () => {
  await run?.close();
  await site?.close();
});

test('operative-report import in Chromium', async () => {
  if (!existsSync(join(distDir, 'test-host.html'))) {
    console.log('[bench] opreport in Chromium: skipped (build with SELVANE_TEST_HOSTS=1)');
    return;
  }
  site = await serveStatic(distDir);
  run = await BrowserRun.launch();
  const page = run.page;
  await page.goto(`${site.url}/test-host.html#OpReportTiming`);
  await page.locator('[data-bench-ready]').waitFor({ timeout: 30000 });
  await page.waitForFunction(() => window.selvaneOpReportTiming !== undefined);
  const load = await page.evaluate(() => window.selvaneOpReportTiming!.load());
  console.log(`[bench] opreport name tagger first load: ${load.toFixed(0)} ms (Chromium)`);
  const dictation = longDictation();
  for (const [label, text] of [
    [`${words(NOTE)}-word note`, NOTE],
    [`${words(dictation)}-word dictation`, dictation],
  ] as const) {
    const times = await page.evaluate(([t, n]) => window.selvaneOpReportTiming!.time(t, n), [text, RUNS] as const);
    console.log(`[bench] opreport redact+parse ${label}: ${median(times).toFixed(1)} ms (Chromium, median of ${RUNS})`);
    benchRow(`op-report redact+parse, ${label} (Chromium)`, under(50), times);
  }
  const corpus = await page.evaluate(
    async ([texts, n]) => {
      const out: number[] = [];
      for (let i = 0; i < n; i++) {
        let sum = 0;
        for (const t of texts) sum += (await window.selvaneOpReportTiming!.time(t, 1))[0];
        out.push(sum);
      }
      return out;
    },
    [CORPUS.map((r) => r.text), Math.max(3, Math.floor(RUNS / 3))] as const,
  );
  console.log(`[bench] opreport redact+parse whole corpus (${CORPUS.length} reports): ${median(corpus).toFixed(1)} ms (Chromium)`);
  run.assertClean();
});
