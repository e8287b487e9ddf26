/**
 * The surgeon bundle: one surgeon with his preferences, steps, case cart and
 * implants for every procedure he wrote anything for, found again by name in
 * the destination vault.
 */
import {
  addImplant,
  addInstrumentToProcedure,
  createSurgeon,
  getImplants,
  getInstrumentsForProcedure,
  getOverride,
  getProcedures,
  getSteps,
  getSurgeons,
  upsertOverride,
  upsertSteps,
  type Implant,
  type Instrument,
  type OverrideInput,
  type ProcedureOverride,
  type ProcedureStep,
} from '../../db';
import { surgeonIdForName } from '../../store/catalogueIds';
import { importSurgeonPhoto, type ImportMode } from '../templates';
import { assertNoPlaceholders, fillOnlyFields, hasSurgeonContent, LOCKED_ENTITY_MESSAGE, lowerName, requireUnlocked } from './guards';
import { readSurgeonPhoto, surgeonPhotoName } from './photo';

export interface SurgeonPreferenceEntry {
  procedure_name: string;
  override: ProcedureOverride | null;
  steps: ProcedureStep[];
  instruments: Pick<Instrument, 'name' | 'category'>[];
  implants: Pick<Implant, 'implant_name' | 'size' | 'detail'>[];
}

export interface SurgeonBundle {
  kind: 'surgeon';
  surgeon: {
    name: string;
    role: string;
    subspecialty_ids: string[];
    primary_specialty_id: string | null;
    photo: string | null;
    photo_name: string;
  };
  preferences: SurgeonPreferenceEntry[];
}

/** Members of a preference row that belong to the row, not to its content. */
const ROW_KEYS = new Set(['id', 'procedure_id', 'surgeon_id', 'updated_at', 'cloud_id', 'last_editor_id']);

function overrideContent(row: ProcedureOverride | null | undefined): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(row ?? {})) if (!ROW_KEYS.has(k)) out[k] = v;
  return out;
}

export async function buildSurgeonBundle(
  surgeonId: string,
  destinationProcedureNames?: readonly string[] | null,
): Promise<{ bundle: SurgeonBundle; label: string; skippedProcedures: number; mediaCopied: 0; videosSkipped: 0 }> {
  requireUnlocked(LOCKED_ENTITY_MESSAGE);
  const surgeon = (await getSurgeons()).find((s) => s.id === surgeonId);
  if (!surgeon) throw new Error('That surgeon no longer exists.');
  const wanted = destinationProcedureNames ? new Set(destinationProcedureNames.map(lowerName)) : null;
  const preferences: SurgeonPreferenceEntry[] = [];
  let skippedProcedures = 0;
  for (const proc of await getProcedures()) {
    const [override, steps, instruments, implants] = await Promise.all([
      getOverride(proc.id, surgeonId).catch(() => null),
      getSteps(proc.id, surgeonId).catch(() => []),
      getInstrumentsForProcedure(proc.id, surgeonId).catch(() => []),
      getImplants(proc.id, surgeonId).catch(() => []),
    ]);
    if (!hasSurgeonContent({ override: override as unknown as Record<string, unknown> | null, steps, instruments, implants })) continue;
    if (wanted && !wanted.has(lowerName(proc.name))) {
      skippedProcedures++;
      continue;
    }
    preferences.push({
      procedure_name: proc.name,
      override,
      steps,
      instruments: instruments.map((i) => ({ name: i.name, category: i.category })),
      implants: implants.map((i) => ({ implant_name: i.implant_name, size: i.size, detail: i.detail })),
    });
  }
  const bundle: SurgeonBundle = {
    kind: 'surgeon',
    surgeon: {
      name: surgeon.name,
      role: surgeon.role || 'surgeon',
      subspecialty_ids: surgeon.subspecialty_ids ?? [],
      primary_specialty_id: surgeon.primary_specialty_id ?? null,
      photo: await readSurgeonPhoto(surgeon),
      photo_name: surgeonPhotoName(surgeon),
    },
    preferences,
  };
  assertNoPlaceholders(bundle);
  return { bundle, label: surgeon.name, skippedProcedures, mediaCopied: 0, videosSkipped: 0 };
}

export async function importSurgeonBundle(
  bundle: SurgeonBundle,
  mode: ImportMode = 'replace',
): Promise<{ applied: number; skippedProcedures: number; mediaFailed: 0; id: string }> {
  const fill = mode === 'fill';
  const name = bundle.surgeon?.name ?? '';
  const known = await getSurgeons();
  let found = known.find((s) => lowerName(s.name) === lowerName(name));
  if (!found) {
    const base = surgeonIdForName(name);
    const id = known.some((s) => s.id === base) ? `${base}_${Date.now()}` : base;
    await createSurgeon({ id, name, role: bundle.surgeon?.role || 'surgeon' });
    found = (await getSurgeons()).find((s) => s.id === id);
    if (!found) throw new Error(`The surgeon "${name}" could not be created.`);
  }
  const surgeonId = found.id;
  const { photo, photo_name: photoName } = bundle.surgeon ?? {};
  if (photo && photoName && !(fill && (found.photo_path || found.photo_storage_path))) {
    await importSurgeonPhoto(surgeonId, photo, photoName, fill).catch(() => false);
  }
  const procedures = await getProcedures();
  let applied = 0;
  let skippedProcedures = 0;
  for (const entry of bundle.preferences ?? []) {
    const proc = procedures.find((p) => lowerName(p.name) === lowerName(entry.procedure_name));
    if (!proc) {
      skippedProcedures++;
      continue;
    }
    if (entry.override) {
      const incoming = overrideContent(entry.override);
      const existing = fill ? await getOverride(proc.id, surgeonId) : null;
      const taken = fill ? fillOnlyFields(incoming, existing as unknown as Record<string, unknown> | null) : incoming;
      // The upsert writes every column: in fill mode the row goes back whole, with the filled fields.
      if (Object.keys(taken).length > 0) {
        await upsertOverride(proc.id, surgeonId, { ...overrideContent(existing), ...taken } as OverrideInput);
      }
    }
    if (entry.steps?.length && !(fill && (await getSteps(proc.id, surgeonId)).length > 0)) {
      await upsertSteps(proc.id, surgeonId, entry.steps);
    }
    for (const i of entry.instruments ?? []) await addInstrumentToProcedure(proc.id, surgeonId, i.name, i.category ?? '');
    for (const i of entry.implants ?? []) {
      await addImplant(proc.id, surgeonId, { implant_name: i.implant_name ?? '', size: i.size ?? '', detail: i.detail ?? '' });
    }
    applied++;
  }
  return { applied, skippedProcedures, mediaFailed: 0, id: surgeonId };
}
