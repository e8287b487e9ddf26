/**
 * Writes the procedures of template files into the open vault: finds or
 * creates each specialty, procedure and surgeon, writes shared content,
 * preferences, steps, case cart and implants, recreates the embedded files
 * with their annotations and starts their cloud uploads.
 *
 * Writes go through the repository functions one after another, without a
 * transaction: what was written for a procedure before a failure stays, and
 * the next procedure goes on.
 */
import {
  addAnnotation,
  addImplant,
  addInstrumentToProcedure,
  addMedia,
  createProcedure,
  createSubspecialty,
  createSurgeon,
  getActiveScope,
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
  updateSurgeon,
  upsertOverride,
  upsertSharedContent,
  upsertSteps,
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
import type { SurgeonTemplateData, TemplateMedia, TemplateRecord } from './format';
import { appendMergeOverride, fillEmptyFields, readJsonField, type PreferenceRow } from './merge';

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
  userId: string | null;
  result: TemplateImportResult;
  uploads: TemplateUploadJob[];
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
        id: `sub_${Date.now()}_${randomBase36(3)}`,
        name: record.subspecialty_name ?? 'Imported',
        sort_order: subspecialties.length + 1,
      };
  await createSubspecialty({ id: created.id, name: created.name, sortOrder: created.sort_order });
  subspecialties.push(created);
  return created.id;
}

async function findOrCreateProcedure(record: TemplateRecord, subId: string, ctx: ImportContext): Promise<string> {
  const { procedures } = ctx.library;
  const name = typeof record.name === 'string' ? record.name : '';
  const known = procedures.find((p) => (record.id && p.id === record.id) || (name && p.name.toLowerCase() === name.toLowerCase()));
  if (known) {
    ctx.result.updated++;
    return known.id;
  }
  let id = idFromName(record.id || name || 'proc');
  if (procedures.some((p) => p.id === id)) id = `${id}_${Date.now()}`;
  const cptCodes = Array.isArray(record.cpt_codes) ? record.cpt_codes : [];
  await createProcedure({ id, subspecialtyId: subId, name, cptCodes });
  if (record.body_part) await updateProcedureBodyPart(id, record.body_part);
  procedures.push({ id, subspecialty_id: subId, name, cpt_codes: JSON.stringify(cptCodes), body_part: record.body_part ?? '' });
  ctx.result.imported++;
  return id;
}

async function writeSharedContent(procId: string, record: TemplateRecord, ctx: ImportContext): Promise<void> {
  const incoming = isObject(record.shared_content) ? withoutIdentity(record.shared_content) : {};
  if (!hasMembers(incoming)) return;
  let content: PreferenceRow = incoming;
  if (ctx.mode === 'fill') {
    const current = await getSharedContent(procId);
    content = filledRow(incoming, current as unknown as Record<string, unknown> | null, ctx.result);
  }
  if (hasMembers(content)) await upsertSharedContent(procId, content as SharedContentInput);
}

