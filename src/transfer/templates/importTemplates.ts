/**
 * Writes the procedures of template files into the open vault: finds or
 * creates each specialty, procedure and surgeon, writes shared content,
 * preferences, steps, case cart and implants, recreates the embedded files
 * with their annotations and starts their cloud uploads.
 *
 * Each procedure is written as one vault transaction through the repository
 * functions: a procedure whose import fails leaves nothing of itself, and the
 * next procedure goes on.
 */
import {
  addAnnotation,
  addImplant,
  addInstrumentToProcedure,
  addMedia,
  createProcedure,
  createSubspecialty,
  createSurgeon,
  getActiveHandle,
  getActiveScope,
  getImplants,
  getMediaForProcedure,
  getOverride,
  getProcedures,
  getSharedContent,
  getSteps,
  getSubspecialties,
  getSurgeons,
  isDesktopShell,
  saveImageAnnotation,
  setSurgeonSubspecialties,
  updateProcedureBodyPart,
  updateMediaMeta,
  updateSurgeon,
  upsertOverride,
  upsertSharedContent,
  upsertSteps,
  withSharedWrite,
  type ImageAnnotation,
  type OverrideInput,
  type Procedure,
  type SharedContentInput,
  type StepInput,
  type Subspecialty,
  type Surgeon,
} from '../../db';
import { findCloudSubspecialtyByName } from '../../lib/cloudPeek';
import { base64ToBytes, saveBase64ToAppData } from '../../lib/fileTransfer';
import { uploadMediaBytes } from '../../lib/mediaUpload';
import { guessContentType, surgeonPhotoStoragePath, uploadToStorage } from '../../lib/storage';
import { invoke } from '../../platform/bridge';
import { useStore, type TemplateImportResult } from '../../store';
import { newSubspecialtyId, procedureIdForName, surgeonIdForName } from '../../store/catalogueIds';
import type { SurgeonTemplateData, TemplateMedia, TemplateRecord } from './format';
import { appendMergeOverride, fillEmptyFields, isBlank, readJsonField, trimmedText, type PreferenceRow } from './merge';

export type { TemplateImportResult };

const TAG = '[importTemplates]';
export const NOT_A_TEMPLATE_FILE = 'Skipped: not a template backup or procedure catalog file';
export const TEMPLATE_MEDIA_FOLDER = 'procedure_media';
export const SURGEON_PHOTO_FOLDER = 'surgeon_pictures';
const UPLOAD_WORKERS = 3;

export type ImportMode = 'replace' | 'fill';

/** What the user chose for one incoming surgeon (keyed by his trimmed, lower-cased name). */
export interface SurgeonChoice {
  action?: 'keep' | 'replace' | 'append';
  /** "mine": the incoming photo; "theirs": the photo already in this vault. */
  photo?: 'mine' | 'theirs';
}

export interface ImportTemplatesOptions {
  /** Wait for the file uploads (and the full push) before answering. */
  awaitMedia?: boolean;
  mode?: ImportMode;
  surgeonChoices?: Record<string, SurgeonChoice> | null;
  /** Queue a push of the whole vault afterwards (default); a caller that queues what it wrote passes false. */
  fullPush?: boolean;
  /**
   * The local surgeon chosen for a surgeon id of the file (file id -> local
   * id); an entry wins over the match by id or name.
   */
  surgeonIdMap?: Readonly<Record<string, string>> | null;
}

/** One queued upload of a recreated file. */
export interface TemplateUploadJob {
  mediaId: number;
  filePath: string | null;
  bytes: Uint8Array | null;
  fileName: string;
  procId: string | null;
  context: string;
  userId: string;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
const lowerTrim = (v: unknown) => (typeof v === 'string' ? v.trim().toLowerCase() : '');
const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** `n` random base-36 characters. */
export function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.random().toString(36).slice(2);
  return out.slice(0, n);
}

/** Lower-case, white-space runs to "_", every character other than a-z, 0-9 and "_" dropped. */
export function idFromName(text: string): string {
  return text
    .toLowerCase()
    .replace(/\s+/g, '_')
    .replace(/[^a-z0-9_]/g, '');
}

/** The part after the last "." lower-cased, or the fallback when there is none. */
function extensionOf(fileName: string, fallback: string): string {
  const dot = fileName.lastIndexOf('.');
  const ext = dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : '';
  return ext || fallback;
}

