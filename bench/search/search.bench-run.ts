// Global search figures on the search's bench library (lib/testing/
// searchBenchLibrary.ts), encrypted, on the real SQL family through
// selvane-bridge-host: the vault reads of a search without the index
// (decryption included), the build of the search index as the app makes it
// once the library has loaded (the vault read whole, then its texts cut into
// words in idle time), the whole search as the store runs it (from the index:
// the first of them is the first keystroke's; after a write it must take
// up), and the matching alone over rows already cut into words (as the index
// holds them), for a query with hits in every group and for one with none.
// The plain scan the tests compare the index with (rows made from one
// search's reads, then matched) is printed beside it; the app does not run it.
// The same search in the window: palette.bench.ts.
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { buildGlobalSearchResults, cutKeptRows, searchLibrary, searchRowsOf } from '../../src/lib/globalSearch';
import { prepareSearchIndex } from '../../src/lib/searchIndex';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { SEARCH_BENCH_STEPS, SEARCH_BENCH_SURGEONS, SEARCH_BENCH_WORD, writeSearchBenchLibrary } from '../../src/lib/testing/searchBenchLibrary';
import { loadSearchLists } from '../../src/lib/testing/searchVault';
import { readGlobalSearchInputs, useStore } from '../../src/store';
import { benchRow, under } from '../figures';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const PROCEDURES = Number(process.env.SEARCH_BENCH_PROCEDURES ?? 1000);
const NOTE_PAGES = Math.round((200 * PROCEDURES) / 1000);
const SECTIONS = Math.max(2, Math.round((40 * PROCEDURES) / 1000));

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time<T>(fn: () => Promise<T> | T): Promise<[number, T]> {
  const t0 = performance.now();
  const value = await fn();
  return [performance.now() - t0, value];
}

async function runs(n: number, fn: () => Promise<unknown> | unknown): Promise<number[]> {
  const out: number[] = [];
  for (let k = 0; k < n; k++) out.push((await time(fn))[0]);
  return out;
}

// Taken before the vault's own log lines are silenced below.
const print = console.log.bind(console);

it('prints the global search figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  db.setVaultPassphrase('bench-device-secret');
  await db.initDB({ kind: 'workspace', workspaceId: `search-bench-${process.pid}`, userId: 'bench-user' });
  const [built] = await time(() => writeSearchBenchLibrary(PROCEDURES, 8));
  await loadSearchLists();

  const reads = await runs(5, readGlobalSearchInputs);
  const inputs = await readGlobalSearchInputs();
  const [indexBuilt] = await time(prepareSearchIndex);
  // The rows as the index holds them once it has cut them into words.
  const rows = { ...searchRowsOf(inputs), kept: true };
  await cutKeptRows(rows, async () => true);
  const lines = [
    `library: ${PROCEDURES} procedures × ${SEARCH_BENCH_SURGEONS} surgeons × ${SEARCH_BENCH_STEPS} steps = ${inputs.steps.length} encrypted steps, ` +
      `${inputs.overrides.length} overrides, ${inputs.implants.length} implants, ${inputs.instruments.length} instruments, ` +
      `${inputs.media.length} media rows, ${NOTE_PAGES} note pages, ${SECTIONS} custom sections; built in ${(built / 1000).toFixed(1)} s`,
    `reads of one search without the index (decryption included): median ${ms(median(reads))} of ${reads.length}`,
    `search index built from the whole vault and cut into words in ${ms(indexBuilt)}`,
  ];
  let edits = 0;
  // Each search follows a step edit, which the index takes up first (one procedure's rows read again); the edit is not timed.
  const afterStepEdits = async (query: string) => {
    const out: number[] = [];
    for (let k = 0; k < 10; k++) {
      edits++;
      await db.upsertSteps(`proc_${edits % PROCEDURES}`, 'surg_0', [`<p>Step edited ${edits}</p>`]);
      out.push((await time(() => useStore.getState().runGlobalSearch(query)))[0]);
    }
    return out;
  };
  for (const [label, query] of [
    ['hits in every group', SEARCH_BENCH_WORD],
    ['no hit', 'quixotic'],
  ] as const) {
    const total = await runs(20, () => useStore.getState().runGlobalSearch(query));
    const results = buildGlobalSearchResults(query, useStore.getState(), inputs)!;
    const counts = Object.entries(results).map(([g, hits]) => `${g} ${hits.length}`).join(', ');
    const matching = await runs(20, () => searchLibrary(query, useStore.getState(), rows));
    const scan = await runs(5, () => buildGlobalSearchResults(query, useStore.getState(), inputs));
    const afterEdit = await afterStepEdits(query);
    benchRow(`global search (${label}, bridge host)`, under(100), total);
    benchRow(`global search after a step edit (${label}, bridge host)`, under(100), afterEdit);
    lines.push(
      `"${query}" (${label}: ${counts}): matching median ${ms(median(matching))} of ${matching.length} (aim < 50 ms); ` +
        `whole search median ${ms(median(total))} of ${total.length}; after a step edit median ${ms(median(afterEdit))}; ` +
        `plain scan of one search's reads median ${ms(median(scan))} of ${scan.length}`,
    );
  }
  print(['', '[bench] global search', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
