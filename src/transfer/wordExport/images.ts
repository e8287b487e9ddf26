/**
 * The pictures of a Word export: the procedure's images for one surgeon
 * (and the shared ones), each shown as its saved pre-op plan when it has one,
 * embedded as data links so the file needs nothing beside it.
 */
import { getImageAnnotation, getMediaForProcedure, type MediaItem } from '../../db';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { bytesToBase64 } from '../../lib/fileTransfer';
import { getSignedUrl, guessContentType } from '../../lib/storage';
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

async function fetchAsDataUrl(url: string, fileName: string | null | undefined): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const blob = await res.blob();
  const type = blob.type && blob.type !== 'application/octet-stream' ? blob.type : guessContentType(fileName);
  return `data:${type};base64,${bytesToBase64(await blob.arrayBuffer())}`;
}

async function readAsDataLink(row: Pick<MediaItem, 'file_path' | 'storage_path' | 'file_name'>): Promise<string | null> {
  const path = row.file_path;
  if (isDirectUrl(path)) return fetchAsDataUrl(path, row.file_name);
  if (path && hasNativeBridge()) {
    const blobUrl = await readLocalFileAsBlobUrl(path);
    if (blobUrl) {
      try {
        return await fetchAsDataUrl(blobUrl, row.file_name);
      } finally {
        URL.revokeObjectURL(blobUrl);
      }
    }
  }
  if (row.storage_path) {
    const signed = await getSignedUrl(row.storage_path);
    if (signed) return fetchAsDataUrl(signed, row.file_name);
  }
  return null;
}

/** The row's picture as a "data:" link: its local file when readable, else its stored object; null when neither can be read. */
export async function mediaToDataLink(row: Pick<MediaItem, 'file_path' | 'storage_path' | 'file_name'>): Promise<string | null> {
  let failure = 'no readable copy';
  try {
    const link = await readAsDataLink(row);
    if (link) return link;
  } catch (e) {
    failure = messageOf(e);
  }
  console.warn('[Selvane] Export: could not read image', row.file_name, failure);
  return null;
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