/** Row members that name a row rather than hold a value; an import never carries them over. */
const ROW_IDENTITY = ['id', 'procedure_id', 'surgeon_id', 'created_at', 'updated_at'];

function withoutIdentity(row: Record<string, unknown>): PreferenceRow {
  const out: PreferenceRow = { ...row };
  for (const key of ROW_IDENTITY) delete out[key];
  return out;
}

/** The three JSON fields as values: a text is parsed, and one that does not parse counts as empty. */
function readJsonFields(row: PreferenceRow): PreferenceRow {
  const out = { ...row };
  if ('pearls' in out) out.pearls = readJsonField(out.pearls, []);
  if ('custom_cpt' in out) out.custom_cpt = readJsonField(out.custom_cpt, []);
  if ('postop' in out) out.postop = readJsonField(out.postop, {});
  return out;
}

const hasMembers = (o: Record<string, unknown>) => Object.keys(o).length > 0;

/** Fill mode: the current row with its empty fields taken from the incoming one (the incoming row when there is none). */
function filledRow(incoming: PreferenceRow, current: Record<string, unknown> | null, result: TemplateImportResult): PreferenceRow {
  if (!current) return incoming;
  const base = withoutIdentity(current);
  const tally = { kept: 0 };
  const fields = fillEmptyFields(incoming, base, tally);
  result.kept += tally.kept;
  return { ...base, ...fields };
}

// ---- catalogues

/**
 * A catalogue of procedure names becomes a file of empty template records;
 * any other file comes back unchanged.
 */
export function normalizeTemplateFile(file: unknown): unknown {
  if (!isObject(file) || file.type !== 'procedure_names_only' || !Array.isArray(file.subspecialties)) return file;
  const procedures: TemplateRecord[] = [];
  for (const group of file.subspecialties as unknown[]) {
    if (!isObject(group)) continue;
    const specialty = typeof group.subspecialty === 'string' ? group.subspecialty : '';
    const entries = Array.isArray(group.procedures) ? group.procedures : [];
    for (const entry of entries as unknown[]) {
      const name = typeof entry === 'string' ? entry : isObject(entry) && typeof entry.name === 'string' ? entry.name : '';
      if (!name) continue;
      const cpt = isObject(entry) && Array.isArray(entry.cpt) ? (entry.cpt as unknown[]).map(String) : [];
      procedures.push({ name, subspecialty_name: specialty, cpt_codes: cpt, shared_content: {}, surgeon_data: [], media: [] });
    }
  }
  return { ...file, procedures };
}

// ---- uploads

/**
 * Runs upload jobs with up to three workers in queue order; the failures are
 * tried once more one at a time. Answers how many still failed.
 */
export async function runUploadQueue(jobs: readonly TemplateUploadJob[], workers = UPLOAD_WORKERS): Promise<number> {
  const upload = async (job: TemplateUploadJob) => {
    try {
      return await uploadMediaBytes(job.mediaId, {
        bytes: job.bytes,
        filePath: job.filePath,
        fileName: job.fileName,
        procId: job.procId,
        context: job.context,
        userId: job.userId,
      });
    } catch {
      return false;
    }
  };
  const retry: TemplateUploadJob[] = [];
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const job = jobs[next++];
      if (!(await upload(job))) retry.push(job);
    }
  };
  await Promise.all(Array.from({ length: Math.min(workers, jobs.length) }, worker));
  let failed = 0;
  for (const job of retry) if (!(await upload(job))) failed++;
  if (failed > 0) console.warn(`${TAG} ${failed} media upload(s) failed after retry`);
  return failed;
}

// ---- surgeon photos

/**
 * Stores a surgeon photo carried in a template: a local copy inside the
 * desktop shell and, with an account signed in, the uploaded object (which
 * then replaces the local copy). With `keepExisting` a surgeon who already
 * has a photo keeps it. Answers whether a photo was stored.
 */
