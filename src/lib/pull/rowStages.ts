/**
 * The stages that apply cloud rows one by one: the catalogue (specialties,
 * procedures, shared content, surgeons), the surgeon's preferences, library
 * sections, notes, media, annotations, preferences and OR sessions.
 */
import {
  NOTE_PAGE_ENC_FIELDS,
  OVERRIDE_ENC_FIELDS,
  SHARED_ENC_FIELDS,
} from '../../db/crypto';
import type { SqlValue } from '../../db/native';
import { getBrowserStorage } from '../../db/storage';
import { pendingKeyOf, reconcile, type PendingCheck, type PulledTable, type RemoteRow, type VaultWrite } from '../reconcile';
import { activeVault, contentKey, encryptPulledRow, inBatches, SYNC_TAG, type BatchRecheck, warnLocalWriteSkipped, type LocalTx } from './local';
import { readStage, type StageContext } from './stages';

type Apply = (tx: LocalTx, remote: RemoteRow, write: VaultWrite | null) => Promise<void>;

/**
 * Reads a W stage and applies each row through `reconcile`: `write` is the
 * row's vault values, or null for a tombstone. Rows left for a waiting local
 * edit hold the table's watermark below them.
 */
async function applyRows(ctx: StageContext, table: string, local: PulledTable, apply: Apply): Promise<RemoteRow[]> {
  const rows = await readStage(ctx, table);
  const todo: { remote: RemoteRow; write: VaultWrite | null }[] = [];
  for (const remote of rows) {
    const r = reconcile(local, remote, ctx.pending);
    if (r.action === 'skip') {
      if (r.reason === 'pending-local-edit') ctx.marks.table(table).hold(remote.updated_at);
      else ctx.marks.table(table).seen([remote]);
      continue;
    }
    ctx.marks.table(table).seen([remote]);
    todo.push({ remote, write: r.action === 'write' ? r.row : null });
  }
  await inBatches(todo, (tx, { remote, write }) => apply(tx, remote, write), {
    pendingIn: ctx.pendingIn,
    recordOf: ({ remote }) => ({ ...pendingKeyOf(local, remote), stamps: remote.field_stamps }),
    skipped: ({ remote }) => ctx.marks.table(table).hold(remote.updated_at),
  });
  return rows;
}

const cols = (w: VaultWrite, names: readonly string[]) => names.map((n) => w[n] ?? null);
const setList = (names: readonly string[]) => names.map((n) => `${n} = excluded.${n}`).join(', ');
const marks = (n: number) => Array.from({ length: n }, () => '?').join(', ');

/** INSERT … ON CONFLICT(key) DO UPDATE of the given columns (rows others point to are updated in place). */
function upsertSql(table: string, key: string, keyCols: readonly string[], names: readonly string[], extra = ''): string {
  const all = [...keyCols, ...names];
  return `INSERT INTO ${table} (${all.join(', ')}${extra ? ', updated_at' : ''}) VALUES (${marks(all.length)}${extra ? `, ${extra}` : ''})
    ON CONFLICT(${key}) DO UPDATE SET ${setList(names)}${extra ? `, updated_at = ${extra}` : ''}`;
}

const SUBSPECIALTY_COLS = ['name', 'sort_order'] as const;
const PROCEDURE_COLS = ['subspecialty_id', 'name', 'cpt_codes', 'sort_order', 'body_part'] as const;
const SHARED_COLS = [
  'overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence_notes', 'evidence', 'video_links',
] as const;
const SURGEON_COLS = ['name', 'role', 'primary_specialty_id'] as const;
export const OVERRIDE_COLS = [
  'setup', 'draping', 'glove_size', 'gown_size', 'music', 'suture_preference', 'general_notes', 'operative_note',
  'selected_position', 'tourniquet_sterile', 'xray_preop_notes', 'xray_intraop_notes', 'xray_postop_notes', 'table_type',
  'imaging_notes', 'bump_type', 'positioning_extras', 'fluoroscopy', 'postop', 'pearls', 'custom_cpt', 'tourniquet',
  'txa_used', 'txa_predose', 'txa_enddose',
] as const;

