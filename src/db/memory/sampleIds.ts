/**
 * The ids of the browser-mode sample library: its specialties, procedures and
 * surgeons. Content keyed by one of them (shared content, a surgeon's
 * preferences, steps, cart and implants) belongs to the sample too. A signed-in
 * account may hold cloud rows of the same ids, so sample edits must never be
 * pushed over them.
 */
import { SAMPLE_PROCEDURES, SAMPLE_SUBSPECIALTIES, SAMPLE_SURGEONS } from './sample/catalogue';
import { memoryVault } from './vault';

let ids: ReadonlySet<string> | null = null;

function sampleIds(): ReadonlySet<string> {
  if (!ids) {
    ids = new Set<string>([
      ...SAMPLE_SUBSPECIALTIES.map(([id]) => id),
      ...Object.values(SAMPLE_PROCEDURES).flatMap((list) => list.map(([id]) => id)),
      ...SAMPLE_SURGEONS.map(([id]) => id),
    ]);
  }
  return ids;
}

/**
 * True for the id of a sample specialty, procedure or surgeon while the
 * page's data set is the sample (an account's own library has no sample rows).
 */
export function isSampleRecordId(id: unknown): boolean {
  return typeof id === 'string' && memoryVault().holdsSample && sampleIds().has(id);
}
