/** Browser-mode media rows, document annotations and planning overlays. */
import type { MediaRepo } from '../repo/contracts';
import { mediaTypeOf, planMediaIdOf } from '../repo/media';
import { mediaKey, rowIdOrNull } from '../repo/sql';
import type { DocumentAnnotation, MediaItem } from '../types';
import { copy, memoryVault, nextMemoryId } from './vault';

const MEDIA_FIELDS = ['caption', 'section', 'context', 'file_name', 'file_path', 'storage_path', 'media_type', 'sort_order', 'display_size'] as const;
const ANNOTATION_FIELDS = ['color', 'text', 'anchor'] as const;

function assign(target: object, fields: Record<string, unknown>, allowed: readonly string[]): void {
  for (const f of allowed) if (fields[f] !== undefined) (target as Record<string, unknown>)[f] = fields[f];
}

function countBy<K extends string>(items: MediaItem[], key: (m: MediaItem) => string | null, name: K): Array<Record<K, string> & { count: number }> {
  const counts = new Map<string, number>();
  for (const m of items) {
    const k = key(m);
    if (k) counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  return [...counts].map(([k, count]) => ({ [name]: k, count }) as Record<K, string> & { count: number });
}

function procedureOverlays(procId: string): Array<[number, unknown]> {
  const v = memoryVault();
  const out: Array<[number, unknown]> = [];
  for (const m of v.media) {
    if (m.procedure_id !== procId) continue;
    const overlay = v.imageAnnotations.get(m.id);
    if (overlay !== undefined) out.push([m.id, overlay]);
  }
  return out;
}

export const memoryMedia: MediaRepo = {
  async getMediaForProcedure(procId, context = null, surgeonId = null) {
    return copy(
      memoryVault().media.filter(
        (m) =>
          m.procedure_id === procId &&
          (!surgeonId || m.surgeon_id === surgeonId || m.surgeon_id === null) &&
          (!context || m.context === context),
      ),
    );
  },
  async getMediaById(mediaId) {
    const id = rowIdOrNull(mediaId);
    const m = id === null ? undefined : memoryVault().media.find((r) => r.id === id);
    return m ? copy(m) : null;
  },
  async addMedia({ procedureId, customSectionId, surgeonId, filePath, fileName, context = 'procedure', storagePath = null }) {
    if (typeof fileName !== 'string' || fileName === '') throw new Error('The file name is missing.');
    const item: MediaItem = {
      id: nextMemoryId(),
      procedure_id: procedureId || null,
      custom_section_id: customSectionId || null,
      surgeon_id: surgeonId || null,
      file_path: filePath,
      storage_path: storagePath ?? null,
      file_name: fileName,
      context: context || 'procedure',
      media_type: mediaTypeOf(fileName),
      sort_order: 0,
      display_size: 'medium',
      created_at: new Date().toISOString(),
    };
    memoryVault().media.push(item);
    return item.id;
  },
  async updateMediaMeta(mediaId, fields) {
    const m = memoryVault().media.find((r) => r.id === Number(mediaId));
    if (m && fields) assign(m, fields as Record<string, unknown>, MEDIA_FIELDS);
  },
  async batchUpdateMediaSortOrder(items) {
    const rows = memoryVault().media;
    for (const { id, sortOrder } of items) {
      const m = rows.find((r) => r.id === Number(id));
      if (m) m.sort_order = sortOrder;
    }
  },
  async deleteMedia(mediaId) {
    const v = memoryVault();
    const id = Number(mediaId);
    v.media = v.media.filter((m) => m.id !== id);
    v.documentAnnotations = v.documentAnnotations.filter((a) => a.media_id !== id);
    v.imageAnnotations.delete(id);
  },
  async getMediaForCustomSection(sectionId, context = null) {
    return copy(memoryVault().media.filter((m) => m.custom_section_id === sectionId && (!context || m.context === context)));
  },
  async getMediaCountsByContext(context) {
    return countBy(
      memoryVault().media.filter((m) => m.context === context),
      (m) => m.procedure_id,
      'procedure_id',
    );
  },
  async getCustomSectionMediaCounts() {
    return countBy(memoryVault().media, (m) => m.custom_section_id, 'custom_section_id');
  },
  async getAllMedia() {
    const v = memoryVault();
    return v.media.map((m) => ({ ...copy(m), procedure_name: v.procedures.find((p) => p.id === m.procedure_id)?.name ?? null }));
  },
  async getPendingMedia() {
    return [];
  },
  async getAllMediaForSearch() {
    return memoryVault().media.map(({ id, procedure_id, custom_section_id, surgeon_id, file_name, caption, media_type, context }) => ({
      id,
      procedure_id,
      custom_section_id,
      surgeon_id: surgeon_id ?? null,
      file_name,
      caption: caption ?? null,
      media_type,
      context,
    }));
  },
  async getImageAnnotation(mediaId) {
    const id = rowIdOrNull(mediaKey(mediaId));
    const overlay = id === null ? undefined : memoryVault().imageAnnotations.get(id);
    return overlay === undefined ? null : copy(overlay);
  },
  async saveImageAnnotation(mediaId, layer) {
    const id = rowIdOrNull(mediaKey(mediaId));
    if (id === null) throw new Error('A planning overlay belongs to a media row; a note attachment cannot hold one.');
    memoryVault().imageAnnotations.set(id, copy(layer ?? {}));
  },
  async deleteImageAnnotation(mediaId) {
    const id = rowIdOrNull(mediaKey(mediaId));
    if (id !== null) memoryVault().imageAnnotations.delete(id);
  },
  async getAnnotatedImageIds(procId) {
    return procedureOverlays(procId).map(([id]) => id);
  },
  async getPlanImageIds(procId) {
    const ids: number[] = [];
    for (const [, overlay] of procedureOverlays(procId)) {
      const id = planMediaIdOf(overlay as never);
      if (id !== null) ids.push(id);
    }
    return ids;
  },
  async getAllImageAnnotations() {
    return [];
  },
  async getAnnotationsForMedia(mediaId) {
    const key = mediaKey(mediaId);
    return copy(memoryVault().documentAnnotations.filter((a) => a.media_id === key));
  },
  async getAnnotationById(annotationId) {
    const a = memoryVault().documentAnnotations.find((r) => r.id === Number(annotationId));
    return a ? copy(a) : null;
  },
  async addAnnotation({ mediaId, type, page = null, anchor, color = '#fde047', text = '' }) {
    const item: DocumentAnnotation = {
      id: nextMemoryId(),
      media_id: mediaKey(mediaId),
      type,
      page: page ?? null,
      anchor: JSON.stringify(anchor ?? {}),
      color: color ?? '#fde047',
      text: text ?? '',
      created_at: new Date().toISOString(),
    };
    memoryVault().documentAnnotations.push(item);
    return item.id;
  },
  async updateAnnotation(annotationId, fields) {
    const a = memoryVault().documentAnnotations.find((r) => r.id === Number(annotationId));
    if (!a || !fields) return;
    const input: Record<string, unknown> = { ...fields };
    if (input.anchor !== undefined) input.anchor = JSON.stringify(input.anchor);
    assign(a, input, ANNOTATION_FIELDS);
  },
  async deleteAnnotation(annotationId) {
    const v = memoryVault();
    v.documentAnnotations = v.documentAnnotations.filter((a) => a.id !== Number(annotationId));
  },
  async getAllDocumentAnnotations() {
    return [];
  },
};
