/** The Word export's reads and file name: what the dialog runs once the user presses Export. */
import { getImplants, getInstrumentsForProcedure, getOverride, getSharedContent, getSteps } from '../../db';
import type { Procedure, ProcedureOverride, Surgeon } from '../../db/types';
import { fileNamePart } from '../exportText';
import { collectExportImages } from './images';
import type { WordExportSectionKey } from './sections';
import type { WordExportInput } from './wordHtml';

const POSITIONING_FIELDS = [
  'setup',
  'draping',
  'selected_position',
  'tourniquet',
  'tourniquet_sterile',
  'table_type',
  'bump_type',
  'positioning_extras',
  'fluoroscopy',
] as const satisfies readonly (keyof ProcedureOverride)[];

/** "Selvane_<procedure>[_<surgeon>].doc"; "export" stands in for a procedure without a name. */
export function wordExportFileName(procedureName: string | null | undefined, surgeonName?: string | null): string {
  const proc = procedureName ? fileNamePart(procedureName) : 'export';
  return `Selvane_${proc}${surgeonName ? `_${fileNamePart(surgeonName)}` : ''}.doc`;
}

/** Reads what the ticked sections show; without a surgeon the per-surgeon parts are empty. */
export async function readWordExportInput(
  procedure: Pick<Procedure, 'id' | 'name'>,
  surgeon: Pick<Surgeon, 'id' | 'name'> | null,
  ticked: ReadonlySet<WordExportSectionKey>,
): Promise<WordExportInput> {
  const sid = surgeon?.id ?? null;
  const [shared, override, steps, instruments, implants, images] = await Promise.all([
    getSharedContent(procedure.id),
    sid ? getOverride(procedure.id, sid) : null,
    sid ? getSteps(procedure.id, sid) : [],
    sid ? getInstrumentsForProcedure(procedure.id, sid) : [],
    sid ? getImplants(procedure.id, sid) : [],
    ticked.has('xrays') ? collectExportImages(procedure.id, sid) : [],
  ]);
  const parts: Partial<ProcedureOverride> = {};
  if (override && ticked.has('positioning')) for (const f of POSITIONING_FIELDS) (parts as Record<string, unknown>)[f] = override[f];
  if (override && ticked.has('pearls')) parts.pearls = override.pearls;
  if (override && ticked.has('post_op')) parts.postop = override.postop;
  return {
    procedure,
    surgeon,
    shared:
      shared && ticked.has('overview')
        ? { overview: shared.overview, indications: shared.indications, contraindications: shared.contraindications }
        : null,
    override: parts,
    steps: ticked.has('steps') ? steps : [],
    instruments: ticked.has('case_cart') ? instruments : [],
    implants: ticked.has('implants') ? implants : [],
    images,
  };
}
