/**
 * The push side of sync: one function per entity and operation that writes
 * the cloud copy of a local change, and the table OUTBOX_DISPATCHERS through
 * which the outbox drainer calls them for a queued row.
 *
 * Every function writes to the account's personal table (`sync_<table>`,
 * owner column `user_id`) or, while a workspace vault is open, to its twin
 * (`ws_<table>`, owner `workspace_id`, with `last_editor_id`). Each resolves
 * once the cloud accepted the write and rejects with a CloudWriteError
 * carrying the service's status, code, details and hint otherwise.
 */
import { getActiveScope, hasVaultKey, isDecryptPlaceholder } from '../db';
import { itemUidOf } from '../db/itemUid';
import { getCloudClient } from './cloud';
import { itemEditsOf } from './listItems';
import { emitSyncStatus } from './syncStatus';

export type Row = Record<string, unknown>;

/** A queued change's payload: always the owning account, plus the members its entity needs. */
export interface OutboxPayload {
  userId: string;
  [member: string]: unknown;
}

export type OutboxDispatcher = (payload: OutboxPayload) => Promise<void>;

/** The service's refusal (or a network failure, status 0) of one cloud write. */
export class CloudWriteError extends Error {
  readonly status: number | undefined;
  readonly code: string | undefined;
  readonly details: string | undefined;
  readonly hint: string | undefined;
  constructor(fields: { message?: unknown; details?: unknown; hint?: unknown; code?: unknown }, status?: number) {
    const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
    super(text(fields.message) ?? (status ? `The cloud answered with status ${status}.` : 'The cloud write failed.'));
    this.name = 'CloudWriteError';
    this.status = status;
    this.code = text(fields.code);
    this.details = text(fields.details);
    this.hint = text(fields.hint);
  }
}

interface CloudResult {
  error: { message?: unknown; details?: unknown; hint?: unknown; code?: unknown } | null;
  status: number;
}

function failure(result: CloudResult): CloudWriteError | null {
  return result.error ? new CloudWriteError(result.error, result.status) : null;
}

/** A push put off until the vault key is ready; it says nothing about the service. */
export class DeferredPushError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'DeferredPushError';
  }
}

// ---- scope routing

export const PERSONAL_ONLY_TABLES: ReadonlySet<string> = new Set(['sync_app_preferences', 'sync_or_sessions']);

function inWorkspace(): { workspaceId: string } | null {
  const scope = getActiveScope();
  return scope.kind === 'workspace' && scope.workspaceId ? { workspaceId: scope.workspaceId } : null;
}

/** "sync_x" becomes "ws_x" in a workspace scope. */
export function scopedTableName(table: string): string {
  return inWorkspace() ? table.replace(/^sync_/, 'ws_') : table;
}

export function scopeOwner(userId: string): { column: 'user_id' | 'workspace_id'; value: string } {
  const ws = inWorkspace();
  return ws ? { column: 'workspace_id', value: ws.workspaceId } : { column: 'user_id', value: userId };
}

/** A copy of the row with the owner column set; a workspace row names its editor and carries no user_id. */
export function withScopeKey(row: Row, userId: string): Row {
  const ws = inWorkspace();
  const out: Row = { ...row };
  if (ws) {
    delete out.user_id;
    out.workspace_id = ws.workspaceId;
    out.last_editor_id = userId;
  } else {
    out.user_id = userId;
  }
  return out;
}

function skippedInScope(table: string): boolean {
  return PERSONAL_ONLY_TABLES.has(table) && inWorkspace() !== null;
}

// ---- value rules

const missing = (v: unknown) => v === undefined || v === null;
const text = (v: unknown, dflt: string | null = ''): string | null => (missing(v) ? dflt : String(v));
const num = (v: unknown, dflt: number): number => {
  if (missing(v) || v === '') return dflt;
  const n = Number(v);
  return Number.isFinite(n) ? n : dflt;
};
const flag = (v: unknown): 0 | 1 => (v ? 1 : 0);
/** The member itself when it is text, else its JSON text. */
const json = (v: unknown, dflt: string): string => {
  if (missing(v)) return dflt;
  if (typeof v === 'string') return v;
  return JSON.stringify(v) ?? dflt;
};
const nowIso = () => new Date().toISOString();
const obj = (v: unknown): Row => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Row) : {});
const list = (v: unknown): Row[] => (Array.isArray(v) ? v.map(obj) : []);