export async function importSurgeonPhoto(surgeonId: string, base64: string, fileName: string, keepExisting = false): Promise<boolean> {
  const surgeon = (await getSurgeons()).find((s) => s.id === surgeonId);
  if (!surgeon) return false;
  if (keepExisting && (surgeon.photo_path || surgeon.photo_storage_path)) return false;
  const safeName = (fileName || 'photo.jpg').replace(/[^A-Za-z0-9_.-]/g, '_');
  const localName = `surgeon_${surgeonId}_${Date.now()}_${safeName}`;
  const localPath = isDesktopShell() ? await saveBase64ToAppData(base64, SURGEON_PHOTO_FOLDER, localName) : null;
  const bytes = base64ToBytes(base64);
  if (!localPath && !bytes) return false;

  const userId = useStore.getState().authUser?.id;
  if (!userId) {
    if (!localPath) return false;
    await updateSurgeon(surgeonId, { photo_path: localPath });
    return true;
  }
  const stored = bytes ? await uploadToStorage(surgeonPhotoStoragePath(userId, surgeonId, safeName), bytes, guessContentType(safeName)) : null;
  if (stored) {
    await updateSurgeon(surgeonId, { photo_storage_path: stored, photo_path: null });
    if (localPath) await invoke('plugin:fs|remove', { path: localPath }).catch(() => undefined);
    return true;
  }
  if (!localPath) return false;
  await updateSurgeon(surgeonId, { photo_path: localPath });
  return true;
}

// ---- the import

interface Library {
  procedures: Procedure[];
  subspecialties: Subspecialty[];
  surgeons: Surgeon[];
}

interface ImportContext {
  library: Library;
  mode: ImportMode;
  choices: Record<string, SurgeonChoice> | null;
  surgeonIdMap: Readonly<Record<string, string>> | null;
  userId: string | null;
  result: TemplateImportResult;
  uploads: TemplateUploadJob[];
  /** Keys of the files each procedure held before this import began. */
  presentMedia: Map<string, Set<string>>;
}

/** What one record writes besides the vault rows; kept apart until the record's transaction commits. */
interface RecordWork {
  /** File surgeon id -> the local surgeon chosen for it in this import. */
  surgeons: Map<string, string>;
  uploads: TemplateUploadJob[];
  localFiles: string[];
  problems: string[];
}

/** Names a new id with the store's rule and, when the vault or this import already has it, a generated one. */
function freshId(preferred: string, taken: (id: string) => boolean, generated: () => string): string {
  let id = preferred;
  while (taken(id)) id = generated();
  return id;
}

/** Standard Base64 (padding optional, white space ignored) that decodes. */
export function isDecodableBase64(text: string): boolean {
  const compact = text.replace(/\s+/g, '');
  return compact.length % 4 !== 1 && /^[A-Za-z0-9+/]*={0,2}$/.test(compact);
}

/** The members of a row that carry a value: blanks (empty text, list or object, null) are left out. */
function carriedMembers(row: PreferenceRow): PreferenceRow {
  return Object.fromEntries(Object.entries(row).filter(([, value]) => !isBlank(value)));
}

/** Replace: the current row with every member the incoming row carries written over it (the incoming row when there is none). */
function replacedRow(incoming: PreferenceRow, current: Record<string, unknown> | null): PreferenceRow {
  if (!current) return incoming;
  return { ...readJsonFields(withoutIdentity(current)), ...carriedMembers(incoming) };
}

async function findOrCreateSpecialty(record: TemplateRecord, ctx: ImportContext): Promise<string> {
  const { subspecialties } = ctx.library;
  const wanted = lowerTrim(record.subspecialty_name);
  const known = subspecialties.find((s) => (record.subspecialty_id && s.id === record.subspecialty_id) || (wanted && lowerTrim(s.name) === wanted));
  if (known) return known.id;
  // A specialty the cloud copy of this scope already has keeps its id there, so the next pull does not double it.
  const cloud = ctx.userId && wanted ? await findCloudSubspecialtyByName(getActiveScope(), record.subspecialty_name ?? '') : null;
  const created: Subspecialty = cloud
    ? { id: cloud.id, name: cloud.name, sort_order: subspecialties.length + 1 }
    : {
        id: freshId(`sub_${Date.now()}_${randomBase36(3)}`, (id) => subspecialties.some((s) => s.id === id), () => newSubspecialtyId()),
        name: record.subspecialty_name ?? 'Imported',
        sort_order: subspecialties.length + 1,
      };
  await createSubspecialty({ id: created.id, name: created.name, sortOrder: created.sort_order });
  subspecialties.push(created);
  return created.id;
}

/** The CPT codes a record carries, as texts; empties and repeats dropped. */
function recordCptCodes(record: TemplateRecord): string[] {
  const out: string[] = [];
  for (const code of Array.isArray(record.cpt_codes) ? record.cpt_codes : []) {
    const text = typeof code === 'string' || typeof code === 'number' ? String(code).trim() : '';
    if (text && !out.includes(text)) out.push(text);
  }
  return out;
}

