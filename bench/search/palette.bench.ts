// The global search in the real window (test build, host page), on the
// search's bench library of 1,000 procedures in an encrypted workspace vault
// (lib/testing/searchBenchLibrary.ts): from the end of the palette's
// keystroke pause (the store's runGlobalSearch called) until the first group
// of hits, or the "No results" line, is laid out; then until every group is.
// Also after a step edit, written as the write rule writes it (the index is
// told at once and takes it up during the palette's pause).
// The library is written on the first run into build/bench-homes and kept
// for the next runs (SEARCH_BENCH_FRESH=1 writes it again). Prints figures;
// asserts nothing.
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'vitest';
import { repoRoot, SelvaneApp, waitFor, type TempHome } from '../../e2e/harness';
import { benchRow, under } from '../figures';

const PROCEDURES = Number(process.env.SEARCH_BENCH_PROCEDURES ?? 1000);
// Enough runs that the p95 is not simply the slowest one (with 20 or fewer it is).
const RUNS = 60;

function keptHome(): TempHome {
  const dir = join(repoRoot, 'build', 'bench-homes', `global-search-${PROCEDURES}`);
  if (process.env.SEARCH_BENCH_FRESH === '1') rmSync(dir, { recursive: true, force: true });
  const env = { HOME: dir, XDG_CONFIG_HOME: join(dir, '.config'), XDG_DATA_HOME: join(dir, '.local', 'share'), XDG_CACHE_HOME: join(dir, '.cache') };
  for (const d of Object.values(env)) mkdirSync(d, { recursive: true, mode: 0o700 });
  return { dir, env, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

interface Run {
  /** runGlobalSearch called → the first group (or the no-hit line) laid out. */
  first: number;
  /** runGlobalSearch called → every group laid out. */
  all: number;
  /** runGlobalSearch called → the results stored. */
  stored: number;
  hits: number;
}

/** In the page: types the query, times it from the search's start, and clears the field again. */
const TYPE_AND_TIME = `
  const [query, edit] = args;
  const store = window.__selvaneStore;
  const field = document.querySelector('input[aria-label="Search or run a command"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const turn = () => new Promise((r) => { const ch = new MessageChannel(); ch.port1.onmessage = () => r(); ch.port2.postMessage(0); });
  const type = (text) => { setValue.call(field, text); field.dispatchEvent(new Event('input', { bubbles: true })); };
  // An edit as the write rule makes it: written, then the index told (the palette's pause follows).
  if (edit) {
    await window.__benchDb.upsertSteps('proc_' + edit, 'surg_0', ['<p>Step edited ' + edit + '</p>']);
    window.__benchSearch.noteSearchWrites();
  }
  const original = store.getState().runGlobalSearch;
  let start = 0;
  let stored = 0;
  store.setState({ runGlobalSearch: (q) => { start = performance.now(); return original(q); } });
  const unsubscribe = store.subscribe((s, before) => {
    if (start && !stored && s.globalSearchResults !== before.globalSearchResults && s.globalSearchResults) stored = performance.now() - start;
  });
  const status = () => document.querySelector('.palette-status')?.textContent ?? '';
  const groups = () => document.querySelectorAll('.palette-body section.palette-group:not([aria-label="Quick Actions"])').length;
  try {
    type(query);
    let first = 0;
    for (;;) {
      await turn();
      if (!start) continue;
      if (groups() > 0 || status().startsWith('No results')) {
        void document.body.offsetHeight;
        first = performance.now() - start;
        break;
      }
    }
    // A group still drawing its first lines only is busy; every group is drawn once none is.
    while (status() === 'Searching…' || document.querySelector('.palette-body section[aria-busy="true"]')) await turn();
    void document.body.offsetHeight;
    const all = performance.now() - start;
    const results = store.getState().globalSearchResults;
    const hits = results ? Object.values(results).reduce((n, g) => n + g.length, 0) : 0;
    return { first, all, stored, hits };
  } finally {
    unsubscribe();
    store.setState({ runGlobalSearch: original });
    type('');
    while (!status().startsWith('Start typing')) await turn();
  }`;

test('global search in the window, 1,000 procedures', async () => {
  if (!existsSync(join(repoRoot, 'dist', 'test-host.html'))) {
    console.log('[bench] global search in the window: skipped, the build has no test host page (build with SELVANE_TEST_HOSTS=1)');
    return;
  }
  const home = keptHome();
  const app = await SelvaneApp.launch({ home });
  try {
    await app.main.openHost('GlobalSearch', { procedures: PROCEDURES });
    const started = Date.now();
    const seeded = await waitFor(
      'the bench library',
      async () => {
        const failed = await app.evaluate<string | null>('return document.querySelector("[role=alert]")?.textContent ?? null;');
        if (failed) throw new Error(failed);
        return (await app.evaluate<string | null>('return document.querySelector("[data-bench-ready]")?.dataset.seeded ?? null;')) ?? undefined;
      },
      30 * 60_000,
    ).catch((e: unknown) => {
      // An unfinished library is written again on the next run.
      if (String(e).includes('unfinished')) home.remove();
      throw e;
    });
    if (seeded === 'yes') console.log(`[bench] global search bench library written in the window in ${((Date.now() - started) / 1000).toFixed(0)} s`);
    const series = async (label: string, queries: string[], edits: boolean) => {
      const runs: Run[] = [];
      for (let k = 0; k < RUNS + 4; k++) {
        const query = queries[k % queries.length];
        runs.push(await app.evaluateAsync<Run>(TYPE_AND_TIME, query, edits ? k + 1 : 0));
      }
      const timed = runs.slice(4);
      benchRow(`global search, first results (${label}, window)`, under(100), timed.map((r) => r.first));
      const q = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * p)].toFixed(1);
      const all = timed.map((r) => r.all);
      const stored = timed.map((r) => r.stored);
      console.log(
        `[bench]   ${label}: ${timed[0].hits}… hits; results stored median ${q(stored, 0.5)} ms (p95 ${q(stored, 0.95)}), every group drawn median ${q(all, 0.5)} ms (p95 ${q(all, 0.95)})`,
      );
    };
    // The search's two steps on their own: bringing the index up to date, and matching.
    const steps = await app.evaluateAsync<Record<string, [number, number]>>(`
      const { currentSearchRows, searchLibrary } = window.__benchSearch;
      const store = window.__selvaneStore;
      const out = {};
      for (const query of args[0]) {
        const catchUp = [];
        const matching = [];
        for (let k = 0; k < 12; k++) {
          let t = performance.now();
          const rows = await currentSearchRows();
          catchUp.push(performance.now() - t);
          t = performance.now();
          searchLibrary(query, store.getState(), rows);
          matching.push(performance.now() - t);
        }
        const median = (xs) => xs.sort((a, b) => a - b)[6];
        out[query] = [median(catchUp), median(matching)];
      }
      return out;`, ['zephyr', 'quixotic', 'procedure 1', 'step']);
    for (const [query, [catchUp, matching]] of Object.entries(steps)) {
      console.log(`[bench]   "${query}": index catch-up median ${catchUp.toFixed(1)} ms, matching median ${matching.toFixed(1)} ms`);
    }
    await series('hits in every group', ['zephyr'], false);
    await series('no hit', ['quixotic'], false);
    await series('many hits', ['procedure 1', 'step'], false);
    await series('after a step edit', ['zephyr'], true);
  } finally {
    await app.close();
  }
});
