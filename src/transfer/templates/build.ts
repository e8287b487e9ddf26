/**
 * Builders of the template files from the open vault: the template record of
 * one procedure (also used by the vault transfer), the procedure-name
 * catalogue, the single procedure template and the surgeon profiles.
 */
import {
  getAllImplantsForProcedure,
  getAllInstrumentsForProcedure,
  getAllOverridesForProcedure,
  getAllStepsForProcedure,
  getAnnotationsForMedia,
  getImageAnnotation,
  getImplants,
  getInstrumentsForProcedure,
  getMediaForProcedure,
  getOverride,
  getSharedContent,
  getSteps,
  type DocumentAnnotation,
  type JsonObject,
  type MediaItem,
  type Procedure,
  type Subspecialty,
  type Surgeon,
} from '../../db';
import { CPT_CODES_BY_PROCEDURE } from '../../lib/cpt';
import { readMediaBytes } from '../../lib/fileTransfer';
import { isDirectUrl } from '../../lib/media';
import { parseAnchor } from '../../media/annotations/history';
import { baseName } from '../../lib/safeName';
import {
  APP_NAME,
  CPT_NOTE,
  DEFAULT_ANNOTATION_COLOR,
  exportTimestamp,
  type CatalogEntry,
  type ProcedureNamesCatalog,
  type ProcedureTemplateFile,
  type SurgeonProfile,
  type SurgeonTemplateData,
  type TemplateDocAnnotation,
  type TemplateMedia,
  type TemplateRecord,
} from './format';

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Surgeon names by id, as a Map or a plain object. */
export type SurgeonNames = ReadonlyMap<string, string> | Readonly<Record<string, string>>;

function nameOf(names: SurgeonNames, id: string): string | undefined {
  if (names instanceof Map) return names.get(id);
  const value = Object.prototype.hasOwnProperty.call(names, id) ? (names as Record<string, string>)[id] : undefined;
  return typeof value === 'string' ? value : undefined;
}

/** The surgeon names of a library by id. */
export function surgeonNameMap(surgeons: readonly Pick<Surgeon, 'id' | 'name'>[]): Map<string, string> {
  return new Map(surgeons.map((s) => [s.id, s.name]));
}

// ---- the template record

export function templateDocAnnotation(a: DocumentAnnotation): TemplateDocAnnotation {
  return {
    type: a.type,
    page: typeof a.page === 'number' ? a.page : null,
    anchor: parseAnchor(a.anchor) as JsonObject,
    color: a.color || DEFAULT_ANNOTATION_COLOR,
    text: a.text ?? '',
  };
}

/**
 * One file of a template record; null when its bytes cannot be had, and then
 * the file is named in `problems` (when given) so the user learns it is missing.
 */
async function templateMedia(row: MediaItem, problems?: string[]): Promise<TemplateMedia | null> {
  const [bytes, imageAnnotation, docAnnotations] = await Promise.all([
    readMediaBytes(row),
    getImageAnnotation(row.id),
    getAnnotationsForMedia(row.id),
  ]);
  const { data } = bytes;
  if (data === null) {
    problems?.push(`the file "${row.file_name}" could not be read (${bytes.reason})`);
    return null;
  }
  const entry: TemplateMedia = {
    export_key: row.id,
    file_name: row.file_name,
    context: row.context,
    media_type: row.media_type,
    sort_order: row.sort_order ?? 0,
    surgeon_id: row.surgeon_id ?? null,
    data,
    image_annotation: imageAnnotation ?? null,
    doc_annotations: docAnnotations.map(templateDocAnnotation),
  };
  if (row.caption) entry.caption = row.caption;
  return entry;
}

/** Each id once, empties dropped, in the order first met. */
function surgeonIdsInOrder(...lists: { surgeon_id?: string | null }[][]): string[] {
  const seen = new Set<string>();
  for (const list of lists) {
    for (const row of list) {
      const id = row.surgeon_id;
      if (id && !seen.has(id)) seen.add(id);
    }
  }
  return [...seen];
}

/** The procedure's own CPT codes (its column), empties and repeats dropped. */
function ownCptCodes(procedure: Pick<Procedure, 'cpt_codes'>): string[] {
  return procedureCptCodes({ id: '', cpt_codes: procedure.cpt_codes });
}

/**
 * One read of a record's part. Without a problem list a failure rejects the
 * whole record; with one, the part is left empty and the failure is named.
 */
async function readPart<T>(what: string, read: () => Promise<T>, empty: T, problems?: string[]): Promise<T> {
  if (!problems) return read();
  try {
    return await read();
  } catch (e) {
    problems.push(`${what} could not be read (${messageOf(e)})`);
    return empty;
  }
}