async function findOrCreateProcedure(record: TemplateRecord, subId: string, ctx: ImportContext): Promise<string> {
  const { procedures } = ctx.library;
  const name = typeof record.name === 'string' ? record.name : '';
  const recordId = typeof record.id === 'string' ? record.id : '';
  const known = procedures.find((p) => (recordId && p.id === recordId) || (name && p.name.toLowerCase() === name.toLowerCase()));
  if (known) {
    ctx.result.updated++;
    return known.id;
  }
  const taken = (id: string) => procedures.some((p) => p.id === id);
  const id = freshId(procedureIdForName(recordId || name || 'proc'), taken, () => procedureIdForName(''));
  const cptCodes = recordCptCodes(record);
  await createProcedure({ id, subspecialtyId: subId, name, cptCodes });
  if (record.body_part) await updateProcedureBodyPart(id, record.body_part);
  procedures.push({ id, subspecialty_id: subId, name, cpt_codes: JSON.stringify(cptCodes), body_part: record.body_part ?? '' });
  ctx.result.imported++;
  return id;
}

async function writeSharedContent(procId: string, record: TemplateRecord, ctx: ImportContext): Promise<void> {
  const incoming = isObject(record.shared_content) ? withoutIdentity(record.shared_content) : {};
  if (!hasMembers(incoming)) return;
  const current = (await getSharedContent(procId)) as unknown as Record<string, unknown> | null;
  const content = ctx.mode === 'fill' ? filledRow(incoming, current, ctx.result) : replacedRow(incoming, current);
  if (hasMembers(content)) await upsertSharedContent(procId, content as SharedContentInput);
}

async function findOrCreateSurgeon(data: SurgeonTemplateData, ctx: ImportContext): Promise<Surgeon> {
  const { surgeons } = ctx.library;
  const fileId = typeof data.surgeon_id === 'string' ? data.surgeon_id : '';
  const mapped = fileId ? ctx.surgeonIdMap?.[fileId] : undefined;
  const chosen = mapped ? surgeons.find((s) => s.id === mapped) : undefined;
  if (chosen) return chosen;
  const name = typeof data.surgeon_name === 'string' ? data.surgeon_name : '';
  const known = surgeons.find((s) => (fileId && s.id === fileId) || (name && s.name.toLowerCase() === name.toLowerCase()));
  if (known) return known;
  const taken = (id: string) => surgeons.some((s) => s.id === id);
  const id = freshId(surgeonIdForName(name || fileId || 'surgeon'), taken, () => surgeonIdForName(''));
  const created: Surgeon = { id, name: name || fileId, role: 'surgeon', primary_specialty_id: null, subspecialty_ids: [] };
  await createSurgeon({ id, name: created.name });
  surgeons.push(created);
  return created;
}

async function linkSurgeonSpecialties(surgeon: Surgeon, names: unknown, ctx: ImportContext): Promise<void> {
  if (!Array.isArray(names)) return;
  const ids = names
    .map((n) => ctx.library.subspecialties.find((s) => lowerTrim(s.name) === lowerTrim(n))?.id)
    .filter((id): id is string => !!id);
  if (ids.length === 0) return;
  const current = surgeon.subspecialty_ids ?? [];
  const union = [...new Set([...current, ...ids])];
  if (union.length === current.length) return;
  await setSurgeonSubspecialties(surgeon.id, union);
  surgeon.subspecialty_ids = union;
}

const implantKey = (i: { implant_name?: unknown; size?: unknown; detail?: unknown }) =>
  JSON.stringify([trimmedText(i.implant_name), trimmedText(i.size), trimmedText(i.detail)]);

