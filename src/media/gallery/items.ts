// What a gallery derives from its rows: which rows it shows and in which
// order, tile sizes, file kinds, names, and the sort orders a reorder or a new
// plan picture writes. Pure, so the tables of cases run without a page.
import type { MediaItem } from '../../db';

export type GalleryFileKind = 'image' | 'pdf' | 'word' | 'other';
export type GalleryAccept = 'image' | 'document';

export const MIN_TILE_WIDTH = 80;
export const MAX_TILE_WIDTH = 500;
const DEFAULT_TILE_WIDTH = 120;

const NAMED_SIZES: Record<string, number> = { sm: 80, small: 80, md: 120, medium: 120, lg: 180, large: 180, xl: 260 };

export const clampTileWidth = (w: number): number => Math.min(MAX_TILE_WIDTH, Math.max(MIN_TILE_WIDTH, w));

/** The tile width a row's `display_size` asks for. */
export function galleryThumbWidth(displaySize: string | null | undefined): number {
  const text = (displaySize ?? '').trim();
  if (Object.hasOwn(NAMED_SIZES, text)) return NAMED_SIZES[text];
  if (!/^[+-]?\d+/.test(text)) return DEFAULT_TILE_WIDTH;
  return clampTileWidth(Number.parseInt(text, 10));
}

const IMAGE_EXTENSIONS = new Set(['jpg', 'jpeg', 'png', 'gif', 'webp']);

export function galleryFileKind(row: Pick<MediaItem, 'file_name' | 'media_type'>): GalleryFileKind {
  const name = (row.file_name ?? '').toLowerCase();
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1) : '';
  if (IMAGE_EXTENSIONS.has(ext)) return 'image';
  if (ext === 'pdf') return 'pdf';
  if (ext === 'doc' || ext === 'docx') return 'word';
  if (row.media_type === 'image') return 'image';
  if (row.media_type === 'pdf') return 'pdf';
  return 'other';
}

/** The name without the "<ms>_" that file intake puts in front. */
export const galleryDisplayName = (fileName: string | null | undefined): string => (fileName ?? '').replace(/^\d+_/, '');

/**
 * Whether a tile opens the preview: a picture needs its display URL; a
 * document needs a copy to read, the local file or the stored object in the
 * cloud (a synced or uploaded row may keep only the latter).
 */
export function canPreview(row: Pick<MediaItem, 'file_name' | 'media_type' | 'file_path' | 'storage_path'>, displayUrl: string | null | undefined): boolean {
  if (galleryFileKind(row) === 'image') return !!displayUrl;
  return !!row.file_path || !!row.storage_path;
}

export const KIND_ICONS: Record<GalleryFileKind, string> = { image: '🖼️', pdf: '📄', word: '📝', other: '📎' };

/** The gallery's rows: its context in the open procedure, by `sort_order` (missing counts as 0; ties keep list order). */
export function galleryRows(media: readonly MediaItem[], context: string, procId: string | null): MediaItem[] {
  return media
    .filter((m) => m.context === context && m.procedure_id === procId)
    .map((m, i) => ({ m, i }))
    .sort((a, b) => (a.m.sort_order ?? 0) - (b.m.sort_order ?? 0) || a.i - b.i)
    .map(({ m }) => m);
}

/** The row ids after moving the row at `from` to `to`; null when nothing moves. */
export function reorderedIds(rows: readonly { id: number }[], from: number, to: number): number[] | null {
  if (from === to || from < 0 || to < 0 || from >= rows.length || to >= rows.length) return null;
  const ids = rows.map((r) => r.id);
  const [moved] = ids.splice(from, 1);
  ids.splice(to, 0, moved);
  return ids;
}

/**
 * A layer's plan id names its plan picture only when that row is in the
 * source row's context and carries the plan ending. The id is a local row id
 * and travels unchanged to other devices, where it may name any row; such an
 * id is treated as absent so an unrelated picture is never overwritten.
 */
export function planRowFor(media: readonly MediaItem[], source: MediaItem, planMediaId: number | null | undefined): MediaItem | null {
  if (planMediaId == null || planMediaId === source.id) return null;
  const row = media.find((m) => m.id === planMediaId);
  if (!row) return null;
  if (row.context !== source.context || row.procedure_id !== source.procedure_id) return null;
  return row.file_name.endsWith('_plan.png') ? row : null;
}

/**
 * The `sort_order` writes that put the plan row right after its source (at
 * the end when the source is gone), for rows whose stored value differs
 * (missing counts as -1).
 */
export function planPlacementWrites(rows: readonly MediaItem[], planId: number, sourceId: number): { id: number; sort_order: number }[] {
  const ordered = rows
    .map((m, i) => ({ m, i }))
    .sort((a, b) =>
      (a.m.sort_order ?? 0) - (b.m.sort_order ?? 0) || a.m.created_at.localeCompare(b.m.created_at) || a.i - b.i)
    .map(({ m }) => m);
  const plan = ordered.find((m) => m.id === planId);
  const rest = ordered.filter((m) => m.id !== planId);
  if (plan) {
    const at = rest.findIndex((m) => m.id === sourceId);
    rest.splice(at < 0 ? rest.length : at + 1, 0, plan);
  }
  return rest.flatMap((m, position) => ((m.sort_order ?? -1) === position ? [] : [{ id: m.id, sort_order: position }]));
}
