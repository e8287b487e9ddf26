// The Word viewer in the real window (test build, host page) on a DOCX of
// about 100 pages: paginating it, a find keystroke over its whole text, and
// showing a page that carries 200 marks. Prints figures; asserts nothing.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'vitest';
import { makeTempHome, repoRoot, SelvaneApp, waitFor } from '../../e2e/harness';
import { writeWordFixtures } from '../../e2e/fixtures/wordFixtures';
import { benchRow, under } from '../figures';

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))].toFixed(1);
  return `median ${q(0.5)} ms, p95 ${q(0.95)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} runs)`;
};

async function openViewer(app: SelvaneApp, file: string, params: Record<string, string | number>) {
  await app.main.openHost('WordDocumentViewer', { file, name: file.split('/').pop() ?? '', ...params });
  await waitFor('the sheet', async () => ((await app.evaluate<boolean>("return !!document.querySelector('.word-sheet .word-block')")) ? true : undefined), 60000);
}

test('Word viewer: pagination, find and a page of marks (100-page DOCX)', async () => {
  if (!existsSync(join(repoRoot, 'dist', 'test-host.html'))) {
    console.log('[bench] Word viewer: skipped, the build has no test host page (bench/word/run.sh makes one)');
    return;
  }
  const home = makeTempHome();
  const files = await writeWordFixtures(join(home.dir, 'Documents'), { legacy: false });
  const app = await SelvaneApp.launch({ home });
  try {
    // Pagination, on fresh loads of the document.
    const paginations: number[] = [];
    let pages = 0;
    for (let i = 0; i < 5; i++) {
      await openViewer(app, files.long, {});
      paginations.push(await app.evaluate<number>("return performance.getEntriesByName('selvane:word-pagination').at(-1).duration;"));
      pages = await app.evaluate<number>("return Number(/of (\\d+)/.exec(document.querySelector('.word-pagebar [aria-live]').textContent)[1]);");
    }
    console.log(`[bench] Word pagination of ${pages} pages: ${stats(paginations)}`);

    // A keystroke in the find field: the matches over the full text, the page drawn with the active match, laid out.
    await app.evaluate("document.querySelector('button[title=\"Find (Ctrl+F)\"]').click(); return null;");
    const keystrokes = await app.evaluateAsync<number[]>(`
      const field = await new Promise((resolve) => { const poll = () => { const f = document.querySelector('input[aria-label="Find in document"]'); f ? resolve(f) : setTimeout(poll, 20); }; poll(); });
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const sheet = document.querySelector('.word-sheet');
      const times = [];
      for (let round = 0; round < 5; round++) {
        for (const query of ['t', 'to', 'tou', 'tour', 'tourn', 'tourni', 'tourniq', 'tournique', 'tourniquet', 'paragraph 1000:', '']) {
          const t = performance.now();
          setter.call(field, query);
          field.dispatchEvent(new Event('input', { bubbles: true }));
          await Promise.resolve();
          void sheet.offsetHeight;
          times.push(performance.now() - t);
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        }
      }
      return times;`);
    console.log(`[bench] Word find keystroke over ${pages} pages: ${stats(keystrokes)}`);
    benchRow(`Word find keystroke, ${pages} pages (window)`, under(16), keystrokes);

    // Showing a page with 200 marks: from the click on a page button to the laid-out sheet.
    await openViewer(app, files.long, { annotate: 1, marks: 200 });
    const shows = await app.evaluateAsync<number[]>(`
      const count = document.querySelectorAll('.word-sheet mark.word-mark-highlight').length;
      if (count < 200) throw new Error('only ' + count + ' marks on the first page');
      const next = document.querySelector('button[title="Next page"]');
      const prev = document.querySelector('button[title="Previous page"]');
      const sheet = document.querySelector('.word-sheet');
      const times = [];
      for (let i = 0; i < 20; i++) {
        next.click();
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        const t = performance.now();
        prev.click();
        await Promise.resolve();
        if (!document.querySelector('.word-pagebar [aria-live]').textContent.startsWith('Page 1 ')) throw new Error('the page did not change');
        void sheet.offsetHeight;
        times.push(performance.now() - t);
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      }
      return times;`);
    console.log(`[bench] Word page with 200 marks shown: ${stats(shows)}`);
    benchRow('Word page with 200 marks (window)', under(50), shows);
    const draws = await app.evaluate<number[]>("return performance.getEntriesByName('selvane:word-page-draw').slice(-20).map((e) => e.duration);");
    console.log(`[bench]   of which drawing the sheet (blocks, marks, pins): ${stats(draws)}`);
  } finally {
    await app.close();
    home.remove();
  }
});
