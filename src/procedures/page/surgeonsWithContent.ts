/**
 * The surgeons with content for a procedure: preferences or steps (as the
 * repository answers it), and also case-cart entries, implants or media of
 * theirs, so a surgeon whose only content is a cart is marked too.
 */
import { getAllImplantsForProcedure, getAllInstrumentsForProcedure, getMediaForProcedure, getSurgeonIdsWithContent } from '../../db';

export async function surgeonIdsWithAnyContent(procId: string): Promise<Set<string>> {
  const [withPrefs, cart, implants, media] = await Promise.all([
    getSurgeonIdsWithContent(procId),
    getAllInstrumentsForProcedure(procId),
    getAllImplantsForProcedure(procId),
    getMediaForProcedure(procId),
  ]);
  const ids = new Set<string>(withPrefs);
  for (const row of [...cart, ...implants, ...media]) if (row.surgeon_id) ids.add(row.surgeon_id);
  return ids;
}