export async function pullSubspecialties(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_subspecialties', 'subspecialties', async (tx, remote, w) => {
    if (!w) {
      ctx.specialtyTombstones.push(String(remote.id));
      return;
    }
    await tx.tryExecute(upsertSql('subspecialties', 'id', ['id'], SUBSPECIALTY_COLS), [String(remote.id), ...cols(w, SUBSPECIALTY_COLS)]);
  });
}

export async function pullProcedures(ctx: StageContext): Promise<void> {
  const refused: string[] = [];
  await applyRows(ctx, 'sync_procedures', 'procedures', async (tx, remote, w) => {
    if (!w) {
      await tx.tryExecute('DELETE FROM procedures WHERE id = ?', [String(remote.id)]);
      return;
    }
    try {
      await tx.execute(upsertSql('procedures', 'id', ['id'], PROCEDURE_COLS), [String(remote.id), ...cols(w, PROCEDURE_COLS)]);
    } catch (e) {
      if (/FOREIGN KEY/i.test(String((e as Error)?.message ?? e))) refused.push(`"${String(w.name)}" (needs subspecialty ${String(w.subspecialty_id)})`);
      else warnLocalWriteSkipped(e);
    }
  });
  if (refused.length > 0) {
    console.error(
      `${SYNC_TAG} ${refused.length} cloud procedure(s) could NOT be filed on this device — their parent specialty is missing locally and they will not appear anywhere: ${refused.join('; ')}. Fix: on the device that owns them, rename the specialty (any edit re-pushes it).`,
    );
  }
  // A deleted specialty that still holds procedures here is kept rather than cascading them away.
  const tombstones = ctx.specialtyTombstones.splice(0);
  await inBatches(tombstones, async (tx, id) => {
    const [{ n }] = await tx.select<{ n: number }>('SELECT COUNT(*) AS n FROM procedures WHERE subspecialty_id = ?', [id]);
    if (Number(n) > 0) {
      console.warn(
        `${SYNC_TAG} subspecialty ${id} is deleted in the cloud but still holds ${Number(n)} live procedure(s) there — keeping it locally rather than cascade-deleting them.`,
      );
      return;
    }
    await tx.tryExecute('DELETE FROM subspecialties WHERE id = ?', [id]);
  });
}

export async function pullSharedContent(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_procedure_shared', 'procedure_shared', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!w) {
      await tx.tryExecute('DELETE FROM procedure_shared WHERE procedure_id = ?', [id]);
      return;
    }
    const row = await encryptPulledRow(w, SHARED_ENC_FIELDS, async () =>
      (await tx.select('SELECT * FROM procedure_shared WHERE procedure_id = ?', [id]))[0] ?? null,
    );
    await tx.tryExecute(upsertSql('procedure_shared', 'procedure_id', ['procedure_id'], SHARED_COLS, "datetime('now')"), [
      id,
      ...cols(row, SHARED_COLS),
    ]);
  });
}

export async function pullSurgeons(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_surgeons', 'surgeons', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!w) {
      await tx.tryExecute('DELETE FROM surgeons WHERE id = ?', [id]);
      return;
    }
    // The photo columns are this device's own.
    await tx.tryExecute(upsertSql('surgeons', 'id', ['id'], SURGEON_COLS), [id, ...cols(w, SURGEON_COLS)]);
  });
}

/**
 * Every cloud override on every pull (there is no watermark for them): the
 * last cloud row of a procedure and surgeon decides. An override whose local
 * copy already holds the cloud's content is not written again. Its local
 * `updated_at` says when this device's copy last changed; nothing here reads
 * it, and bumping it on every pull for content that did not change would
 * only make it wrong — so it is set to now only when the row is replaced.
 */