// ---- the decrypt-placeholder guard

export const SYNC_TAG = '[DovelSync]';

/**
 * A row holding a decrypt placeholder must never overwrite the cloud copy.
 * While the vault key is not ready the push is deferred (thrown, so the
 * outbox retries); with the key ready the local content is already lost and
 * the push is skipped. Answers true when the row may be pushed.
 */
export function guardPlaceholderPush(table: string, row: Row): boolean {
  const field = Object.keys(row).find((k) => isDecryptPlaceholder(row[k]));
  if (field === undefined) return true;
  if (!hasVaultKey()) {
    throw new DeferredPushError(
      `${SYNC_TAG} Deferring push of ${table}.${field} — value is a decrypt placeholder and the vault key is not ready yet. Will retry.`,
    );
  }
  console.error(
    `${SYNC_TAG} SKIPPING push of ${table}.${field} — the stored value is a decrypt placeholder even though the vault key is available, so the local content is already lost. Not overwriting the cloud copy.`,
  );
  return false;
}

// ---- the three cloud writes

/** Upserts one row into the scoped table on "<owner column>,id", reporting the sync status. */
export function upsertSyncRow(table: string, userId: string, row: Row): Promise<void> {
  return upsertSyncRows(table, userId, [row]);
}

/**
 * Upserts rows of one table in one request (the drainer's runs of queued
 * single-row pushes). Every row passes the placeholder guard before anything
 * is sent, so a deferred row fails the whole call and nothing is written.
 */
export async function upsertSyncRows(table: string, userId: string, rows: Row[]): Promise<void> {
  const kept = rows.filter((r) => guardPlaceholderPush(table, r));
  if (kept.length === 0 || skippedInScope(table)) return;
  emitSyncStatus('syncing');
  const owner = scopeOwner(userId);
  const body = kept.map((r) => withScopeKey(r, userId));
  const result = await getCloudClient()
    .from(scopedTableName(table))
    .upsert(body.length === 1 ? body[0] : body, { onConflict: `${owner.column},id` });
  const error = failure(result);
  if (error) {
    console.warn(SYNC_TAG, `push to ${table} failed:`, error.message);
    emitSyncStatus('error');
    throw error;
  }
  emitSyncStatus('synced');
}

/**
 * The edit stamps a queued change carries (column -> stamp, see the outbox),
 * as the cloud takes them: only for columns the row holds, and `deleted`.
 * Null without stamps (a change queued before they existed): the cloud then
 * stamps the write at its arrival.
 */
export function pushStampsOf(stamps: unknown, row: Row | null): Record<string, string> | null {
  if (!stamps || typeof stamps !== 'object' || Array.isArray(stamps)) return null;
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(stamps as Row)) {
    if (typeof v !== 'string' || k === '*') continue;
    if (k === 'deleted' || (row !== null && k in row)) out[k] = v;
  }
  return out;
}

/** The row with its edit stamps for the cloud's per-field merge (unchanged without stamps). */
export function stampedRow(row: Row, stamps: unknown): Row {
  const push = pushStampsOf(stamps, row);
  return push ? { ...row, push_stamps: push } : row;
}

/** The one stamp of a list change or a delete, or null. */
function changeStamp(stamps: unknown): string | null {
  const s = stamps && typeof stamps === 'object' ? (stamps as Row) : {};
  const v = s['*'] ?? s.deleted;
  return typeof v === 'string' ? v : null;
}

