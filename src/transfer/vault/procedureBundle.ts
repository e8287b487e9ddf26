/**
 * The procedure bundle: one template record of the procedure, its surgeon
 * entries limited to surgeons with content (and to the chosen ones), each
 * with the names of his specialties and his photo.
 */
import {
  getAllImplantsForProcedure,
  getAllInstrumentsForProcedure,
  getAllOverridesForProcedure,
  getAllStepsForProcedure,
  getProcedures,
  getSubspecialties,
  getSurgeons,
  type Subspecialty,
  type Surgeon,
} from '../../db';
import type { TemplateImportResult } from '../../store/types';
import { buildProcedureTemplate, importTemplates, type ImportMode, type SurgeonChoice, type SurgeonTemplateData, type TemplateRecord } from '../templates';
import { assertNoPlaceholders, hasSurgeonContent, LOCKED_PROCEDURE_MESSAGE, requireUnlocked, TAG } from './guards';
import { diffSnapshots, snapshotRows, type JournalDiff } from './journal';
import { readSurgeonPhoto, surgeonPhotoName } from './photo';

export interface ProcedureBundle {
  version: '1.0';
  app: 'Selvane';
  exported_at: string;
  procedures: TemplateRecord[];
}

export interface BuiltProcedureBundle {
  bundle: ProcedureBundle;
  procName: string;
  mediaCopied: number;
  videosSkipped: number;
  surgeonNames: string[];
}

export const COPY_INCOMPLETE = 'The copy did not complete — it may be partially there. ';

/** The names of the surgeon's specialties and primary specialty, each once; unknown ids dropped. */
function specialtyNames(s: Surgeon, specialties: readonly Subspecialty[]): string[] {
  const ids = [...(s.subspecialty_ids ?? []), ...(s.primary_specialty_id ? [s.primary_specialty_id] : [])];
  const names: string[] = [];
  for (const id of new Set(ids)) {
    const name = specialties.find((x) => x.id === id)?.name;
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

export async function buildProcedureBundle(procId: string, surgeonIds?: readonly string[] | null): Promise<BuiltProcedureBundle> {
  requireUnlocked(LOCKED_PROCEDURE_MESSAGE);
  const [procedures, specialties, surgeons] = await Promise.all([getProcedures(), getSubspecialties(), getSurgeons()]);
  const proc = procedures.find((p) => p.id === procId);
  if (!proc) throw new Error('That procedure no longer exists.');
  const record = await buildProcedureTemplate(proc, specialties, new Map(surgeons.map((s) => [s.id, s.name])));
  const chosen = surgeonIds ? new Set(surgeonIds) : null;
  const entries: SurgeonTemplateData[] = [];
  for (const entry of record.surgeon_data ?? []) {
    if (chosen && !chosen.has(entry.surgeon_id)) continue;
    if (!hasSurgeonContent(entry as unknown as Parameters<typeof hasSurgeonContent>[0])) continue;
    const out: SurgeonTemplateData = { ...entry };
    const surgeon = surgeons.find((s) => s.id === entry.surgeon_id);
    if (surgeon) {
      out.specialty_names = specialtyNames(surgeon, specialties);
      const photo = await readSurgeonPhoto(surgeon);
      if (photo) {
        out.surgeon_photo = photo;
        out.surgeon_photo_name = surgeonPhotoName(surgeon);
      }
    }
    entries.push(out);
  }
  if (chosen && entries.length === 0) throw new Error('Select at least one surgeon to copy.');
  // Files of the surgeons copied, and the shared ones: a file of a surgeon left out names a surgeon the destination never gets.
  const copied = new Set(entries.map((e) => e.surgeon_id));
  const media = (record.media ?? []).filter((m) => !m.surgeon_id || copied.has(m.surgeon_id));
  const bundle: ProcedureBundle = {
    version: '1.0',
    app: 'Selvane',
    exported_at: new Date().toISOString(),
    procedures: [{ ...record, surgeon_data: entries, media }],
  };
  assertNoPlaceholders(bundle);
  return {
    bundle,
    procName: proc.name,
    mediaCopied: media.length,
    videosSkipped: record.skipped_videos ?? 0,
    surgeonNames: entries.map((e) => e.surgeon_name).filter((n) => !!n),
  };
}

/** The surgeons who wrote anything for the procedure, in the library's order. */
export async function listPublishableSurgeons(procId: string): Promise<{ id: string; name: string }[]> {
  const procedures = await getProcedures();
  if (!procedures.some((p) => p.id === procId)) return [];
  const [surgeons, overrides, steps, instruments, implants] = await Promise.all([
    getSurgeons(),
    getAllOverridesForProcedure(procId),
    getAllStepsForProcedure(procId),
    getAllInstrumentsForProcedure(procId),
    getAllImplantsForProcedure(procId),
  ]);
  const ids = new Set<string>();
  for (const r of [...overrides, ...steps, ...instruments, ...implants]) if (r.surgeon_id) ids.add(r.surgeon_id);
  const out: { id: string; name: string }[] = [];
  const ordered = [...surgeons.map((s) => s.id).filter((id) => ids.has(id)), ...[...ids].filter((id) => !surgeons.some((s) => s.id === id))];
  for (const id of ordered) {
    const content = {
      override: (overrides.find((o) => o.surgeon_id === id) as unknown as Record<string, unknown>) ?? null,
      steps: steps.filter((x) => x.surgeon_id === id),
      instruments: instruments.filter((x) => x.surgeon_id === id),
      implants: implants.filter((x) => x.surgeon_id === id),
    };
    if (hasSurgeonContent(content)) out.push({ id, name: surgeons.find((s) => s.id === id)?.name || id });
  }
  return out;
}

export interface ProcedureImportResult extends TemplateImportResult {
  /** The rows the import created or changed in this vault, to queue for the cloud. */
  written: JournalDiff;
}

/** The procedures of this vault a record may land on: by name only (see below), and any made meanwhile. */
async function landingIds(names: ReadonlySet<string>, before?: ReadonlySet<string>): Promise<string[]> {
  return (await getProcedures()).filter((p) => names.has(p.name.trim().toLowerCase()) || (before && !before.has(p.id))).map((p) => p.id);
}

/**
 * Imports a procedure bundle into the open vault and answers, beside the
 * import's result, exactly the rows it wrote. A procedure is found by name:
 * ids come from a first name and survive renames, so a procedure of the same
 * id but another name here is a different procedure and is never written over.
 */
export async function importProcedureBundle(
  bundle: ProcedureBundle,
  mode: ImportMode = 'replace',
  surgeonChoices: Record<string, SurgeonChoice> | null = null,
): Promise<ProcedureImportResult> {
  const records = (bundle.procedures ?? []).map((r) => {
    const { id: _id, ...rest } = r;
    return rest as TemplateRecord;
  });
  const names = new Set(records.map((r) => (typeof r.name === 'string' ? r.name.trim().toLowerCase() : '')).filter((n) => n !== ''));
  const existing = new Set((await getProcedures()).map((p) => p.id));
  const before = await snapshotRows({ procedureIds: await landingIds(names) });
  const result = await importTemplates([{ ...bundle, procedures: records }], { awaitMedia: true, mode, surgeonChoices, fullPush: false });
  const after = await snapshotRows({ procedureIds: await landingIds(names, existing) });
  const written = diffSnapshots(before, after);
  if (result.errors?.length) {
    console.warn(TAG, 'import reported:', result.errors);
    throw Object.assign(new Error(COPY_INCOMPLETE + result.errors.join(' ')), { written });
  }
  return { ...result, written };
}