export async function pullOverrides(ctx: StageContext): Promise<void> {
  const rows = await readStage(ctx, 'sync_procedure_overrides', { full: true });
  const latest = new Map<string, RemoteRow>();
  for (const remote of rows) {
    const proc = String(remote.procedure_id ?? '');
    const surgeon = String(remote.surgeon_id ?? '');
    if (!proc || !surgeon) continue;
    const key = `${proc}__${surgeon}`;
    latest.delete(key); // rows come oldest first: the later one stands
    latest.set(key, remote);
  }
  const local = new Map<string, Record<string, unknown>>();
  for (const r of await activeVault().select<Record<string, unknown>>('SELECT * FROM procedure_overrides')) {
    local.set(`${String(r.procedure_id)}__${String(r.surgeon_id)}`, r);
  }
  const todo: { proc: string; surgeon: string; write: VaultWrite | null; stamps: unknown }[] = [];
  for (const [key, remote] of latest) {
    const r = reconcile('procedure_overrides', remote, ctx.pending);
    if (r.action === 'skip') continue;
    const here = local.get(key);
    const proc = String(remote.procedure_id);
    const surgeon = String(remote.surgeon_id);
    if (r.action === 'delete') {
      if (here) todo.push({ proc, surgeon, write: null, stamps: remote.field_stamps });
      continue;
    }
    if (here) {
      const want = await contentKey(r.row, OVERRIDE_COLS, OVERRIDE_ENC_FIELDS, 'cloud');
      if (want !== null && want === (await contentKey(here, OVERRIDE_COLS, OVERRIDE_ENC_FIELDS, 'vault'))) continue;
    }
    todo.push({ proc, surgeon, write: r.row, stamps: remote.field_stamps });
  }
  const overrideRecheck: BatchRecheck<(typeof todo)[number]> = {
    pendingIn: ctx.pendingIn,
    recordOf: ({ proc, surgeon, stamps }) => ({
      ...pendingKeyOf('procedure_overrides', { procedure_id: proc, surgeon_id: surgeon }),
      stamps,
    }),
  };
  await inBatches(todo, async (tx, { proc, surgeon, write }) => {
    if (!write) {
      await tx.tryExecute('DELETE FROM procedure_overrides WHERE procedure_id = ? AND surgeon_id = ?', [proc, surgeon]);
      return;
    }
    const row = await encryptPulledRow(write, OVERRIDE_ENC_FIELDS, async () =>
      (await tx.select('SELECT * FROM procedure_overrides WHERE procedure_id = ? AND surgeon_id = ?', [proc, surgeon]))[0] ?? null,
    );
    await tx.tryExecute(
      upsertSql('procedure_overrides', 'procedure_id, surgeon_id', ['procedure_id', 'surgeon_id'], OVERRIDE_COLS, "datetime('now')"),
      [proc, surgeon, ...cols(row, OVERRIDE_COLS)],
    );
  }, overrideRecheck);
}

const CUSTOM_SECTION_COLS = ['name', 'sort_order', 'section_type', 'evidence', 'notes', 'video_links'] as const;

export async function pullCustomSections(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_custom_sections', 'custom_sections', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!w) await tx.tryExecute('DELETE FROM custom_sections WHERE id = ?', [id]);
    else await tx.tryExecute(upsertSql('custom_sections', 'id', ['id'], CUSTOM_SECTION_COLS), [id, ...cols(w, CUSTOM_SECTION_COLS)]);
  });
}

export async function pullNoteSections(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_note_sections', 'note_sections', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!w) await tx.tryExecute('DELETE FROM note_sections WHERE id = ?', [id]);
    else await tx.tryExecute(upsertSql('note_sections', 'id', ['id'], ['name', 'sort_order']), [id, w.name, w.sort_order]);
  });
}

function parseList(text: unknown): Record<string, unknown>[] {
  if (Array.isArray(text)) return text as Record<string, unknown>[];
  if (typeof text !== 'string' || !text) return [];
  try {
    const v: unknown = JSON.parse(text);
    return Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as Record<string, unknown>[]) : [];
  } catch {
    return [];
  }
}

/**
 * A note page's attachments: the local ones not uploaded yet (no storage
 * path), then the cloud's; one entry per id, the cloud's entry winning while
 * the first position stays.
 */
export function mergeAttachments(local: unknown, cloud: unknown): Record<string, unknown>[] {
  const merged: Record<string, unknown>[] = [];
  const at = new Map<string, number>();
  for (const a of [...parseList(local).filter((a) => !a.storagePath), ...parseList(cloud)]) {
    const id = a.id === undefined || a.id === null ? null : String(a.id);
    if (id !== null && at.has(id)) {
      merged[at.get(id)!] = a;
      continue;
    }
    if (id !== null) at.set(id, merged.length);
    merged.push(a);
  }
  return merged;
}

