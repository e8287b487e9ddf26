/**
 * `useStore`: the one state container of the web application. Screens
 * subscribe with `useStore(selector)`; modules that are not screens use
 * `useStore.getState()` and `useStore.setState(...)`.
 *
 * The store is composed of slices, one file per action group. A new group
 * src/store/<group>.ts:
 *   1. exports its action interface `<Group>Actions` and merges it into the
 *      store's: `declare module './types' { interface StoreActions extends <Group>Actions {} }`,
 *   2. exports `const <group>Actions: StoreSlice<<Group>Actions> = (set, get) => ({ … })`,
 *   3. is spread below (the compiler refuses a merged action no slice provides).
 * Library writes go through `applyWrite` (writeRule.ts); delayed pushes through
 * its `delayKey` and the key builders of debounce.ts.
 */
import { create } from 'zustand';
import { aiActions } from './ai';
import { registerPendingEditProbe } from './debounce';
import { trackEdits } from './edits';
import { initialStoreFields } from './initialState';
import { mediaActions } from './media';
import { searchActions } from './search';
import { simpleActions } from './simple';
import { backfillActions } from './backfill';
import { loadActions } from './load';
import { saveActions } from './save';
import { scopeActions } from './scope';
import { sessionActions } from './session';
import { startupActions } from './startup';
import { workspaceLoadActions } from './workspaces';
import { contentActions } from './content';
import { activityActions } from './activity';
import { catalogueActions } from './catalogue';
import { programActions } from './programs';
import type { AppState, StoreGet, StoreSet } from './types';

export const useStore = create<AppState>()((set, get) => {
  const s = set as StoreSet;
  const g = get as StoreGet;
  return {
    ...initialStoreFields(),
    ...simpleActions(s, g),
    ...aiActions(s, g),
    ...startupActions(s, g),
    ...loadActions(s, g),
    ...scopeActions(s, g),
    ...saveActions(s, g),
    ...backfillActions(s, g),
    ...sessionActions(s, g),
    ...workspaceLoadActions(s, g),
    ...mediaActions(s, g),
    ...contentActions(s, g),
    ...activityActions(s, g),
    ...catalogueActions(s, g),
    ...searchActions(s, g),
    ...programActions(s, g),
  };
});

registerPendingEditProbe();
// What the page edited since the open procedure was loaded or saved (what saveAll pushes).
useStore.subscribe(trackEdits);

export type * from './types';
export { PROCEDURE_TABS, NAV_VIEWS } from './types';
export { initialStoreFields, NO_TXA, ALL_SEARCH_GROUPS } from './initialState';
export * from './debounce';
export * from './writeRule';
export * from './browserStorage';
export * from './ai';
export * from './media';
export { SHARED_FIELDS, type SharedField, type TxaDose, type StepFields, type EditingTargetInput } from './content';
export * from './catalogueIds';
export { allowedSurgeons, type CptChoice, type NewProcedure, type NewSurgeon } from './catalogue';
export { readGlobalSearchInputs, setGlobalSearchReader, type GlobalSearchReader } from './search';
export * from './programs';
