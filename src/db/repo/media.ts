/** Media rows, document annotations and picture planning overlays. Nothing here is encrypted. */
import type { ContextCount, DocumentAnnotation, ImageAnnotation, ImageAnnotationRow, MediaItem, MediaSearchRow, MediaType, SectionCount } from '../types';
import { vault } from './access';
import type { MediaRepo } from './contracts';
import { mediaKey, parseJsonColumn, pickAssignments, requireRowId, requireText, rowIdOrNull } from './sql';

export const MEDIA_UPDATABLE = [
  'caption',
  'section',
  'context',
  'file_name',
  'file_path',
  'storage_path',
  'media_type',
  'sort_order',
  'display_size',
] as const;
export const ANNOTATION_UPDATABLE = ['color', 'text', 'anchor'] as const;

/** Rows per statement of a batched reorder: two bound values each, under SQLite's limit of bound values. */
const SORT_ORDER_CHUNK = 5000;

const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp'];
const VIDEO_EXTENSIONS = ['mp4', 'mov', 'avi', 'm4v', 'mkv', 'wmv'];

/** The media type of a file by the lower-cased text after its last "."; a name without "." is a document. */
export function mediaTypeOf(fileName: string): MediaType {
  const dot = fileName.lastIndexOf('.');
  if (dot < 0) return 'document';
  const ext = fileName.slice(dot + 1).toLowerCase();
  if (IMAGE_EXTENSIONS.includes(ext)) return 'image';
  if (VIDEO_EXTENSIONS.includes(ext)) return 'video';
  return 'document';
}

/** The kinds of file the media library and the note attachments choose their icons by. */
export type FileKind = 'pdf' | 'image' | 'word' | 'presentation' | 'video' | 'other';

const KIND_BY_EXTENSION: ReadonlyMap<string, FileKind> = new Map<string, FileKind>([
  ['pdf', 'pdf'],
  ...IMAGE_EXTENSIONS.map((ext) => [ext, 'image'] as [string, FileKind]),
  ['doc', 'word'],
  ['docx', 'word'],
  ['ppt', 'presentation'],
  ['pptx', 'presentation'],
  ...VIDEO_EXTENSIONS.map((ext) => [ext, 'video'] as [string, FileKind]),
]);

/**
 * The kind of a file by the lower-cased text after the last "." of its name
 * (a name without "." is taken whole; an absent name counts as empty). Never fails.
 */
export function fileKind(fileName: string | null | undefined = ''): FileKind {
  const name = typeof fileName === 'string' ? fileName : '';
  const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  return KIND_BY_EXTENSION.get(ext) ?? 'other';
}

/** A stored overlay; a damaged text rejects, naming the table and column. */
export function parseOverlay(text: unknown): ImageAnnotation {
  return parseJsonColumn<ImageAnnotation>('image_annotations', 'layer_data', text, {}, 'object');
}

/** Like parseOverlay, but a damaged overlay reads as none, with a warning that names the picture. */
function overlayOrNull(mediaId: number, text: unknown): ImageAnnotation | null {
  try {
    return parseOverlay(text);
  } catch (err) {
    console.warn(`[Selvane] Skipping the planning overlay of media ${mediaId}:`, err instanceof Error ? err.message : err);
    return null;
  }
}

/** The plan picture id an overlay names, as a number, or null. */
export function planMediaIdOf(overlay: ImageAnnotation | null): number | null {
  if (!overlay || overlay.planMediaId === undefined || overlay.planMediaId === null) return null;
  const n = Number(overlay.planMediaId);
  return Number.isFinite(n) ? n : null;
}

