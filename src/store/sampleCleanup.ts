/**
 * Deleting the built-in sample procedure also removes the sample's own
 * surgeon and specialty once nothing else in the library uses them. They go
 * through the store's own delete actions, so the cloud gets the deletes like
 * any other. A specialty or surgeon of the user's that the sample reused
 * stays while any other procedure is in it or carries that surgeon's work.
 */
import { getProcedure, getProcedures, getSubspecialties, getSurgeonIdsWithContent, getSurgeons, type VaultScope } from '../db';
import { SAMPLE_PROCEDURE_ID, SAMPLE_SPECIALTY_NAME, SAMPLE_SURGEON_NAME } from './sampleNames';
import { peekCloudProcedures } from '../lib/cloudPeek';
import { failureText } from './environment';
import type { StoreGet } from './types';

const TAG = '[Selvane]';

const sameText = (a: string | null | undefined, b: string) => (a ?? '').trim().toLowerCase() === b.toLowerCase();

export interface SampleParts {
  specialtyId: string | null;
  surgeonIds: string[];
}

/** The sample's specialty and surgeons, read before the procedure is deleted; null for any other procedure. */
export async function sampleParts(procId: string): Promise<SampleParts | null> {
  if (procId !== SAMPLE_PROCEDURE_ID) return null;
  const row = await getProcedure(procId);
  if (!row) return null;
  const [surgeonIds, surgeons, subspecialties] = await Promise.all([getSurgeonIdsWithContent(procId), getSurgeons(), getSubspecialties()]);
  const specialty = subspecialties.find((s) => s.id === row.subspecialty_id && sameText(s.name, SAMPLE_SPECIALTY_NAME));
  return {
    specialtyId: specialty?.id ?? null,
    surgeonIds: surgeonIds.filter((id) => surgeons.some((s) => s.id === id && sameText(s.name, SAMPLE_SURGEON_NAME))),
  };
}

/** After the sample procedure is gone: deletes its surgeon and specialty where no other procedure uses them. */
export async function removeSampleParts(get: StoreGet, parts: SampleParts, scope: VaultScope, signedIn: boolean): Promise<void> {
  try {
    const others = await getProcedures();
    const used = new Set<string>();
    for (const p of others) for (const id of await getSurgeonIdsWithContent(p.id)) used.add(id);
    for (const id of parts.surgeonIds) if (!used.has(id)) await get().deleteSurgeon(id);

    const specialtyId = parts.specialtyId;
    if (!specialtyId || others.some((p) => p.subspecialty_id === specialtyId)) return;
    // A procedure under it that only the cloud holds keeps it too; so does not knowing.
    if (signedIn && (await peekCloudProcedures(scope, specialtyId)).some((p) => p.id !== SAMPLE_PROCEDURE_ID)) return;
    await get().deleteSubspecialty(specialtyId);
  } catch (e) {
    console.warn(TAG, `sample clean-up: the sample's surgeon or specialty stays (${failureText(e)})`);
  }
}
