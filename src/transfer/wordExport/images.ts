/**
 * The pictures of a Word export: the procedure's images for one surgeon
 * (and the shared ones), each shown as its saved pre-op plan when it has one,
 * embedded as data links so the file needs nothing beside it.
 */
import { getImageAnnotation, getMediaForProcedure, type MediaItem } from '../../db';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { hasNativeBridge } from '../../platform/bridge';
import type { ExportPicture } from './wordHtml';

const PICTURE_EXTENSIONS = new Set(['jpg', 'jpeg', 'png', 'gif', 'webp']);

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function isPicture(row: MediaItem): boolean {
  if (row.media_type === 'image') return true;
  const ext = /\.([^./\\]+)$/.exec(row.file_name ?? '')?.[1]?.toLowerCase();
  return ext !== undefined && PICTURE_EXTENSIONS.has(ext);
}

/** The file name without the "<ms>_" a staged copy begins with. */
export function pictureCaption(fileName: string | null | undefined): string {
  return (fileName ?? '').replace(/^[\d_]+/, '') || 'image';
}

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The picture could not be read.'));
    reader.readAsDataURL(blob);
  });
}

async function fetchAsDataUrl(url: string): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return blobToDataUrl(await res.blob());
}

/** The row's picture as a "data:" link: its local file when readable, else its stored object; null when neither can be read. */
export async function mediaToDataLink(row: Pick<MediaItem, 'file_path' | 'storage_path' | 'file_name'>): Promise<string | null> {
  try {
    const path = row.file_path;
    if (isDirectUrl(path)) return await fetchAsDataUrl(path);
    if (path && hasNativeBridge()) {
      const blobUrl = await readLocalFileAsBlobUrl(path);
      if (blobUrl) {
        try {
          return await fetchAsDataUrl(blobUrl);
        } finally {
          URL.revokeObjectURL(blobUrl);
        }
      }
    }
    if (row.storage_path) {
      const signed = await getSignedUrl(row.storage_path);
      if (signed) return await fetchAsDataUrl(signed);
    }
    return null;
  } catch (e) {
    console.warn('[Selvane] Export: could not read image', row.file_name, messageOf(e));
    return null;
  }
}

/** The export's pictures in gallery order; a plan picture stands in for the picture it annotates. */
export async function collectExportImages(procId: string, surgeonId: string | null | undefined): Promise<ExportPicture[]> {
  const rows = (await getMediaForProcedure(procId, null, surgeonId || null)).filter(isPicture);
  const byId = new Map(rows.map((r) => [r.id, r]));
  const planOf = new Map<number, number>();
  for (const row of rows) {
    try {
      const layer = await getImageAnnotation(row.id);
      const planId = Number(layer?.planMediaId);
      if (Number.isInteger(planId) && planId > 0) planOf.set(row.id, planId);
    } catch {
      // A layer that cannot be read leaves the picture as it is.
    }
  }
  const plans = new Set(planOf.values());
  const out: ExportPicture[] = [];
  for (const row of rows) {
    if (plans.has(row.id)) continue;
    const planId = planOf.get(row.id);
    const shown = (planId !== undefined ? byId.get(planId) : undefined) ?? row;
    const dataUrl = await mediaToDataLink(shown);
    if (!dataUrl) continue;
    out.push({ dataUrl, caption: pictureCaption(row.file_name), annotated: planId !== undefined });
  }
  return out;
}