async function importSurgeonData(procId: string, data: SurgeonTemplateData, ctx: ImportContext, work: RecordWork): Promise<void> {
  const surgeon = await findOrCreateSurgeon(data, ctx);
  const sid = surgeon.id;
  if (typeof data.surgeon_id === 'string' && data.surgeon_id) work.surgeons.set(data.surgeon_id, sid);
  const choice = ctx.choices?.[lowerTrim(data.surgeon_name || surgeon.name)] ?? {};

  await linkSurgeonSpecialties(surgeon, data.specialty_names, ctx);

  if (data.surgeon_photo && data.surgeon_photo_name && choice.photo !== 'theirs') {
    try {
      await importSurgeonPhoto(sid, data.surgeon_photo, data.surgeon_photo_name, ctx.mode === 'fill' && choice.photo !== 'mine');
    } catch (e) {
      console.warn(`${TAG} surgeon photo failed:`, messageOf(e));
    }
  }

  if (isObject(data.override) && choice.action !== 'keep') {
    const incoming = readJsonFields(withoutIdentity(data.override));
    const current = (await getOverride(procId, sid)) as unknown as Record<string, unknown> | null;
    let row: PreferenceRow;
    if (choice.action === 'append') row = appendMergeOverride(current ? withoutIdentity(current) : null, incoming);
    else if (choice.action !== 'replace' && ctx.mode === 'fill') row = filledRow(incoming, current, ctx.result);
    else row = replacedRow(incoming, current);
    if (hasMembers(row)) await upsertOverride(procId, sid, row as OverrideInput);
  }

  const steps = Array.isArray(data.steps) ? data.steps : [];
  if (steps.length > 0) {
    const existing = ctx.mode === 'fill' ? await getSteps(procId, sid) : [];
    if (existing.length > 0) ctx.result.kept += existing.length;
    else await upsertSteps(procId, sid, steps as StepInput[]);
  }

  for (const inst of Array.isArray(data.instruments) ? data.instruments : []) {
    await addInstrumentToProcedure(procId, sid, inst.name, inst.category ?? '');
  }
  const implants = Array.isArray(data.implants) ? data.implants : [];
  if (implants.length > 0) {
    // An implant the surgeon already has is not added again; two equal ones in the file stand for a quantity of two.
    const present = new Map<string, number>();
    for (const i of await getImplants(procId, sid)) present.set(implantKey(i), (present.get(implantKey(i)) ?? 0) + 1);
    for (const imp of implants) {
      const key = implantKey(imp);
      const left = present.get(key) ?? 0;
      if (left > 0) {
        present.set(key, left - 1);
        continue;
      }
      await addImplant(procId, sid, { implant_name: imp.implant_name ?? '', size: imp.size ?? '', detail: imp.detail ?? '' });
    }
  }
}

const mediaKey = (fileName: string, context: string, surgeonId: string | null) => JSON.stringify([fileName, context, surgeonId ?? '']);

async function presentMediaOf(procId: string, ctx: ImportContext): Promise<Set<string>> {
  let keys = ctx.presentMedia.get(procId);
  if (!keys) {
    keys = new Set((await getMediaForProcedure(procId)).map((m) => mediaKey(m.file_name, m.context || 'procedure', m.surgeon_id)));
    ctx.presentMedia.set(procId, keys);
  }
  return keys;
}

async function recreateMedia(procId: string, media: TemplateMedia[], ctx: ImportContext, work: RecordWork): Promise<void> {
  // Only files that were there before this import count as present: two files of one name in one import both arrive.
  const present = await presentMediaOf(procId, ctx);
  const created: { entry: TemplateMedia; mediaId: number }[] = [];
  const newIds = new Map<number, number>();
  for (const entry of media) {
    if (!entry?.data || !entry.file_name || typeof entry.data !== 'string' || typeof entry.file_name !== 'string') continue;
    const context = entry.context || 'procedure';
    // A file follows the surgeon chosen for its surgeon in this import; one naming no imported surgeon is shared.
    const surgeonId = (entry.surgeon_id && work.surgeons.get(entry.surgeon_id)) || null;
    if (present.has(mediaKey(entry.file_name, context, surgeonId))) {
      ctx.result.mediaSkipped = (ctx.result.mediaSkipped ?? 0) + 1;
      continue;
    }
    if (!isDecodableBase64(entry.data)) {
      work.problems.push(`the file "${entry.file_name}" is damaged (its data is not valid Base64) and was left out.`);
      continue;
    }
    const copyName = `imported_${Date.now()}_${randomBase36(4)}.${extensionOf(entry.file_name, 'png')}`;
    const localPath = isDesktopShell() ? await saveBase64ToAppData(entry.data, TEMPLATE_MEDIA_FOLDER, copyName) : null;
    if (localPath) work.localFiles.push(localPath);
    const bytes = localPath ? null : base64ToBytes(entry.data);
    if (!localPath && !bytes) continue;
    const mediaId = await addMedia({ procedureId: procId, surgeonId, filePath: localPath ?? '', fileName: entry.file_name, context });
    if (mediaId === null || mediaId === undefined) continue;
    const meta: { caption?: string; sort_order?: number } = {};
    if (typeof entry.caption === 'string' && entry.caption) meta.caption = entry.caption;
    if (typeof entry.sort_order === 'number' && Number.isFinite(entry.sort_order) && entry.sort_order !== 0) meta.sort_order = entry.sort_order;
    if (hasMembers(meta)) await updateMediaMeta(mediaId, meta);
    newIds.set(entry.export_key, mediaId);
    created.push({ entry, mediaId });
    if (ctx.userId) {
      work.uploads.push({ mediaId, filePath: localPath, bytes, fileName: entry.file_name, procId, context, userId: ctx.userId });
    }
  }

  for (const { entry, mediaId } of created) {
    if (isObject(entry.image_annotation)) {
      const layer: ImageAnnotation = { ...entry.image_annotation };
      if ('planMediaId' in layer && layer.planMediaId !== undefined) {
        const mapped = layer.planMediaId === null ? undefined : newIds.get(Number(layer.planMediaId));
        (layer as Record<string, unknown>).planMediaId = mapped ?? null;
      }
      await saveImageAnnotation(mediaId, layer);
      ctx.result.annotations++;
    }
    for (const a of Array.isArray(entry.doc_annotations) ? entry.doc_annotations : []) {
      await addAnnotation({
        mediaId,
        type: a.type,
        page: a.page ?? null,
        anchor: isObject(a.anchor) ? a.anchor : {},
        color: a.color || '#fde047',
        text: a.text ?? '',
      });
      ctx.result.annotations++;
    }
  }
}

