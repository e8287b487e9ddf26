/** The browser-mode repositories over the page's `InMemoryVault`. */
import type { Repositories } from '../repo/contracts';
import { memoryProcedures, memoryShared, memorySurgeons } from './catalogue';
import { memoryLibrary, memoryPersonal } from './library';
import { memoryMedia } from './media';
import { memoryCart, memoryPreferences } from './preferences';

export const memoryRepositories: Repositories = {
  ...memoryProcedures,
  ...memoryShared,
  ...memorySurgeons,
  ...memoryPreferences,
  ...memoryCart,
  ...memoryMedia,
  ...memoryLibrary,
  ...memoryPersonal,
};

export { memoryVault, resetInMemoryVault, createInMemoryVault, nextMemoryId, replaceMemoryLibrary } from './vault';
export type { InMemoryVault, MemoryLibrary, MemoryOverride } from './vault';
export { isSampleRecordId } from './sampleIds';