const NOTE_PAGE_COLS = ['section_id', 'title', 'content', 'sort_order', 'attachments'] as const;

export async function pullNotePages(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_note_pages', 'note_pages', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!w) {
      await tx.tryExecute('DELETE FROM note_pages WHERE id = ?', [id]);
      return;
    }
    const local = (await tx.select<Record<string, unknown>>('SELECT * FROM note_pages WHERE id = ?', [id]))[0] ?? null;
    const row = await encryptPulledRow(
      { ...w, attachments: JSON.stringify(mergeAttachments(local?.attachments, w.attachments)) },
      NOTE_PAGE_ENC_FIELDS,
      async () => local,
    );
    await tx.tryExecute(upsertSql('note_pages', 'id', ['id'], NOTE_PAGE_COLS, "datetime('now')"), [id, ...cols(row, NOTE_PAGE_COLS)]);
  });
}

const DIGITS = /^\d+$/;
const MEDIA_COLS = [
  'procedure_id', 'custom_section_id', 'surgeon_id', 'storage_path', 'file_name', 'context', 'media_type', 'sort_order', 'display_size',
] as const;

/**
 * The cloud knows a media row by its cloud id, while a change of the row (or
 * of its annotation layer) may be queued under its local id: the stage's
 * pending check answers for both.
 */
async function withLocalMediaIds(ctx: StageContext, entity: 'media' | 'image_annotations'): Promise<StageContext> {
  const localIds = new Map(
    (await activeVault().select<{ id: number; cloud_id: string }>("SELECT id, cloud_id FROM media WHERE cloud_id IS NOT NULL AND cloud_id <> ''")).map(
      (r) => [String(r.cloud_id), String(r.id)],
    ),
  );
  const withIds =
    (check: PendingCheck): PendingCheck =>
    (e, key) => {
      if (check(e, key)) return true;
      const local = e === entity ? localIds.get(key) : undefined;
      return local !== undefined && check(e, local);
    };
  return { ...ctx, pending: withIds(ctx.pending), pendingIn: async (tx) => withIds(await ctx.pendingIn(tx)) };
}