export const sqlMedia: MediaRepo = {
  async getMediaForProcedure(procId, context = null, surgeonId = null) {
    const where = ['procedure_id = ?'];
    const values: unknown[] = [procId];
    if (surgeonId) {
      where.push('(surgeon_id = ? OR surgeon_id IS NULL)');
      values.push(surgeonId);
    }
    if (context) {
      where.push('context = ?');
      values.push(context);
    }
    return vault().active.select<MediaItem>(`SELECT * FROM media WHERE ${where.join(' AND ')} ORDER BY sort_order ASC, created_at ASC, id ASC`, values);
  },

  async getMediaById(mediaId) {
    // A note attachment's id (or any value that is no row id) names no media row.
    const id = rowIdOrNull(mediaId);
    if (id === null) return null;
    const rows = await vault().active.select<MediaItem>('SELECT * FROM media WHERE id = ?', [id]);
    return rows[0] ?? null;
  },

  async addMedia({ procedureId, customSectionId, surgeonId, filePath, fileName, context = 'procedure', storagePath = null }) {
    // An absent path or name reaches the engine as NULL and fails on its NOT NULL constraint.
    const res = await vault().active.execute(
      `INSERT INTO media (procedure_id, custom_section_id, surgeon_id, file_path, storage_path, file_name, context, media_type, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))`,
      [
        procedureId || null,
        customSectionId || null,
        surgeonId || null,
        filePath ?? null,
        storagePath ?? null,
        fileName ?? null,
        context || 'procedure',
        mediaTypeOf(typeof fileName === 'string' ? fileName : ''),
      ],
    );
    return res.lastInsertId;
  },

  async updateMediaMeta(mediaId, fields) {
    const id = requireRowId(mediaId, 'media id');
    const { columns, values } = pickAssignments(fields, MEDIA_UPDATABLE);
    if (columns.length === 0) return;
    await vault().active.execute(`UPDATE media SET ${columns.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [...values, id]);
  },

  async batchUpdateMediaSortOrder(items) {
    if (!Array.isArray(items)) throw new Error('The media order must be a list.');
    const last = new Map<number, number>();
    for (const item of items) {
      if (!item || !Number.isFinite(item.sortOrder)) throw new Error('Every media row in the new order needs an id and a numeric sort order.');
      last.set(requireRowId(item.id, 'media id'), item.sortOrder);
    }
    const pairs = [...last];
    if (pairs.length === 0) return;
    await vault().transaction(async (tx) => {
      for (let at = 0; at < pairs.length; at += SORT_ORDER_CHUNK) {
        const chunk = pairs.slice(at, at + SORT_ORDER_CHUNK);
        await tx.execute(
          `UPDATE media SET sort_order = v.column2 FROM (VALUES ${chunk.map(() => '(?, ?)').join(', ')}) AS v WHERE media.id = v.column1`,
          chunk.flat(),
        );
      }
    });
  },

  async deleteMedia(mediaId) {
    const id = requireRowId(mediaId, 'media id');
    // The row and its annotations go together or not at all.
    await vault().transaction(async (tx) => {
      await tx.execute('DELETE FROM media WHERE id = ?', [id]);
      await tx.execute('DELETE FROM document_annotations WHERE media_id = ?', [id]);
      await tx.execute('DELETE FROM image_annotations WHERE media_id = ?', [id]);
    });
  },

  async getMediaForCustomSection(sectionId, context = null) {
    const values: unknown[] = [sectionId];
    let where = 'custom_section_id = ?';
    if (context) {
      where += ' AND context = ?';
      values.push(context);
    }
    return vault().active.select<MediaItem>(`SELECT * FROM media WHERE ${where} ORDER BY created_at DESC, id DESC`, values);
  },

  async getMediaCountsByContext(context) {
    return vault().active.select<ContextCount>(
      'SELECT procedure_id, COUNT(*) AS count FROM media WHERE context = ? AND procedure_id IS NOT NULL GROUP BY procedure_id',
      [context],
    );
  },

  async getCustomSectionMediaCounts() {
    return vault().active.select<SectionCount>(
      'SELECT custom_section_id, COUNT(*) AS count FROM media WHERE custom_section_id IS NOT NULL GROUP BY custom_section_id',
    );
  },

  async getAllMedia() {
    return vault().active.select<MediaItem>(
      `SELECT m.*, p.name AS procedure_name FROM media m LEFT JOIN procedures p ON p.id = m.procedure_id
        ORDER BY m.created_at DESC, m.id DESC`,
    );
  },

  async getPendingMedia() {
    return vault().active.select<MediaItem>(
      `SELECT * FROM media WHERE file_path IS NOT NULL AND file_path != ''
          AND (storage_path IS NULL OR storage_path = '')`,
    );
  },

  async getAllMediaForSearch() {
    return vault().active.select<MediaSearchRow>(
      'SELECT id, procedure_id, custom_section_id, surgeon_id, file_name, caption, media_type, context FROM media ORDER BY rowid',
    );
  },

  async getImageAnnotation(mediaId) {
    // Overlays belong to media rows; a note attachment has none.
    const id = rowIdOrNull(mediaKey(mediaId));
    if (id === null) return null;
    const rows = await vault().active.select<{ layer_data: unknown }>('SELECT layer_data FROM image_annotations WHERE media_id = ?', [id]);
    if (rows.length === 0) return null;
    // A damaged overlay reads as none, so the planning editor opens empty.
    return overlayOrNull(id, rows[0].layer_data);
  },

  async saveImageAnnotation(mediaId, layer) {
    const id = rowIdOrNull(mediaKey(mediaId));
    if (id === null) throw new Error('A planning overlay belongs to a media row; a note attachment cannot hold one.');
    if (layer !== null && layer !== undefined && (typeof layer !== 'object' || Array.isArray(layer))) {
      throw new Error('A planning overlay must be an object.');
    }
    await vault().active.execute(
      `INSERT INTO image_annotations (media_id, layer_data, updated_at) VALUES (?, ?, datetime('now'))
       ON CONFLICT(media_id) DO UPDATE SET layer_data = excluded.layer_data, updated_at = excluded.updated_at`,
      [id, JSON.stringify(layer ?? {})],
    );
  },

  async deleteImageAnnotation(mediaId) {
    const id = rowIdOrNull(mediaKey(mediaId));
    if (id === null) return;
    await vault().active.execute('DELETE FROM image_annotations WHERE media_id = ?', [id]);
  },

  async getAnnotatedImageIds(procId) {
    const rows = await vault().active.select<{ id: number }>(
      'SELECT m.id FROM media m JOIN image_annotations ia ON ia.media_id = m.id WHERE m.procedure_id = ? ORDER BY m.id',
      [procId],
    );
    return rows.map((r) => r.id);
  },

  async getPlanImageIds(procId) {
    const rows = await vault().active.select<{ media_id: number; layer_data: unknown }>(
      `SELECT ia.media_id, ia.layer_data FROM media m JOIN image_annotations ia ON ia.media_id = m.id
        WHERE m.procedure_id = ? ORDER BY m.id`,
      [procId],
    );
    const ids: number[] = [];
    for (const row of rows) {
      const id = planMediaIdOf(overlayOrNull(row.media_id, row.layer_data));
      if (id !== null) ids.push(id);
    }
    return ids;
  },

  async getAllImageAnnotations() {
    return vault().active.select<ImageAnnotationRow>('SELECT media_id, layer_data FROM image_annotations');
  },

  async getAnnotationsForMedia(mediaId) {
    return vault().active.select<DocumentAnnotation>('SELECT * FROM document_annotations WHERE media_id = ? ORDER BY created_at ASC, id ASC', [
      mediaKey(mediaId),
    ]);
  },

  async getAnnotationById(annotationId) {
    const rows = await vault().active.select<DocumentAnnotation>('SELECT * FROM document_annotations WHERE id = ?', [
      requireRowId(annotationId, 'annotation id'),
    ]);
    return rows[0] ?? null;
  },

  async addAnnotation({ mediaId, type, page = null, anchor, color = '#fde047', text = '' }) {
    const res = await vault().active.execute(
      `INSERT INTO document_annotations (media_id, type, page, anchor, color, text, created_at)
       VALUES (?, ?, ?, ?, ?, ?, datetime('now'))`,
      [mediaKey(mediaId), requireText(type, 'annotation type'), page ?? null, JSON.stringify(anchor ?? {}), color ?? '#fde047', text ?? ''],
    );
    return res.lastInsertId;
  },

  async updateAnnotation(annotationId, fields) {
    const id = requireRowId(annotationId, 'annotation id');
    const input: Record<string, unknown> = { ...(fields ?? {}) };
    if (input.anchor !== undefined) input.anchor = JSON.stringify(input.anchor);
    const { columns, values } = pickAssignments(input, ANNOTATION_UPDATABLE);
    if (columns.length === 0) return;
    await vault().active.execute(`UPDATE document_annotations SET ${columns.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [...values, id]);
  },

  async deleteAnnotation(annotationId) {
    await vault().active.execute('DELETE FROM document_annotations WHERE id = ?', [requireRowId(annotationId, 'annotation id')]);
  },

  async getAllDocumentAnnotations() {
    return vault().active.select<DocumentAnnotation>('SELECT * FROM document_annotations');
  },
};
