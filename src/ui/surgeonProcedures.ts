/**
 * The procedure choice that follows a surgeon choice (export and borrow
 * dialogs): a surgeon with specialties narrows the procedures to them.
 */
import type { Procedure, Subspecialty, Surgeon } from '../db/types';
import type { SelectOption } from './SearchableSelect';

type SurgeonSpecialties = Pick<Surgeon, 'subspecialty_ids'> | null | undefined;

/** The procedures of the surgeon's specialties; all of them for no surgeon or one without specialties. */
export function proceduresForSurgeon<P extends Pick<Procedure, 'subspecialty_id'>>(procedures: readonly P[], surgeon: SurgeonSpecialties): P[] {
  const ids = surgeon?.subspecialty_ids ?? [];
  return ids.length === 0 ? [...procedures] : procedures.filter((p) => ids.includes(p.subspecialty_id));
}

/** Whether a chosen procedure stays chosen once this surgeon is chosen. */
export function procedureFitsSurgeon(procedure: Pick<Procedure, 'subspecialty_id'> | null | undefined, surgeon: SurgeonSpecialties): boolean {
  const ids = surgeon?.subspecialty_ids ?? [];
  return !procedure || ids.length === 0 || ids.includes(procedure.subspecialty_id);
}

/** The note beside the procedure label: "(<n> in surgeon's specialty)" while the list is narrowed. */
export function narrowedNote(shown: number, all: number): string {
  return shown < all ? `(${shown} in surgeon's specialty)` : '';
}

export const procedureOptions = (procedures: readonly Pick<Procedure, 'id' | 'name'>[]): SelectOption[] =>
  procedures.map((p) => ({ value: p.id, label: p.name }));

/** A surgeon's entry: the name, with " — <primary specialty>" when asked and known. */
export function surgeonOptions(surgeons: readonly Surgeon[], specialties?: readonly Subspecialty[]): SelectOption[] {
  return surgeons.map((s) => {
    const primary = specialties && s.primary_specialty_id ? specialties.find((sp) => sp.id === s.primary_specialty_id)?.name : undefined;
    return { value: s.id, label: primary ? `${s.name} — ${primary}` : s.name };
  });
}