/** Runs one record's writes as one vault transaction (inside the desktop shell; the browser's vault has none). */
function inRecordTransaction(fn: () => Promise<void>): Promise<void> {
  return isDesktopShell() ? withSharedWrite(getActiveHandle(), () => fn()) : fn();
}

/**
 * Imports one record whole or not at all: on a failure its vault writes roll
 * back, the files it wrote are removed and the counts and lists it changed
 * are restored.
 */
async function importRecord(record: TemplateRecord, ctx: ImportContext): Promise<void> {
  const { library, result } = ctx;
  const before = {
    procedures: library.procedures.length,
    subspecialties: library.subspecialties.length,
    surgeons: library.surgeons.length,
    specialtyLinks: library.surgeons.map((s) => s.subspecialty_ids),
    counts: { imported: result.imported, updated: result.updated, annotations: result.annotations, kept: result.kept, mediaSkipped: result.mediaSkipped },
    presentMedia: new Set(ctx.presentMedia.keys()),
  };
  const work: RecordWork = { surgeons: new Map(), uploads: [], localFiles: [], problems: [] };
  try {
    await inRecordTransaction(async () => {
      const subId = await findOrCreateSpecialty(record, ctx);
      const procId = await findOrCreateProcedure(record, subId, ctx);
      await presentMediaOf(procId, ctx);
      await writeSharedContent(procId, record, ctx);
      for (const data of Array.isArray(record.surgeon_data) ? record.surgeon_data : []) {
        if (!isObject(data) || (!data.surgeon_name && !data.surgeon_id)) continue;
        await importSurgeonData(procId, data, ctx, work);
      }
      await recreateMedia(procId, Array.isArray(record.media) ? record.media : [], ctx, work);
    });
  } catch (e) {
    library.procedures.length = before.procedures;
    library.subspecialties.length = before.subspecialties;
    library.surgeons.length = before.surgeons;
    library.surgeons.forEach((s, i) => (s.subspecialty_ids = before.specialtyLinks[i]));
    Object.assign(result, before.counts);
    if (before.counts.mediaSkipped === undefined) delete result.mediaSkipped;
    for (const key of [...ctx.presentMedia.keys()]) if (!before.presentMedia.has(key)) ctx.presentMedia.delete(key);
    if (isDesktopShell()) for (const path of work.localFiles) await invoke('plugin:fs|remove', { path }).catch(() => undefined);
    throw e;
  }
  ctx.uploads.push(...work.uploads);
  const name = recordName(record);
  for (const problem of work.problems) result.errors.push(`"${name}": ${problem}`);
}

const recordName = (record: TemplateRecord) => (typeof record.name === 'string' && record.name ? record.name : 'Unknown');

/**
 * Imports template backups, catalogues and copy bundles (parsed JSON) into
 * the open vault. Each procedure is one vault transaction: its failure is
 * recorded in `errors`, nothing of it stays, and the import goes on; it
 * rejects only when the library cannot be read.
 */
