/** The browser-mode repositories over the page's `InMemoryVault`. */
import type { Repositories } from '../repo/contracts';
import { memoryProcedures, memoryShared, memorySurgeons } from './catalogue';
import { memoryLibrary, memoryPersonal } from './library';
import { memoryMedia } from './media';
import { memoryCart, memoryPreferences } from './preferences';

const all: Repositories = {
  ...memoryProcedures,
  ...memoryShared,
  ...memorySurgeons,
  ...memoryPreferences,
  ...memoryCart,
  ...memoryMedia,
  ...memoryLibrary,
  ...memoryPersonal,
};

type SearchRead = (procedureIds?: readonly string[]) => Promise<{ procedure_id?: string | null }[]>;
const SEARCH_READS = [
  'getAllProcedureShared',
  'getAllEvidenceLibrary',
  'getAllVideoLibrary',
  'getAllSteps',
  'getAllOverridesForSearch',
  'getAllInstrumentsForSearch',
  'getAllImplantsForSearch',
] as const;

/** A library-wide search read kept to some procedures, as the SQL vault's reads are. */
function kept(read: SearchRead): SearchRead {
  return async (procedureIds) => {
    const rows = await read();
    if (!procedureIds) return rows;
    const ids = new Set(procedureIds);
    return rows.filter((r) => ids.has(r.procedure_id ?? ''));
  };
}

export const memoryRepositories: Repositories = {
  ...all,
  ...Object.fromEntries(SEARCH_READS.map((name) => [name, kept(all[name] as SearchRead)])),
};

export { memoryVault, resetInMemoryVault, createInMemoryVault, nextMemoryId, replaceMemoryLibrary } from './vault';
export type { InMemoryVault, MemoryLibrary, MemoryOverride } from './vault';
export { isSampleRecordId } from './sampleIds';