/**
 * The template record of one procedure. With `onlySurgeonId` the record holds
 * that surgeon alone (an empty entry when he has nothing for the procedure),
 * and only his files and the shared ones; with a list of ids, the listed
 * surgeons that have anything, and their files and the shared ones.
 *
 * With `problems`, a part that cannot be read (a damaged row) is written
 * empty and named there instead of failing the record.
 */
export async function buildProcedureTemplate(
  procedure: Procedure,
  subspecialties: readonly Subspecialty[],
  surgeonNames: SurgeonNames,
  onlySurgeonId?: string | readonly string[] | null,
  problems?: string[],
): Promise<TemplateRecord> {
  const procId = procedure.id;
  const [shared, overrides, steps, instruments, implants, mediaRows] = await Promise.all([
    readPart('the shared content', () => getSharedContent(procId), null, problems),
    readPart('the preferences', () => getAllOverridesForProcedure(procId), [], problems),
    readPart('the steps', () => getAllStepsForProcedure(procId), [], problems),
    readPart('the case cart', () => getAllInstrumentsForProcedure(procId), [], problems),
    readPart('the implants', () => getAllImplantsForProcedure(procId), [], problems),
    readPart('the files', () => getMediaForProcedure(procId), [], problems),
  ]);

  let surgeonIds = surgeonIdsInOrder(overrides, steps, instruments, implants);
  let wantedFile: (m: MediaItem) => boolean = () => true;
  if (typeof onlySurgeonId === 'string' && onlySurgeonId) {
    surgeonIds = [onlySurgeonId];
    wantedFile = (m) => !m.surgeon_id || m.surgeon_id === onlySurgeonId;
  } else if (Array.isArray(onlySurgeonId)) {
    const chosen = new Set<string>(onlySurgeonId);
    surgeonIds = surgeonIds.filter((id) => chosen.has(id));
    wantedFile = (m) => !m.surgeon_id || chosen.has(m.surgeon_id);
  }
  const surgeonData: SurgeonTemplateData[] = surgeonIds.map((id) => ({
    surgeon_id: id,
    surgeon_name: nameOf(surgeonNames, id) ?? id,
    override: overrides.find((o) => o.surgeon_id === id) ?? null,
    steps: steps.filter((s) => s.surgeon_id === id).sort((a, b) => a.step_number - b.step_number),
    instruments: instruments
      .filter((i) => i.surgeon_id === id)
      .sort((a, b) => (a.sort_order ?? 0) - (b.sort_order ?? 0))
      .map((i) => ({ name: i.name, category: i.category, is_custom: i.is_custom, surgeon_id: i.surgeon_id, sort_order: i.sort_order })),
    implants: implants
      .filter((i) => i.surgeon_id === id)
      .map((i) => ({
        id: i.id,
        procedure_id: i.procedure_id,
        surgeon_id: i.surgeon_id,
        implant_name: i.implant_name,
        size: i.size,
        detail: i.detail,
        sort_order: i.sort_order,
        created_at: i.created_at,
      })),
  }));

  const ownRows = mediaRows.filter(wantedFile);
  const videos = ownRows.filter((m) => m.media_type === 'video');
  const files = await Promise.all(
    ownRows
      .filter((m) => m.media_type !== 'video')
      .map((m) => readPart(`the file "${m.file_name}"`, () => templateMedia(m, problems), null, problems)),
  );

  const specialty = subspecialties.find((s) => s.id === procedure.subspecialty_id);
  const record: TemplateRecord = {
    id: procId,
    name: procedure.name,
    subspecialty_id: procedure.subspecialty_id,
    subspecialty_name: specialty?.name ?? procedure.subspecialty_name ?? '',
    body_part: procedure.body_part ?? '',
    shared_content: shared ?? {},
    surgeon_data: surgeonData,
    media: files.filter((m): m is TemplateMedia => m !== null),
    skipped_videos: videos.length,
  };
  const cpt = ownCptCodes(procedure);
  if (cpt.length > 0) record.cpt_codes = cpt;
  return record;
}

// ---- the procedure-name catalogue

/**
 * A procedure's CPT codes: its own column (a JSON text or a list), else the
 * built-in reference's codes for its id; empties and repeats dropped.
 */
export function procedureCptCodes(procedure: Pick<Procedure, 'id' | 'cpt_codes'>): string[] {
  const fromColumn = (): unknown[] => {
    const raw: unknown = procedure.cpt_codes;
    if (Array.isArray(raw)) return raw;
    if (typeof raw !== 'string' || raw.trim() === '') return [];
    try {
      const parsed: unknown = JSON.parse(raw);
      return Array.isArray(parsed) ? parsed : [];
    } catch {
      return [];
    }
  };
  const clean = (items: readonly unknown[]): string[] => {
    const out: string[] = [];
    for (const item of items) {
      const code = item && typeof item === 'object' ? (item as { code?: unknown }).code : item;
      const text = typeof code === 'string' || typeof code === 'number' ? String(code).trim() : '';
      if (text && !out.includes(text)) out.push(text);
    }
    return out;
  };
  const own = clean(fromColumn());
  if (own.length > 0) return own;
  return clean(CPT_CODES_BY_PROCEDURE[procedure.id] ?? []);
}