export async function importTemplates(files: readonly unknown[], options: ImportTemplatesOptions = {}): Promise<TemplateImportResult> {
  const { awaitMedia = false, mode = 'replace', surgeonChoices = null, surgeonIdMap = null } = options;
  const [procedures, subspecialties, surgeons] = await Promise.all([getProcedures(), getSubspecialties(), getSurgeons()]);
  const store = useStore.getState();
  const ctx: ImportContext = {
    library: { procedures: [...procedures], subspecialties: [...subspecialties], surgeons: surgeons.map((s) => ({ ...s })) },
    mode: mode === 'fill' ? 'fill' : 'replace',
    choices: surgeonChoices,
    surgeonIdMap,
    userId: store.authUser?.id ?? null,
    result: { imported: 0, updated: 0, annotations: 0, errors: [], kept: 0 },
    uploads: [],
    presentMedia: new Map(),
  };

  for (const raw of files) {
    const file = normalizeTemplateFile(raw);
    const records = isObject(file) && Array.isArray(file.procedures) ? (file.procedures as unknown[]) : null;
    if (!records) {
      ctx.result.errors.push(NOT_A_TEMPLATE_FILE);
      continue;
    }
    for (const item of records) {
      const record = (isObject(item) ? item : {}) as unknown as TemplateRecord;
      try {
        await importRecord(record, ctx);
      } catch (e) {
        const name = recordName(record);
        console.error(`${TAG} Import error for`, name, messageOf(e));
        ctx.result.errors.push(`"${name}": ${messageOf(e)}`);
      }
    }
  }

  const push =
    ctx.userId && options.fullPush !== false
    ? useStore
        .getState()
        ._pushFullBackfill(ctx.userId)
        .catch(() => false)
    : Promise.resolve(true);
  const uploads = runUploadQueue(ctx.uploads);
  if (awaitMedia) {
    ctx.result.mediaFailed = await uploads;
    await push;
  } else {
    void uploads;
  }
  return ctx.result;
}

/** What an import in replace mode would write over: existing procedures and surgeons' own content, by name. */
export interface TemplateImportReplacements {
  procedures: string[];
  surgeons: string[];
}

/**
 * Reads (writes nothing) which existing procedures an import would update
 * with content, and which surgeons who already have preferences or steps
 * there the file carries preferences or steps for, so the page can ask first.
 */
export async function templateImportReplacements(files: readonly unknown[]): Promise<TemplateImportReplacements> {
  const [procedures, surgeons] = await Promise.all([getProcedures(), getSurgeons()]);
  const procNames: string[] = [];
  const surgeonNames: string[] = [];
  for (const raw of files) {
    const file = normalizeTemplateFile(raw);
    const records = isObject(file) && Array.isArray(file.procedures) ? (file.procedures as unknown[]) : [];
    for (const item of records) {
      if (!isObject(item)) continue;
      const record = item as unknown as TemplateRecord;
      const name = typeof record.name === 'string' ? record.name : '';
      const proc = procedures.find((p) => (record.id && p.id === record.id) || (name && p.name.toLowerCase() === name.toLowerCase()));
      if (!proc) continue;
      const shared = isObject(record.shared_content) ? carriedMembers(withoutIdentity(record.shared_content)) : {};
      let touches = hasMembers(shared);
      for (const data of Array.isArray(record.surgeon_data) ? record.surgeon_data : []) {
        if (!isObject(data)) continue;
        const carries = (isObject(data.override) && hasMembers(carriedMembers(withoutIdentity(data.override)))) || (Array.isArray(data.steps) && data.steps.length > 0);
        if (!carries) continue;
        touches = true;
        const sName = typeof data.surgeon_name === 'string' ? data.surgeon_name : '';
        const surgeon = surgeons.find((s) => (data.surgeon_id && s.id === data.surgeon_id) || (sName && s.name.toLowerCase() === sName.toLowerCase()));
        if (!surgeon || surgeonNames.includes(surgeon.name)) continue;
        const [row, steps] = await Promise.all([getOverride(proc.id, surgeon.id), getSteps(proc.id, surgeon.id)]);
        if (row || steps.length > 0) surgeonNames.push(surgeon.name);
      }
      if (touches && !procNames.includes(proc.name)) procNames.push(proc.name);
    }
  }
  return { procedures: procNames, surgeons: surgeonNames };
}