export async function pullMedia(ctx: StageContext): Promise<void> {
  await applyRows(await withLocalMediaIds(ctx, 'media'), 'sync_media', 'media', async (tx, remote, w) => {
    const id = String(remote.id);
    if (remote.context === 'surgeon_photo') {
      // A surgeon photo only tells where the picture is stored.
      if (w && remote.surgeon_id) {
        await tx.tryExecute('UPDATE surgeons SET photo_storage_path = ? WHERE id = ?', [w.storage_path, String(remote.surgeon_id)]);
      }
      return;
    }
    const byId = DIGITS.test(id);
    const match = (
      await tx.select<{ id: number }>(byId ? 'SELECT id FROM media WHERE id = ?' : 'SELECT id FROM media WHERE cloud_id = ?', [
        byId ? Number(id) : id,
      ])
    )[0];
    if (!w) {
      if (match) await tx.tryExecute('DELETE FROM media WHERE id = ?', [match.id]);
      return;
    }
    if (match) {
      // The local file path stays: it may still hold the upload.
      await tx.tryExecute(`UPDATE media SET ${MEDIA_COLS.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [...cols(w, MEDIA_COLS), match.id]);
      return;
    }
    await tx.tryExecute(
      `INSERT INTO media (${byId ? 'id, ' : ''}${MEDIA_COLS.join(', ')}, file_path, created_at, cloud_id)
       VALUES (${byId ? '?, ' : ''}${marks(MEDIA_COLS.length)}, '', datetime('now'), ?)`,
      [...(byId ? [Number(id)] : []), ...cols(w, MEDIA_COLS), byId ? null : id],
    );
  });
}

export async function pullImageAnnotations(ctx: StageContext): Promise<void> {
  await applyRows(await withLocalMediaIds(ctx, 'image_annotations'), 'sync_image_annotations', 'image_annotations', async (tx, remote, w) => {
    // A layer is stored under its picture's cloud id: a local id (digits) or a media row's cloud_id.
    const cloudMedia = String(remote.media_id ?? remote.id ?? '');
    if (cloudMedia === '') return;
    const mediaId = DIGITS.test(cloudMedia)
      ? Number(cloudMedia)
      : (await tx.select<{ id: number }>('SELECT id FROM media WHERE cloud_id = ? LIMIT 1', [cloudMedia]))[0]?.id;
    if (mediaId === undefined) return;
    if (!w) await tx.tryExecute('DELETE FROM image_annotations WHERE media_id = ?', [mediaId]);
    else {
      await tx.tryExecute(
        "INSERT OR REPLACE INTO image_annotations (media_id, layer_data, updated_at) VALUES (?, ?, datetime('now'))",
        [mediaId, w.layer_data],
      );
    }
  });
}

const ANNOTATION_COLS = ['media_id', 'type', 'page', 'anchor', 'color', 'text'] as const;

export async function pullDocumentAnnotations(ctx: StageContext): Promise<void> {
  await applyRows(ctx, 'sync_document_annotations', 'document_annotations', async (tx, remote, w) => {
    const cloudMedia = String(remote.media_id ?? '');
    const media = (
      await tx.select<{ id: number }>('SELECT id FROM media WHERE CAST(id AS TEXT) = ? OR cloud_id = ? LIMIT 1', [cloudMedia, cloudMedia])
    )[0];
    if (!media) return;
    const id = String(remote.id);
    const byId = DIGITS.test(id);
    const match = (
      await tx.select<{ id: number }>(
        byId ? 'SELECT id FROM document_annotations WHERE id = ?' : 'SELECT id FROM document_annotations WHERE cloud_id = ?',
        [byId ? Number(id) : id],
      )
    )[0];
    if (!w) {
      if (match) await tx.tryExecute('DELETE FROM document_annotations WHERE id = ?', [match.id]);
      return;
    }
    const values: SqlValue[] = [media.id, ...cols(w, ANNOTATION_COLS.slice(1))];
    if (match) {
      await tx.tryExecute(`UPDATE document_annotations SET ${ANNOTATION_COLS.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [...values, match.id]);
    } else {
      await tx.tryExecute(
        `INSERT INTO document_annotations (${ANNOTATION_COLS.join(', ')}, created_at, cloud_id) VALUES (${marks(ANNOTATION_COLS.length)}, datetime('now'), ?)`,
        [...values, id],
      );
    }
  });
}

/** Sets the document's theme at once (a page without a document has nothing to set). */
function applyTheme(value: string): void {
  try {
    (globalThis as { document?: Document }).document?.documentElement?.setAttribute('data-theme', value);
  } catch {
    // no document: nothing to show
  }
}

export async function pullPreferences(ctx: StageContext): Promise<void> {
  if (ctx.scope.kind === 'workspace') return;
  const storage = getBrowserStorage();
  await applyRows(ctx, 'sync_app_preferences', 'app_preferences', async (_tx, remote, w) => {
    // Only the three pushed keys get here (reconcile ignores every other key).
    const key = String(remote.id);
    try {
      if (!w) storage?.removeItem(key);
      else if (w.value !== null && w.value !== undefined) {
        storage?.setItem(key, String(w.value));
        if (key === 'brisdel_theme') applyTheme(String(w.value));
      }
    } catch {
      // storage refused: the preference stays as it was
    }
  });
}

const OR_SESSION_COLS = ['procedure_id', 'surgeon_id', 'started_at', 'completed_at', 'steps_done', 'notes'] as const;

export async function pullOrSessions(ctx: StageContext): Promise<void> {
  if (ctx.scope.kind === 'workspace') return;
  await applyRows(ctx, 'sync_or_sessions', 'or_sessions', async (tx, remote, w) => {
    const id = String(remote.id);
    if (!DIGITS.test(id)) return;
    if (!w) {
      await tx.tryExecute('DELETE FROM or_sessions WHERE id = ?', [Number(id)]);
      return;
    }
    const values = cols(w, OR_SESSION_COLS);
    // started_at has a time default; an absent start keeps it.
    if (values[2] === null) values[2] = new Date().toISOString();
    await tx.tryExecute(`INSERT OR REPLACE INTO or_sessions (id, ${OR_SESSION_COLS.join(', ')}) VALUES (?, ${marks(OR_SESSION_COLS.length)})`, [
      Number(id),
      ...values,
    ]);
  });
}
