/**
 * The global search and the command palette's state: the query, its hits in
 * five groups, the group filters and whether the palette shows.
 *
 * Inside the desktop shell a search answers from the open vault's search
 * index (../lib/searchIndex.ts), brought up to date first; elsewhere (and
 * when tests replace the reads) it reads the library-wide lists afresh from
 * the vault. A search whose reads end after a newer query was stored drops
 * its results, so what the palette shows always belongs to the query it
 * shows.
 */
import { searchLibrary, searchRowsOf, type GlobalSearchGroup, type GlobalSearchReads, type SearchRows } from '../lib/globalSearch';
import { currentSearchRows, readGlobalSearchInputs } from '../lib/searchIndex';
import type { StoreSlice } from './types';

export { readGlobalSearchInputs };

export interface SearchActions {
  /** Stores the query and, unless it is blank, searches the library for it. */
  runGlobalSearch(query: string): Promise<void>;
  /** Shows or hides the palette; showing it closes the navigation drawer. */
  setGlobalSearchOpen(open: boolean): void;
  toggleGlobalSearchOpen(): void;
  /** Shows or hides one group of hits; the search itself stays as it is. */
  toggleGlobalSearchFilter(group: GlobalSearchGroup): void;
  clearGlobalSearch(): void;
}

declare module './types' {
  interface StoreActions extends SearchActions {}
}

/** One search's reads from the vault. */
export type GlobalSearchReader = () => Promise<GlobalSearchReads>;

let reader: GlobalSearchReader = readGlobalSearchInputs;

/** Replaces the vault reads of every following search (tests hold or fail them); null restores them. */
export function setGlobalSearchReader(next: GlobalSearchReader | null): void {
  reader = next ?? readGlobalSearchInputs;
}

/** The vault's searchable rows for one search: the index's, or one search's reads. */
async function searchRows(): Promise<SearchRows> {
  const indexed = reader === readGlobalSearchInputs ? await currentSearchRows() : null;
  return indexed ?? searchRowsOf(await reader());
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err)) || 'Unknown error';

export const searchActions: StoreSlice<SearchActions> = (set, get) => ({
  runGlobalSearch: async (query) => {
    if (query.trim() === '') {
      set({ globalSearchQuery: query, globalSearchResults: null, globalSearchLoading: false, globalSearchError: null });
      return;
    }
    set({ globalSearchQuery: query, globalSearchLoading: true, globalSearchError: null });
    const current = () => get().globalSearchQuery === query;
    try {
      const rows = await searchRows();
      if (!current()) return;
      set({ globalSearchResults: searchLibrary(query, get(), rows), globalSearchLoading: false });
    } catch (err) {
      console.error('[Selvane] global search failed:', err);
      if (!current()) return;
      set({ globalSearchResults: null, globalSearchLoading: false, globalSearchError: errorText(err) });
    }
  },

  setGlobalSearchOpen: (open) => set(open ? { globalSearchOpen: true, mobileNavOpen: false } : { globalSearchOpen: false }),

  toggleGlobalSearchOpen: () => get().setGlobalSearchOpen(!get().globalSearchOpen),

  toggleGlobalSearchFilter: (group) =>
    set((s) => ({ globalSearchFilters: { ...s.globalSearchFilters, [group]: !s.globalSearchFilters[group] } })),

  // A search still reading finds another query stored and drops its results.
  clearGlobalSearch: () => set({ globalSearchQuery: '', globalSearchResults: null, globalSearchLoading: false, globalSearchError: null }),
});
