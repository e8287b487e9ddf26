/** The OR checklist's reads and file name. */
import { getImplants, getOverride, getSteps } from '../../db';
import type { Procedure, Surgeon } from '../../db/types';
import { fileNamePart } from '../exportText';
import type { OrChecklistInput } from './checklistHtml';

/** "OR_Checklist_<procedure>.html"; "checklist" stands in for an empty name. */
export function orChecklistFileName(procedureName: string | null | undefined): string {
  return `OR_Checklist_${fileNamePart(procedureName) || 'checklist'}.html`;
}

export async function readOrChecklistInput(
  procedure: Pick<Procedure, 'id' | 'name'>,
  surgeon: Pick<Surgeon, 'id' | 'name'> | null,
): Promise<OrChecklistInput> {
  const sid = surgeon?.id;
  const [override, steps, implants] = sid
    ? await Promise.all([getOverride(procedure.id, sid), getSteps(procedure.id, sid), getImplants(procedure.id, sid)])
    : [null, [], []];
  return { procedure, surgeon, override, steps, implants };
}
