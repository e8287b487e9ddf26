// The PDF viewer over 200 pages in the real window: time to leave the
// loading screen and per page, the web process's peak memory, and one find
// keystroke. Text pages and scan-like picture pages, from the fixture writer.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, test } from 'vitest';
import { writePdf, FIXTURES } from '../../e2e/fixtures/pdfFixtures';
import { SelvaneApp } from '../../e2e/harness';
import { PdfViewerPage } from '../../e2e/pages';
import { benchRow, under } from '../figures';

const PAGES = Number(process.env.SELVANE_BENCH_PDF_PAGES ?? 200);

let app: SelvaneApp;
let viewer: PdfViewerPage;

beforeAll(async () => {
  app = await SelvaneApp.launch();
  viewer = new PdfViewerPage(app);
});
afterAll(async () => {
  await app?.close();
});

const status = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return '';
  }
};
const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);

/** The app's web processes (children of the window's process running WebKit's web process). */
function webProcesses(parent: number): number[] {
  return readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((pid) => {
      const s = status(pid);
      return field(s, 'PPid') === parent && /^Name:\s+WebKitWebProces/m.test(s);
    });
}

/** The largest peak resident size (VmHWM) among the web processes, in MiB. */
const peakMiB = (parent: number) => Math.max(0, ...webProcesses(parent).map((pid) => field(status(pid), 'VmHWM'))) / 1024;

test.each([
  ['text', () => FIXTURES.long(PAGES)],
  ['scan-like', () => FIXTURES.longScan(PAGES)],
])('%s pages', async (kind, make) => {
  const file = join(app.home.dir, `bench-${kind}.pdf`);
  writeFileSync(file, writePdf(make()));
  const t0 = Date.now();
  await viewer.open({ file });
  await viewer.waitUntilRendered(600000);
  const ms = Date.now() - t0;
  const parent = app.windows()[0]?.pid ?? 0;
  console.log(`[bench] PDF of ${PAGES} ${kind} pages: ${ms} ms to leave "Rendering PDF…" (${(ms / PAGES).toFixed(1)} ms per page)`);
  console.log(`[bench]   peak web-process memory ${peakMiB(parent).toFixed(0)} MiB (the process survived: ${webProcesses(parent).length > 0})`);

  await viewer.press('Find (Ctrl+F)');
  const times = await app.evaluateAsync<number[]>(
    `const input = document.querySelector('[role=search] input');
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     const out = [];
     for (const q of ['s', 'sc', 'sca', 'scal', 'scalp', 'scalpe', 'scalpel', 'line 1', 'closure']) {
       const t = performance.now();
       set.call(input, q);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       out.push(performance.now() - t);
       await new Promise((r) => requestAnimationFrame(r));
     }
     return out;`,
  );
  const sorted = [...times].sort((a, b) => a - b);
  benchRow(`PDF find keystroke, ${PAGES} ${kind} pages (window)`, under(16), times);
  console.log(`[bench]   find keystroke (query change rendered): median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, worst ${sorted.at(-1)!.toFixed(1)} ms (aim < 16 ms); count ${await viewer.findCount()}`);
});
