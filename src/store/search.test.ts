// The store's global search on a real vault (selvane-bridge-host): the
// library written through the repositories with its sensitive fields
// encrypted, read back for each search, and the store's handling of late and
// failing reads.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { buildGlobalSearchResults, type GlobalSearchReads, type GlobalSearchResults } from '../lib/globalSearch';
import { SEARCH_LIBRARY, SEARCH_READS } from '../lib/testing/searchLibrary';
import { writeSearchLibrary } from '../lib/testing/searchVault';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { initialStoreFields, readGlobalSearchInputs, setGlobalSearchReader, useStore } from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const get = useStore.getState;
let serial = 0;
let stored: GlobalSearchReads;

const idsOf = (r: GlobalSearchResults | null) => r && Object.fromEntries(Object.entries(r).map(([g, hits]) => [g, hits.map((h) => h.id)]));

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  for (const level of ['warn', 'info', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  await db.initDB({ kind: 'personal', userId: `searcher-${++serial}` });
  db.setVaultPassphrase('device-secret');
  stored = await writeSearchLibrary(SEARCH_LIBRARY, SEARCH_READS);
  useStore.setState({ ...SEARCH_LIBRARY });
});
afterEach(() => {
  setGlobalSearchReader(null);
  vi.restoreAllMocks();
});

describe('runGlobalSearch on the vault', () => {
  it('keeps the sensitive texts encrypted on disk', async () => {
    const [row] = await db.rawQuery<{ setup: string; operative_note: string }>('SELECT setup, operative_note FROM procedure_overrides');
    expect(row.setup).not.toContain('Cemented');
    expect(row.operative_note).not.toContain('Cemented');
  });

  it.each(['cement', 'knee arthroplasty', 'tot kn', 'trauma', 'registry', 'mcl carefully', 'power saw', 'persona', 'hip', 'strong', 'span'])(
    'finds for %j what the records find before they were stored',
    async (query) => {
      await get().runGlobalSearch(query);
      const expected = buildGlobalSearchResults(query, SEARCH_LIBRARY, stored);
      expect(get().globalSearchResults).toEqual(expected);
      expect(get()).toMatchObject({ globalSearchQuery: query, globalSearchLoading: false, globalSearchError: null });
    },
  );

  it('finds every part of one surgeon’s override, decrypted and parsed', async () => {
    await get().runGlobalSearch('cement');
    expect(idsOf(get().globalSearchResults)).toEqual({
      procedures: [
        'pos_tka_dr_a',
        'opnote_tka_dr_a',
        'xray_tka_dr_a',
        'postop_tka_dr_a',
        'cpt_tka_dr_a_0',
        'pearl_tka_dr_a_0',
        'pearl_tka_dr_a_1',
        'implant_1',
      ],
      surgeons: [],
      videos: [],
      notes: [],
      evidence: ['tka_7'],
    });
    await get().runGlobalSearch('persona technique');
    expect(get().globalSearchResults!.procedures).toEqual([
      expect.objectContaining({ id: 'docmedia_4', subtitle: 'Technique Guide · Total Knee Arthroplasty · Ana Ortiz', surgeonId: 'dr_a' }),
    ]);
  });

  it('stores a blank query with no results and no loading', async () => {
    await get().runGlobalSearch('knee');
    await get().runGlobalSearch('   ');
    expect(get()).toMatchObject({ globalSearchQuery: '   ', globalSearchResults: null, globalSearchLoading: false });
  });
});

describe('runGlobalSearch: late and failing reads', () => {
  it('drops the results of a search whose reads end after a newer query', async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    let calls = 0;
    setGlobalSearchReader(async () => {
      if (++calls === 1) await held;
      return readGlobalSearchInputs();
    });
    const first = get().runGlobalSearch('trauma');
    expect(get()).toMatchObject({ globalSearchQuery: 'trauma', globalSearchLoading: true });
    await get().runGlobalSearch('sepsis');
    release();
    await first;
    expect(get().globalSearchQuery).toBe('sepsis');
    expect(idsOf(get().globalSearchResults)).toMatchObject({ videos: [], notes: ['np_1'] });
    expect(get().globalSearchLoading).toBe(false);
  });

  it('keeps a search started after clearing from being refilled by an earlier one', async () => {
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    setGlobalSearchReader(async () => {
      await held;
      return readGlobalSearchInputs();
    });
    const pending = get().runGlobalSearch('trauma');
    get().clearGlobalSearch();
    release();
    await pending;
    expect(get()).toMatchObject({ globalSearchQuery: '', globalSearchResults: null, globalSearchLoading: false });
  });

  it('ends a search whose read fails: no results, the loading cleared, the failure logged and kept', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await get().runGlobalSearch('knee');
    // A damaged post-op plan makes the vault's override read fail.
    await db.rawExecute("UPDATE procedure_overrides SET postop = '{broken'");
    await get().runGlobalSearch('cement');
    expect(get()).toMatchObject({ globalSearchQuery: 'cement', globalSearchResults: null, globalSearchLoading: false });
    expect(get().globalSearchError).toMatch(/\S/);
    expect(logged).toHaveBeenCalledWith('[Selvane] global search failed:', expect.any(Error));
    const [, err] = logged.mock.calls[0] as [string, Error];
    expect(get().globalSearchError).toBe(err.message);
    // The next search starts afresh.
    await db.rawExecute("UPDATE procedure_overrides SET postop = '{}'");
    await get().runGlobalSearch('cement');
    expect(get().globalSearchError).toBeNull();
    expect(get().globalSearchResults!.procedures).not.toEqual([]);
  });
});

describe('palette state actions', () => {
  it('opens the palette closing the drawer, toggles it, flips filters without searching', () => {
    useStore.setState({ mobileNavOpen: true });
    get().toggleGlobalSearchOpen();
    expect(get()).toMatchObject({ globalSearchOpen: true, mobileNavOpen: false });
    get().toggleGlobalSearchOpen();
    expect(get().globalSearchOpen).toBe(false);
    get().setGlobalSearchOpen(true);
    expect(get().globalSearchOpen).toBe(true);
    get().toggleGlobalSearchFilter('videos');
    get().toggleGlobalSearchFilter('notes');
    get().toggleGlobalSearchFilter('notes');
    expect(get().globalSearchFilters).toEqual({ procedures: true, surgeons: true, videos: false, notes: true, evidence: true });
    expect(get().globalSearchQuery).toBe('');
  });
});