/** Marks one row deleted; with a stamp, only when no edit of the row is later than it. */
export async function softDeleteRow(table: string, userId: string, id: string, stamps?: unknown): Promise<void> {
  if (skippedInScope(table)) return;
  const owner = scopeOwner(userId);
  const stamp = changeStamp(stamps);
  const result = await getCloudClient()
    .from(scopedTableName(table))
    .update({ deleted: true, updated_at: nowIso(), ...(stamp ? { push_stamps: { deleted: stamp } } : {}) })
    .eq(owner.column, owner.value)
    .eq('id', id);
  const error = failure(result);
  if (error) {
    console.warn(SYNC_TAG, 'softDelete', table, error.message);
    throw error;
  }
}

/** A LIKE pattern matching exactly the texts that begin with `prefix`. */
export function literalPrefixPattern(prefix: string): string {
  return prefix.replace(/[\\%_]/g, (c) => `\\${c}`) + '%';
}

type ListKind = 'steps' | 'implants' | 'instruments';

/** A PostgREST list of texts, each quoted, for an `in` filter. */
function quotedList(values: string[]): string {
  return `(${values.map((v) => `"${v.replace(/[\\"]/g, (c) => `\\${c}`)}"`).join(',')})`;
}

/**
 * Replaces a surgeon's list for one procedure so that another device never
 * finds it empty: every new row passes the placeholder guard before any
 * request (a deferral sends nothing), the live rows are upserted, and only
 * after that succeeded are the rows of "<procedure>__<surgeon>__" that are not
 * in the new list tombstoned. A failure at any point leaves the cloud holding
 * the old list or at least the new one. A row skipped by the guard (its local
 * text is lost) is neither written nor tombstoned: its cloud copy stays.
 *
 * The id prefix alone cannot tell the lists apart when a surgeon id ends in
 * "_": the rows of "s1_" ("p__s1___1") begin with the literal prefix of "s1"
 * ("p__s1__"). Every member row carries its procedure and surgeon, so the
 * tombstone also matches on those columns.
 */
async function replaceList(
  kind: ListKind,
  table: string,
  userId: string,
  procedureId: string,
  surgeonId: string,
  rows: Row[],
  stamps?: unknown,
): Promise<void> {
  const kept = rows.filter((r) => guardPlaceholderPush(table, r));
  // Every column of every row, and the tombstones of the rows left out, carry the list change's one stamp.
  const stamp = changeStamp(stamps);
  const rowStamps = (r: Row): Row =>
    stamp ? { ...r, push_stamps: Object.fromEntries(Object.keys(r).filter((k) => k !== 'id').map((k) => [k, stamp])) } : r;
  const prefix = `${procedureId}__${surgeonId}`;
  const client = getCloudClient();
  const owner = scopeOwner(userId);
  const scoped = scopedTableName(table);
  if (kept.length > 0) {
    const updatedAt = nowIso();
    const error = failure(
      await client
        .from(scoped)
        .upsert(
          kept.map((r) => withScopeKey(rowStamps({ ...r, updated_at: updatedAt }), userId)),
          { onConflict: `${owner.column},id` },
        ),
    );
    if (error) {
      console.warn(SYNC_TAG, kind, error.message);
      throw error;
    }
  }
  let stale = client
    .from(scoped)
    .update({ deleted: true, updated_at: nowIso(), ...(stamp ? { push_stamps: { deleted: stamp } } : {}) })
    .eq(owner.column, owner.value)
    .eq('procedure_id', procedureId)
    .eq('surgeon_id', surgeonId)
    .like('id', literalPrefixPattern(`${prefix}__`))
    .eq('deleted', false);
  const members = rows.map((r) => String(r.id));
  if (members.length > 0) stale = stale.not('id', 'in', quotedList(members));
  const tomb = failure(await stale);
  if (tomb) {
    console.warn(SYNC_TAG, kind, 'tombstoning the old rows failed:', tomb.message);
    throw tomb;
  }
}

// ---- the push functions

