/**
 * What a contract suite runs against, and the written table of the ways the
 * browser-mode vault may differ from the SQL vault. A suite asks
 * `target.differs(name)` and asserts the behaviour of its own side.
 */
import type { Repositories } from '../contracts';

export const ALLOWED_DIFFERENCES = {
  unsorted: 'Lists come back in the order records were added, not in the vault\u2019s sort order.',
  noSortOrders: 'Batch sort-order updates do nothing; a move keeps the sort order; new rows carry no sort order or timestamps.',
  mergingWrites: 'upsertSharedContent and upsertOverride merge the given fields instead of replacing the whole row.',
  rawOverrides: 'getOverride and friends answer the stored entry without defaults for the fields never given.',
  noCascades: 'Deleting a procedure removes only the procedure; deleting a specialty leaves surgeons, their references and per-surgeon entries.',
  noInstrumentLibrary: 'Each case-cart add is its own instrument: no lookup by name, no shared rename, a repeated add is a second entry.',
  noForeignKeys: 'Rows may name procedures, surgeons or specialties that do not exist.',
  unjoinedLibrary: 'Evidence and video library rows carry null procedure name and specialty.',
  notesInactive: 'Note sections and pages: reads answer empty lists, writes do nothing.',
  sessionsInactive: 'OR sessions are not kept: startSession answers an id, reads answer nothing.',
  noPendingLists: 'getPendingMedia, getPendingSurgeonPhotos, getAllImageAnnotations and getAllDocumentAnnotations answer empty lists.',
  noEncryption: 'Nothing is encrypted; secret settings are kept like any other setting.',
} as const;

export type Difference = keyof typeof ALLOWED_DIFFERENCES;

export interface ContractTarget {
  name: string;
  repo: Repositories;
  /** Starts every test from an empty vault. */
  reset(): Promise<void>;
  differs(difference: Difference): boolean;
}
