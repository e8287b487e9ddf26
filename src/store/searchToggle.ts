/** Opening and closing the command palette (the global search's own actions live with the search). */
import type { StoreSlice } from './types';

export interface SearchToggleActions {
  /** Flips `globalSearchOpen`; opening closes the navigation drawer. */
  toggleGlobalSearchOpen(): void;
}

declare module './types' {
   
  interface StoreActions extends SearchToggleActions {}
}

export const searchToggleActions: StoreSlice<SearchToggleActions> = (set) => ({
  toggleGlobalSearchOpen: () =>
    set((s) => (s.globalSearchOpen ? { globalSearchOpen: false } : { globalSearchOpen: true, mobileNavOpen: false })),
});