function subspecialtyRow(row: Row): Row {
  return {
    id: text(row.id),
    name: text(row.name),
    sort_order: num(row.sort_order, 0),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushSubspecialty(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_subspecialties', userId, subspecialtyRow(row));
}

function procedureRow(row: Row): Row {
  return {
    id: text(row.id),
    subspecialty_id: text(row.subspecialty_id ?? row.subspecialtyId),
    name: text(row.name),
    cpt_codes: json(row.cpt_codes, '[]'),
    sort_order: num(row.sort_order, 0),
    body_part: text(row.body_part, null),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushProcedure(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_procedures', userId, procedureRow(row));
}

function sharedContentRow(procedureId: string, fields: Row): Row {
  return {
    id: text(procedureId),
    overview: text(fields.overview),
    indications: text(fields.indications),
    contraindications: text(fields.contraindications),
    anatomy: text(fields.anatomy),
    general_notes: text(fields.general_notes),
    evidence_notes: text(fields.evidence_notes),
    evidence: json(fields.evidence, '[]'),
    video_links: json(fields.video_links, '[]'),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushSharedContent(userId: string, procedureId: string, fields: Row): Promise<void> {
  return upsertSyncRow('sync_procedure_shared', userId, sharedContentRow(procedureId, fields));
}

function surgeonRow(row: Row): Row {
  return {
    id: text(row.id),
    name: text(row.name),
    role: text(row.role, 'surgeon'),
    primary_specialty_id: text(row.primary_specialty_id, null),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushSurgeon(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_surgeons', userId, surgeonRow(row));
}

/** Replaces the surgeon's specialty pairs. A failed delete of the old pairs fails the push. */
export async function pushSurgeonSubspecialties(userId: string, surgeonId: string, subspecialtyIds: unknown[]): Promise<void> {
  const client = getCloudClient();
  const owner = scopeOwner(userId);
  const table = scopedTableName('sync_surgeon_subspecialties');
  const removed = failure(await client.from(table).delete().eq(owner.column, owner.value).eq('surgeon_id', surgeonId));
  if (removed) {
    console.warn(SYNC_TAG, 'surgeon_subspecialties', 'removing the old pairs failed:', removed.message);
    throw removed;
  }
  // One pair per specialty: a repeated id would break the pair's uniqueness and fail for ever.
  const ids = [...new Set(subspecialtyIds.filter((s) => !missing(s) && s !== '').map(String))];
  if (ids.length === 0) return;
  const result = await client
    .from(table)
    .insert(ids.map((sid) => ({ [owner.column]: owner.value, surgeon_id: surgeonId, subspecialty_id: sid })));
  const error = failure(result);
  if (error) {
    console.warn(SYNC_TAG, 'surgeon_subspecialties', error.message);
    throw error;
  }
}

const OVERRIDE_TEXT_FIELDS = [
  'setup', 'draping', 'glove_size', 'gown_size', 'music', 'suture_preference', 'general_notes', 'operative_note',
  'selected_position', 'tourniquet_sterile', 'xray_preop_notes', 'xray_intraop_notes', 'xray_postop_notes',
  'table_type', 'imaging_notes', 'bump_type', 'positioning_extras', 'fluoroscopy',
] as const;
const OVERRIDE_FLAGS = ['tourniquet', 'txa_used', 'txa_predose', 'txa_enddose'] as const;

function overrideRow(procedureId: string, surgeonId: string, fields: Row): Row {
  const row: Row = { id: `${procedureId}__${surgeonId}`, procedure_id: procedureId, surgeon_id: surgeonId };
  for (const f of OVERRIDE_TEXT_FIELDS) row[f] = text(fields[f]);
  row.postop = json(fields.postop, '{}');
  row.pearls = json(fields.pearls, '[]');
  row.custom_cpt = json(fields.custom_cpt, '[]');
  for (const f of OVERRIDE_FLAGS) row[f] = flag(fields[f]);
  row.deleted = false;
  row.updated_at = nowIso();
  return row;
}

export function pushOverride(userId: string, procedureId: string, surgeonId: string, fields: Row): Promise<void> {
  return upsertSyncRow('sync_procedure_overrides', userId, overrideRow(procedureId, surgeonId, fields));
}

/**
 * A list item's cloud row id: "<procedure>__<surgeon>__<uid>"; an item
 * without a uid (from before them) keeps the id older devices give it.
 */
function itemRowId(prefix: string, item: Row, legacy: string): string {
  return `${prefix}__${itemUidOf(item) ?? legacy}`;
}

/**
 * Writes a list change item by item: the edited items are upserted, each
 * naming only its edited columns with their stamps (and `deleted`, stamped
 * with its latest edit, so an edit made after another device removed the item
 * brings it back and one made before does not), and the removed items become
 * stamped tombstones. Items the change did not touch are not sent, so another
 * device's items and edits stay. Without item edits (a change from before
 * them, or a list with an item that has no id) the list is replaced whole.
 */
async function writeList(
  kind: ListKind,
  table: string,
  userId: string,
  procedureId: string,
  surgeonId: string,
  rows: Row[],
  stamps?: unknown,
): Promise<void> {
  const edits = itemEditsOf(stamps);
  if (!edits) return replaceList(kind, table, userId, procedureId, surgeonId, rows, stamps);
  const prefix = `${procedureId}__${surgeonId}__`;
  const client = getCloudClient();
  const owner = scopeOwner(userId);
  const scoped = scopedTableName(table);
  const edited = rows.filter((r) => {
    const fields = edits.items[String(r.id).slice(prefix.length)];
    return fields !== undefined && Object.keys(fields).length > 0 && guardPlaceholderPush(table, r);
  });
  if (edited.length > 0) {
    const updatedAt = nowIso();
    const body = edited.map((r) => {
      const fields = edits.items[String(r.id).slice(prefix.length)];
      const push: Record<string, string> = {};
      let latest = '';
      for (const [f, stamp] of Object.entries(fields)) {
        if (!(f in r)) continue;
        push[f] = stamp;
        if (stamp > latest) latest = stamp;
      }
      if (latest !== '') push.deleted = latest;
      return withScopeKey({ ...r, updated_at: updatedAt, push_stamps: push }, userId);
    });
    const error = failure(await client.from(scoped).upsert(body, { onConflict: `${owner.column},id` }));
    if (error) {
      console.warn(SYNC_TAG, kind, error.message);
      throw error;
    }
  }
  // One statement per removal stamp (a change usually removes under one).
  const byStamp = new Map<string, string[]>();
  for (const [uid, stamp] of Object.entries(edits.removed)) byStamp.set(stamp, [...(byStamp.get(stamp) ?? []), `${prefix}${uid}`]);
  for (const [stamp, ids] of byStamp) {
    const tomb = failure(
      await client
        .from(scoped)
        .update({ deleted: true, updated_at: nowIso(), push_stamps: { deleted: stamp } })
        .eq(owner.column, owner.value)
        .eq('procedure_id', procedureId)
        .eq('surgeon_id', surgeonId)
        .in('id', ids),
    );
    if (tomb) {
      console.warn(SYNC_TAG, kind, 'tombstoning the removed rows failed:', tomb.message);
      throw tomb;
    }
  }
}

export function pushSteps(userId: string, procedureId: string, surgeonId: string, steps: unknown[], stamps?: unknown): Promise<void> {
  const prefix = `${procedureId}__${surgeonId}`;
  const rows = list(steps).map((s, i) => ({
    id: itemRowId(prefix, s, String(i + 1)),
    procedure_id: procedureId,
    surgeon_id: surgeonId,
    step_number: num(s.step_number, i + 1),
    step_text: text(s.step_text),
    is_critical: flag(s.is_critical),
    comment: text(s.comment),
    is_highlighted: flag(s.is_highlighted),
    deleted: false,
  }));
  return writeList('steps', 'sync_procedure_steps', userId, procedureId, surgeonId, rows, stamps);
}

export function pushImplants(userId: string, procedureId: string, surgeonId: string, implants: unknown[], stamps?: unknown): Promise<void> {
  const prefix = `${procedureId}__${surgeonId}`;
  const rows = list(implants).map((m, i) => ({
    id: itemRowId(prefix, m, missing(m.id) ? String(i) : String(m.id)),
    procedure_id: procedureId,
    surgeon_id: surgeonId,
    implant_name: text(m.implant_name),
    size: text(m.size),
    detail: text(m.detail),
    sort_order: num(m.sort_order, i),
    deleted: false,
  }));
  return writeList('implants', 'sync_implants', userId, procedureId, surgeonId, rows, stamps);
}

export function pushInstruments(userId: string, procedureId: string, surgeonId: string, instruments: unknown[], stamps?: unknown): Promise<void> {
  const prefix = `${procedureId}__${surgeonId}`;
  const rows = list(instruments).map((m, i) => ({
    id: itemRowId(prefix, m, missing(m.id) ? String(i) : String(m.id)),
    procedure_id: procedureId,
    surgeon_id: surgeonId,
    name: text(m.name),
    category: text(m.category),
    vendor: text(m.vendor),
    notes: text(m.notes),
    sort_order: num(m.sort_order, i),
    deleted: false,
  }));
  return writeList('instruments', 'sync_instruments', userId, procedureId, surgeonId, rows, stamps);
}

/**
 * The id of a media or annotation row in the cloud: its `cloud_id` (random,
 * so two devices of one account never share one; numeric for rows from older
 * devices), else its local id. An empty `cloud_id` counts as none.
 */
export function cloudRowId(cloudId: unknown, localId: unknown): string {
  return text(cloudId) || text(localId) || '';
}

function documentAnnotationRow(row: Row): Row {
  return {
    id: cloudRowId(row.cloud_id, row.id),
    // The id under which the annotated media row exists in the cloud.
    media_id: text(row.cloudMediaId || row.media_id, null),
    type: text(row.type, 'highlight'),
    page: missing(row.page) ? null : num(row.page, 0),
    anchor: json(row.anchor, '{}'),
    color: text(row.color, '#fde047'),
    text: text(row.text),
    deleted: false,
  };
}

export function pushDocumentAnnotation(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_document_annotations', userId, documentAnnotationRow(row));
}

function customSectionRow(row: Row): Row {
  return {
    id: text(row.id),
    name: text(row.name),
    sort_order: num(row.sort_order, 0),
    section_type: text(row.section_type ?? row.type, 'evidence'),
    evidence: json(row.evidence, '[]'),
    video_links: json(row.video_links, '[]'),
    notes: text(row.notes),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushCustomSection(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_custom_sections', userId, customSectionRow(row));
}

function noteSectionRow(row: Row): Row {
  return {
    id: text(row.id),
    name: text(row.name, 'New Section'),
    sort_order: num(row.sort_order, 0),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushNoteSection(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_note_sections', userId, noteSectionRow(row));
}

/** The attachments that exist in storage (those with a `storagePath`); unreadable text gives none. */
export function cloudAttachments(value: unknown): unknown[] {
  let parsed = value;
  if (typeof value === 'string') {
    try {
      parsed = JSON.parse(value);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((a) => a && typeof a === 'object' && (a as Row).storagePath);
}

function notePageRow(row: Row): Row {
  return {
    id: text(row.id),
    section_id: text(row.section_id, null),
    title: text(row.title, 'Untitled'),
    content: json(row.content, '{}'),
    sort_order: num(row.sort_order, 0),
    attachments: JSON.stringify(cloudAttachments(row.attachments)),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushNotePage(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_note_pages', userId, notePageRow(row));
}

function mediaRow(row: Row): Row {
  return {
    id: cloudRowId(row.cloud_id, row.id),
    procedure_id: text(row.procedure_id),
    surgeon_id: text(row.surgeon_id),
    custom_section_id: text(row.custom_section_id),
    storage_path: text(row.storage_path),
    file_name: text(row.file_name),
    context: text(row.context),
    media_type: text(row.media_type, 'image'),
    sort_order: num(row.sort_order, 0),
    display_size: text(row.display_size, '120'),
    deleted: false,
  };
}

export function pushMedia(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_media', userId, mediaRow(row));
}

/** `mediaId`: the picture's id in the cloud (see cloudRowId), under which its layer is stored. */
function imageAnnotationRow(mediaId: unknown, layerData: unknown): Row {
  return {
    id: text(mediaId),
    media_id: text(mediaId),
    layer_data: json(layerData, '{}'),
    deleted: false,
  };
}

export function pushImageAnnotation(userId: string, mediaId: unknown, layerData: unknown): Promise<void> {
  return upsertSyncRow('sync_image_annotations', userId, imageAnnotationRow(mediaId, layerData));
}

function orSessionRow(row: Row): Row {
  return {
    id: text(row.id),
    procedure_id: text(row.procedure_id),
    surgeon_id: text(row.surgeon_id),
    started_at: text(row.started_at, null),
    completed_at: text(row.completed_at, null),
    steps_done: json(row.steps_done, '[]'),
    notes: text(row.notes),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushOrSession(userId: string, row: Row): Promise<void> {
  return upsertSyncRow('sync_or_sessions', userId, orSessionRow(row));
}

function preferenceRow(key: string, value: unknown): Row {
  return {
    id: key,
    value: missing(value) ? null : typeof value === 'string' ? value : (JSON.stringify(value) ?? String(value)),
    deleted: false,
    updated_at: nowIso(),
  };
}

export function pushPreference(userId: string, key: string, value: unknown): Promise<void> {
  return upsertSyncRow('sync_app_preferences', userId, preferenceRow(key, value));
}

export const deleteSubspecialty = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_subspecialties', userId, String(id), stamps);
export const deleteProcedure = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_procedures', userId, String(id), stamps);
export const deleteSurgeon = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_surgeons', userId, String(id), stamps);
export const deleteDocumentAnnotation = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_document_annotations', userId, String(id), stamps);
export const deleteCustomSection = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_custom_sections', userId, String(id), stamps);
export const deleteNoteSection = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_note_sections', userId, String(id), stamps);
export const deleteNotePage = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_note_pages', userId, String(id), stamps);
export const deleteMedia = (userId: string, id: unknown, stamps?: unknown) =>
  softDeleteRow('sync_media', userId, String(id), stamps);
export const deleteImageAnnotation = (userId: string, mediaId: unknown, stamps?: unknown) =>
  softDeleteRow('sync_image_annotations', userId, String(mediaId), stamps);

// ---- the dispatcher table

const str = (v: unknown) => (missing(v) ? '' : String(v));
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** A dispatcher that upserts exactly one row: its table and how the row is made from the payload. */
export interface RowUpsert {
  table: string;
  row(payload: OutboxPayload): Row;
}

/**
 * The single-row upserts among the dispatchers, in a form that lets the
 * drainer send a run of queued rows of one key as one request
 * (`upsertSyncRows`). Each entry writes what its dispatcher writes.
 */
const ROW_BUILDERS: Readonly<Record<string, RowUpsert>> = {
  'subspecialties:push': { table: 'sync_subspecialties', row: (p) => subspecialtyRow(obj(p.row)) },
  'procedures:push': { table: 'sync_procedures', row: (p) => procedureRow(obj(p.row)) },
  'procedure_shared:push': { table: 'sync_procedure_shared', row: (p) => sharedContentRow(str(p.procedureId), obj(p.fields)) },
  'surgeons:push': { table: 'sync_surgeons', row: (p) => surgeonRow(obj(p.row)) },
  'procedure_overrides:push': {
    table: 'sync_procedure_overrides',
    row: (p) => overrideRow(str(p.procedureId), str(p.surgeonId), obj(p.fields)),
  },
  'document_annotations:push': { table: 'sync_document_annotations', row: (p) => documentAnnotationRow(obj(p.row)) },
  'custom_sections:push': { table: 'sync_custom_sections', row: (p) => customSectionRow(obj(p.row)) },
  'note_sections:push': { table: 'sync_note_sections', row: (p) => noteSectionRow(obj(p.row)) },
  'note_pages:push': { table: 'sync_note_pages', row: (p) => notePageRow(obj(p.row)) },
  'media:push': { table: 'sync_media', row: (p) => mediaRow(obj(p.row)) },
  'image_annotations:push': { table: 'sync_image_annotations', row: (p) => imageAnnotationRow(cloudRowId(p.cloudMediaId, p.mediaId), p.layerData) },
  'or_sessions:push': { table: 'sync_or_sessions', row: (p) => orSessionRow(obj(p.row)) },
  'preferences:push': { table: 'sync_app_preferences', row: (p) => preferenceRow(str(p.key), p.value) },
};

/** Each single-row upsert with the change's edit stamps (see `stampedRow`). */
export const OUTBOX_ROW_UPSERTS: Readonly<Record<string, RowUpsert>> = Object.fromEntries(
  Object.entries(ROW_BUILDERS).map(([key, u]) => [key, { table: u.table, row: (p: OutboxPayload) => stampedRow(u.row(p), p.stamps) }]),
);

const viaRow = (key: string): OutboxDispatcher => {
  const u = OUTBOX_ROW_UPSERTS[key];
  return (p) => upsertSyncRow(u.table, p.userId, u.row(p));
};

export const OUTBOX_DISPATCHERS: Readonly<Record<string, OutboxDispatcher>> = {
  'subspecialties:push': viaRow('subspecialties:push'),
  'subspecialties:delete': (p) => deleteSubspecialty(p.userId, p.id, p.stamps),
  'procedures:push': viaRow('procedures:push'),
  'procedures:delete': (p) => deleteProcedure(p.userId, p.id, p.stamps),
  'procedure_shared:push': viaRow('procedure_shared:push'),
  'surgeons:push': viaRow('surgeons:push'),
  'surgeons:delete': (p) => deleteSurgeon(p.userId, p.id, p.stamps),
  'surgeon_subspecialties:push': (p) => pushSurgeonSubspecialties(p.userId, str(p.surgeonId), arr(p.subspecialtyIds)),
  'procedure_overrides:push': viaRow('procedure_overrides:push'),
  'procedure_steps:push': (p) => pushSteps(p.userId, str(p.procedureId), str(p.surgeonId), arr(p.steps), p.stamps),
  'implants:push': (p) => pushImplants(p.userId, str(p.procedureId), str(p.surgeonId), arr(p.implants), p.stamps),
  'instruments:push': (p) => pushInstruments(p.userId, str(p.procedureId), str(p.surgeonId), arr(p.instruments), p.stamps),
  'document_annotations:push': viaRow('document_annotations:push'),
  'document_annotations:delete': (p) => deleteDocumentAnnotation(p.userId, cloudRowId(p.cloud_id, p.id), p.stamps),
  'custom_sections:push': viaRow('custom_sections:push'),
  'custom_sections:delete': (p) => deleteCustomSection(p.userId, p.id, p.stamps),
  'note_sections:push': viaRow('note_sections:push'),
  'note_sections:delete': (p) => deleteNoteSection(p.userId, p.id, p.stamps),
  'note_pages:push': viaRow('note_pages:push'),
  'note_pages:delete': (p) => deleteNotePage(p.userId, p.id, p.stamps),
  // Media and annotation rows go under their cloud ids: a delete may carry the
  // row's `cloud_id` beside its `id`, an image annotation its picture's as `cloudMediaId`.
  'media:push': viaRow('media:push'),
  'media:delete': (p) => deleteMedia(p.userId, cloudRowId(p.cloud_id, p.id), p.stamps),
  'image_annotations:push': viaRow('image_annotations:push'),
  'image_annotations:delete': (p) => deleteImageAnnotation(p.userId, cloudRowId(p.cloudMediaId, p.mediaId), p.stamps),
  'or_sessions:push': viaRow('or_sessions:push'),
  'preferences:push': viaRow('preferences:push'),
};