/** Names and CPT codes of every procedure, by specialty; no clinical content. */
export function buildProcedureNamesCatalog(
  subspecialties: readonly Subspecialty[],
  procedures: readonly Procedure[],
  exportedAt: string = exportTimestamp(),
): ProcedureNamesCatalog {
  let withCpt = 0;
  const groups: ProcedureNamesCatalog['subspecialties'] = [];
  for (const sub of subspecialties) {
    const procs = procedures.filter((p) => p.subspecialty_id === sub.id).sort((a, b) => a.name.localeCompare(b.name));
    if (procs.length === 0) continue;
    const entries: CatalogEntry[] = procs.map((p) => {
      const cpt = procedureCptCodes(p);
      if (cpt.length === 0) return p.name;
      withCpt++;
      return { name: p.name, cpt };
    });
    groups.push({ subspecialty: sub.name, procedures: entries });
  }
  return {
    version: '1.1',
    app: APP_NAME,
    type: 'procedure_names_only',
    exported_at: exportedAt,
    cpt_note: CPT_NOTE,
    procedures_with_cpt: withCpt,
    subspecialties: groups,
  };
}

// ---- the single procedure template

/** One surgeon's steps, preferences, instruments and implants for one procedure (none without a surgeon). */
export async function buildProcedureTemplateFile(
  procId: string,
  procedures: readonly Procedure[],
  surgeon: Pick<Surgeon, 'id' | 'name'> | null,
  exportedAt: string = exportTimestamp(),
): Promise<ProcedureTemplateFile> {
  const surgeonId = surgeon?.id ?? null;
  const [steps, override, instruments, implants] = surgeonId
    ? await Promise.all([
        getSteps(procId, surgeonId),
        getOverride(procId, surgeonId),
        getInstrumentsForProcedure(procId, surgeonId),
        getImplants(procId, surgeonId),
      ])
    : [[], null, [], []];
  return {
    version: 1,
    type: 'procedure_template',
    procedure_id: procId,
    procedure_name: procedures.find((p) => p.id === procId)?.name ?? procId,
    surgeon_id: surgeonId,
    surgeon_name: surgeon?.name ?? null,
    exported_at: exportedAt,
    data: { steps, override: override ?? {}, instruments, implants },
  };
}

// ---- surgeon profiles

export const DEFAULT_HEADSHOT_NAME = 'headshot.jpg';
const PROFILE_EXTRA_FIELDS = ['glove_size', 'gown_size', 'music', 'general_notes'] as const;

/** A surgeon's photo as Base64 with its file name, or null when there is none that can be read. */
export async function surgeonPhotoForExport(
  surgeon: Pick<Surgeon, 'photo_path' | 'photo_storage_path'>,
): Promise<{ data: string; fileName: string } | null> {
  const fileName = baseName((surgeon.photo_path || surgeon.photo_storage_path || '').replace(/\\/g, '/')) || DEFAULT_HEADSHOT_NAME;
  const local = surgeon.photo_path && !isDirectUrl(surgeon.photo_path) ? surgeon.photo_path : null;
  const { data } = await readMediaBytes({ file_path: local, storage_path: surgeon.photo_storage_path });
  return data === null ? null : { data, fileName };
}

/** One surgeon as the profiles file carries him; absent values are left out. */
export async function buildSurgeonProfile(surgeon: Surgeon, specialties: readonly Subspecialty[] = []): Promise<SurgeonProfile> {
  const profile: SurgeonProfile = {
    name: surgeon.name,
    primary_specialty_id: surgeon.primary_specialty_id ?? null,
    role: surgeon.role,
  };
  // Optional: the specialty's name, so a vault where it has another id finds it.
  const specialtyName = specialties.find((s) => s.id === surgeon.primary_specialty_id)?.name;
  if (specialtyName) profile.primary_specialty_name = specialtyName;
  // The vault keeps these per procedure; a surgeon record from elsewhere may still carry them.
  const record = surgeon as unknown as Record<string, unknown>;
  for (const field of PROFILE_EXTRA_FIELDS) {
    const value = record[field];
    if (typeof value === 'string') profile[field] = value;
  }
  const photo = await surgeonPhotoForExport(surgeon);
  if (photo) {
    profile.photo_data = photo.data;
    profile.photo_file_name = photo.fileName;
  }
  return profile;
}