async function findOrCreateSurgeon(data: SurgeonTemplateData, ctx: ImportContext): Promise<Surgeon> {
  const { surgeons } = ctx.library;
  const name = typeof data.surgeon_name === 'string' ? data.surgeon_name : '';
  const known = surgeons.find((s) => (data.surgeon_id && s.id === data.surgeon_id) || (name && s.name.toLowerCase() === name.toLowerCase()));
  if (known) return known;
  const id = `dr_${idFromName(name || data.surgeon_id || 'surgeon')}`;
  const created: Surgeon = { id, name: name || data.surgeon_id, role: 'surgeon', primary_specialty_id: null, subspecialty_ids: [] };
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

async function importSurgeonData(procId: string, data: SurgeonTemplateData, ctx: ImportContext): Promise<void> {
  const surgeon = await findOrCreateSurgeon(data, ctx);
  const sid = surgeon.id;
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
    let row: PreferenceRow;
    if (choice.action === 'replace') row = incoming;
    else if (choice.action === 'append') {
      const current = await getOverride(procId, sid);
      row = appendMergeOverride(current ? withoutIdentity(current as unknown as Record<string, unknown>) : null, incoming);
    } else if (ctx.mode === 'fill') {
      const current = await getOverride(procId, sid);
      row = filledRow(incoming, current as unknown as Record<string, unknown> | null, ctx.result);
    } else row = incoming;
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
  for (const imp of Array.isArray(data.implants) ? data.implants : []) {
    await addImplant(procId, sid, { implant_name: imp.implant_name ?? '', size: imp.size ?? '', detail: imp.detail ?? '' });
  }
}

async function recreateMedia(procId: string, media: TemplateMedia[], ctx: ImportContext): Promise<void> {
  const present = new Set((await getMediaForProcedure(procId)).map((m) => `${m.file_name} ${m.context ?? ''}`));
  const created: { entry: TemplateMedia; mediaId: number }[] = [];
  const newIds = new Map<number, number>();
  for (const entry of media) {
    if (!entry?.data || !entry.file_name) continue;
    const context = entry.context || 'procedure';
    if (present.has(`${entry.file_name} ${context}`)) {
      ctx.result.mediaSkipped = (ctx.result.mediaSkipped ?? 0) + 1;
      continue;
    }
    const copyName = `imported_${Date.now()}_${randomBase36(4)}.${extensionOf(entry.file_name, 'png')}`;
    const localPath = isDesktopShell() ? await saveBase64ToAppData(entry.data, TEMPLATE_MEDIA_FOLDER, copyName) : null;
    const bytes = localPath ? null : base64ToBytes(entry.data);
    if (!localPath && !bytes) continue;
    const mediaId = await addMedia({
      procedureId: procId,
      surgeonId: entry.surgeon_id ?? null,
      filePath: localPath ?? '',
      fileName: entry.file_name,
      context,
    });
    if (mediaId === null || mediaId === undefined) continue;
    present.add(`${entry.file_name} ${context}`);
    newIds.set(entry.export_key, mediaId);
    created.push({ entry, mediaId });
    if (ctx.userId) {
      ctx.uploads.push({ mediaId, filePath: localPath, bytes, fileName: entry.file_name, procId, context, userId: ctx.userId });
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

async function importRecord(record: TemplateRecord, ctx: ImportContext): Promise<void> {
  const subId = await findOrCreateSpecialty(record, ctx);
  const procId = await findOrCreateProcedure(record, subId, ctx);
  await writeSharedContent(procId, record, ctx);
  for (const data of Array.isArray(record.surgeon_data) ? record.surgeon_data : []) {
    if (!data || (!data.surgeon_name && !data.surgeon_id)) continue;
    await importSurgeonData(procId, data, ctx);
  }
  await recreateMedia(procId, Array.isArray(record.media) ? record.media : [], ctx);
}

/**
 * Imports template backups, catalogues and copy bundles (parsed JSON) into
 * the open vault. One procedure's failure is recorded in `errors` and the
 * import goes on; it rejects only when the library cannot be read.
 */
export async function importTemplates(files: readonly unknown[], options: ImportTemplatesOptions = {}): Promise<TemplateImportResult> {
  const { awaitMedia = false, mode = 'replace', surgeonChoices = null } = options;
  const [procedures, subspecialties, surgeons] = await Promise.all([getProcedures(), getSubspecialties(), getSurgeons()]);
  const store = useStore.getState();
  const ctx: ImportContext = {
    library: { procedures: [...procedures], subspecialties: [...subspecialties], surgeons: [...surgeons] },
    mode: mode === 'fill' ? 'fill' : 'replace',
    choices: surgeonChoices,
    userId: store.authUser?.id ?? null,
    result: { imported: 0, updated: 0, annotations: 0, errors: [], kept: 0 },
    uploads: [],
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
        const name = typeof record.name === 'string' && record.name ? record.name : 'Unknown';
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
