/**
 * What a copy wrote into the destination vault, found by comparing the rows
 * it can touch before and after the import. Only the rows that are new or
 * changed are queued for the cloud, never the whole destination: another
 * member's newer work on other rows must not be overwritten by this
 * device's older copy of them.
 *
 * A media row reaches the cloud through its own upload; the planning layer
 * and document marks of a picture the copy made go with its cloud id.
 */
import {
  getAllImplantsForProcedure,
  getAllInstrumentsForProcedure,
  getAllOverridesForProcedure,
  getAllStepsForProcedure,
  getAnnotationsForMedia,
  getCustomSections,
  getImageAnnotation,
  getMediaForCustomSection,
  getMediaForProcedure,
  getNotePages,
  getNoteSections,
  getProcedures,
  getSharedContentFull,
  getSubspecialties,
  getSurgeons,
} from '../../db';

/** A change to queue, without the account id (the store's write rule adds it). */
export interface JournalChange {
  entity: string;
  op: 'push';
  payload: Record<string, unknown>;
}

/** What to look at: the library lists always, and the content of these records. */
export interface JournalScope {
  procedureIds?: readonly string[];
  customSectionIds?: readonly string[];
  noteSectionIds?: readonly string[];
}

/** One row as it stands: how to queue it (without the account id) and a signature of its content. */
interface Entry {
  change: JournalChange;
  sig: string;
}

/** A picture's layer or document mark, queued through the media module once the picture has its cloud id. */
export interface MediaMarkPush {
  kind: 'image_annotation' | 'document_annotation';
  mediaId: number;
  annotationId?: number;
  layerData?: unknown;
}

export interface Snapshot {
  rows: Map<string, Entry>;
  marks: Map<string, { push: MediaMarkPush; sig: string }>;
}

export interface JournalDiff {
  /** The queued changes, each without `userId` (the store's write rule adds it). */
  changes: JournalChange[];
  marks: MediaMarkPush[];
}

const sigOf = (v: unknown) => JSON.stringify(v ?? null);

function add(rows: Map<string, Entry>, key: string, entity: string, payload: Record<string, unknown>): void {
  rows.set(`${entity}|${key}`, { change: { entity, op: 'push', payload }, sig: sigOf(payload) });
}

function bySurgeon<T extends { surgeon_id?: string | null }>(list: readonly T[]): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const r of list) {
    if (!r.surgeon_id) continue;
    if (!out.has(r.surgeon_id)) out.set(r.surgeon_id, []);
    out.get(r.surgeon_id)!.push(r);
  }
  return out;
}

function parsed(text: unknown): unknown {
  try {
    const v: unknown = typeof text === 'string' ? JSON.parse(text) : text;
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

async function addMediaMarks(snap: Snapshot, media: readonly { id: number }[]): Promise<void> {
  for (const m of media) {
    const layer = await getImageAnnotation(m.id).catch(() => null);
    if (layer) {
      const layerData = parsed((layer as { layer_data?: unknown }).layer_data ?? layer);
      snap.marks.set(`img|${m.id}`, { push: { kind: 'image_annotation', mediaId: m.id, layerData }, sig: sigOf(layerData) });
    }
    for (const a of await getAnnotationsForMedia(m.id).catch(() => [])) {
      snap.marks.set(`doc|${a.id}`, { push: { kind: 'document_annotation', mediaId: m.id, annotationId: Number(a.id) }, sig: sigOf(a) });
    }
  }
}

/** Reads every row of the scope the copy may write. */
export async function snapshotRows(scope: JournalScope): Promise<Snapshot> {
  const snap: Snapshot = { rows: new Map(), marks: new Map() };
  const { rows } = snap;
  const [specialties, procedures, surgeons] = await Promise.all([getSubspecialties(), getProcedures(), getSurgeons()]);
  for (const row of specialties) add(rows, row.id, 'subspecialties', { row });
  for (const row of procedures) add(rows, row.id, 'procedures', { row });
  for (const row of surgeons) {
    const { subspecialty_ids: ids, ...rest } = row;
    add(rows, row.id, 'surgeons', { row: rest });
    if (ids?.length) add(rows, row.id, 'surgeon_subspecialties', { surgeonId: row.id, subspecialtyIds: ids });
  }
  const known = new Set(procedures.map((p) => p.id));
  for (const procedureId of new Set(scope.procedureIds ?? [])) {
    if (!known.has(procedureId)) continue;
    const [shared, overrides, steps, implants, instruments, media] = await Promise.all([
      getSharedContentFull(procedureId),
      getAllOverridesForProcedure(procedureId),
      getAllStepsForProcedure(procedureId),
      getAllImplantsForProcedure(procedureId),
      getAllInstrumentsForProcedure(procedureId),
      getMediaForProcedure(procedureId),
    ]);
    if (shared) add(rows, procedureId, 'procedure_shared', { procedureId, fields: shared });
    for (const o of overrides) {
      if (o.surgeon_id) add(rows, `${procedureId}|${o.surgeon_id}`, 'procedure_overrides', { procedureId, surgeonId: o.surgeon_id, fields: o });
    }
    // Only lists with entries: an empty list push would tombstone the list in the cloud.
    for (const [surgeonId, list] of bySurgeon(steps)) add(rows, `${procedureId}|${surgeonId}`, 'procedure_steps', { procedureId, surgeonId, steps: list });
    for (const [surgeonId, list] of bySurgeon(implants)) add(rows, `${procedureId}|${surgeonId}`, 'implants', { procedureId, surgeonId, implants: list });
    for (const [surgeonId, list] of bySurgeon(instruments)) {
      add(rows, `${procedureId}|${surgeonId}`, 'instruments', { procedureId, surgeonId, instruments: list });
    }
    await addMediaMarks(snap, media);
  }
  if (scope.customSectionIds?.length) {
    const wanted = new Set(scope.customSectionIds);
    for (const row of await getCustomSections()) {
      if (!wanted.has(row.id)) continue;
      add(rows, row.id, 'custom_sections', { row });
      await addMediaMarks(snap, await getMediaForCustomSection(row.id));
    }
  }
  if (scope.noteSectionIds?.length) {
    const wanted = new Set(scope.noteSectionIds);
    for (const row of await getNoteSections()) {
      if (!wanted.has(row.id)) continue;
      add(rows, row.id, 'note_sections', { row });
      for (const page of await getNotePages(row.id)) add(rows, page.id, 'note_pages', { row: page });
    }
  }
  return snap;
}

/** The rows present after the import that were absent or different before it. */
export function diffSnapshots(before: Snapshot, after: Snapshot): JournalDiff {
  const changes: JournalChange[] = [];
  for (const [key, entry] of after.rows) {
    if (before.rows.get(key)?.sig !== entry.sig) changes.push(entry.change);
  }
  const marks: MediaMarkPush[] = [];
  for (const [key, mark] of after.marks) {
    if (before.marks.get(key)?.sig !== mark.sig) marks.push(mark.push);
  }
  return { changes, marks };
}
