/**
 * Files inside transfer bundles: gallery and section media with their
 * annotations, note attachments and pictures placed in note pages. Reading
 * leaves out what cannot be read; restoring counts what could not be
 * uploaded instead of failing the copy.
 */
import {
  addAnnotation,
  addMedia,
  getAnnotationsForMedia,
  getCurrentUserId,
  getImageAnnotation,
  getMediaForCustomSection,
  getMediaForProcedure,
  saveImageAnnotation,
  updateMediaMeta,
  updateNotePage,
  type ImageAnnotation,
  type JsonValue,
  type MediaItem,
} from '../../db';
import { base64ToBytes, readMediaAsBase64, saveBase64ToAppData } from '../../lib/fileTransfer';
import { uploadMediaBytes } from '../../lib/media';
import { guessContentType, mediaStoragePath, uploadToStorage } from '../../lib/storage';
import { MEDIA_FOLDER } from '../../platform/files';
import { templateDocAnnotation, type TemplateDocAnnotation } from '../templates';
import { importedFileName, randomChars, TAG } from './guards';

export const PROCEDURE_MEDIA_FOLDER = 'procedure_media';
const NOTE_FOLDER = 'notes';

/** A document mark as a bundle carries it: the template form. */
export type BundleDocAnnotation = TemplateDocAnnotation;

export interface BundleMedia {
  file_name: string;
  context: string;
  media_type: string;
  sort_order: number;
  surgeon_id: string | null;
  data: string;
  image_annotation: ImageAnnotation | null;
  doc_annotations: BundleDocAnnotation[];
}

export interface BundleAttachment {
  fileName: string;
  uploadedAt: string;
  data: string;
}

export interface BundleInlineImage {
  export_key: string;
  file_name: string;
  data: string;
}

/** The note attachment as a page stores it. */
export interface StoredAttachment {
  id: string;
  filePath: string | null;
  fileName: string;
  uploadedAt: string;
  storagePath?: string;
}

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** The bundle form of media rows; videos are counted and left out, unreadable files left out. */
export async function collectBundleMedia(rows: readonly MediaItem[]): Promise<{ media: BundleMedia[]; videosSkipped: number }> {
  let videosSkipped = 0;
  const media: BundleMedia[] = [];
  for (const row of rows) {
    if (row.media_type === 'video') {
      videosSkipped++;
      continue;
    }
    const data = await readMediaAsBase64(row);
    if (!data) continue;
    const [layer, docs] = await Promise.all([
      getImageAnnotation(row.id).catch(() => null),
      getAnnotationsForMedia(row.id).catch(() => []),
    ]);
    media.push({
      file_name: row.file_name,
      context: row.context,
      media_type: row.media_type,
      sort_order: row.sort_order ?? 0,
      surgeon_id: row.surgeon_id ?? null,
      data,
      image_annotation: layer ?? null,
      doc_annotations: docs.map(templateDocAnnotation),
    });
  }
  return { media, videosSkipped };
}

interface UploadJob {
  mediaId: number;
  filePath: string | null;
  bytes: Uint8Array | null;
  fileName: string;
  context: string;
  parentId: string;
}

/** Three uploads at a time in queue order; the failures get one more try each, one after the other. */
async function runUploadJobs(jobs: readonly UploadJob[], userId: string): Promise<number> {
  const attempt = (job: UploadJob) =>
    uploadMediaBytes(job.mediaId, {
      bytes: job.bytes,
      filePath: job.filePath,
      fileName: job.fileName,
      procId: job.parentId,
      context: job.context,
      userId,
    }).catch(() => false);
  const retry: UploadJob[] = [];
  let next = 0;
  const worker = async () => {
    while (next < jobs.length) {
      const job = jobs[next++];
      if (!(await attempt(job))) retry.push(job);
    }
  };
  await Promise.all(Array.from({ length: Math.min(3, jobs.length) }, worker));
  let failed = 0;
  for (const job of retry) if (!(await attempt(job))) failed++;
  if (failed > 0) console.warn(TAG, `${failed} media upload(s) failed after retry`);
  return failed;
}

export type MediaTarget = { procedureId: string } | { customSectionId: string };

/**
 * Recreates the bundle's files under the target (a file of the same name and
 * context already there is not added twice) and uploads them when signed in;
 * answers the number of uploads still failing.
 */
export async function restoreBundleMedia(media: readonly BundleMedia[] | null | undefined, target: MediaTarget, parentId: string): Promise<number> {
  if (!media?.length) return 0;
  const present = 'customSectionId' in target ? await getMediaForCustomSection(target.customSectionId) : await getMediaForProcedure(target.procedureId);
  const keys = new Set(present.map((m) => `${m.file_name} ${m.context}`));
  const userId = getCurrentUserId();
  const jobs: UploadJob[] = [];
  for (const entry of media) {
    if (!entry?.data || !entry.file_name) continue;
    const context = entry.context || 'procedure';
    const key = `${entry.file_name} ${context}`;
    if (keys.has(key)) continue;
    const filePath = await saveBase64ToAppData(entry.data, PROCEDURE_MEDIA_FOLDER, importedFileName(entry.file_name));
    const bytes = filePath ? null : base64ToBytes(entry.data);
    if (!filePath && !bytes) continue;
    const mediaId = await addMedia({ ...target, surgeonId: null, filePath: filePath ?? '', fileName: entry.file_name, context });
    if (mediaId == null) continue;
    keys.add(key);
    if (entry.image_annotation) await saveImageAnnotation(mediaId, entry.image_annotation).catch(() => undefined);
    for (const a of entry.doc_annotations ?? []) {
      await addAnnotation({
        mediaId,
        type: a.type,
        page: a.page ?? null,
        anchor: a.anchor ?? {},
        color: a.color || '#fde047',
        text: a.text ?? '',
      }).catch(() => undefined);
    }
    if (userId) jobs.push({ mediaId, filePath, bytes, fileName: entry.file_name, context, parentId });
  }
  return userId ? runUploadJobs(jobs, userId) : 0;
}

/** Uploads a note file's bytes under the account's notes folder; the stored path or null. */
async function uploadNoteFile(userId: string, fileName: string, bytes: Uint8Array): Promise<string | null> {
  try {
    return await uploadToStorage(mediaStoragePath(userId, NOTE_FOLDER, NOTE_FOLDER, fileName), bytes, guessContentType(fileName));
  } catch (e) {
    console.warn(TAG, `upload of "${fileName}" failed:`, messageOf(e));
    return null;
  }
}

/** Adds the bundle's attachments whose file names the page does not have yet, and saves the list. */
export async function restoreNoteAttachments(
  pageId: string,
  attachments: readonly BundleAttachment[] | null | undefined,
  existing: readonly StoredAttachment[],
): Promise<{ failed: number }> {
  if (!attachments?.length) return { failed: 0 };
  const list: StoredAttachment[] = [...existing];
  const names = new Set(existing.map((a) => a.fileName));
  const userId = getCurrentUserId();
  let failed = 0;
  for (const att of attachments) {
    if (!att?.data || !att.fileName || names.has(att.fileName)) continue;
    const filePath = await saveBase64ToAppData(att.data, MEDIA_FOLDER, `${Date.now()}_${att.fileName}`);
    const bytes = base64ToBytes(att.data);
    if (!filePath && !bytes) {
      failed++;
      continue;
    }
    let storagePath: string | null = null;
    if (userId && bytes) {
      storagePath = await uploadNoteFile(userId, att.fileName, bytes);
      if (!storagePath) failed++;
    }
    names.add(att.fileName);
    list.push({
      id: `att_${Date.now()}_${randomChars(3)}`,
      filePath: filePath ?? null,
      fileName: att.fileName,
      uploadedAt: att.uploadedAt || new Date().toISOString(),
      ...(storagePath ? { storagePath } : {}),
    });
  }
  await updateNotePage(pageId, { attachments: list as unknown as JsonValue[] });
  return { failed };
}

type DocNode = { type?: string; attrs?: Record<string, unknown>; content?: DocNode[] };

/** Every `localImage` node of a note document, depth first in document order. */
export function localImageNodes(doc: unknown): DocNode[] {
  const out: DocNode[] = [];
  const walk = (node: unknown) => {
    if (!node || typeof node !== 'object') return;
    const n = node as DocNode;
    if (n.type === 'localImage') out.push(n);
    if (Array.isArray(n.content)) n.content.forEach(walk);
  };
  walk(doc);
  return out;
}

export function parseNoteDocument(content: unknown): unknown {
  if (typeof content !== 'string') return content ?? null;
  if (!content.trim()) return null;
  return JSON.parse(content) as unknown;
}

/** Recreates a page's pictures as media rows of this vault and points the document's picture nodes at them. */
export async function restoreInlineImages(page: {
  content?: string | null;
  inline_images?: readonly BundleInlineImage[] | null;
}): Promise<{ content: string; failed: number }> {
  const content = page.content ?? '';
  const images = page.inline_images ?? [];
  let doc: unknown;
  try {
    doc = parseNoteDocument(content);
  } catch {
    return { content, failed: images.length };
  }
  if (images.length === 0 && !localImageNodes(doc).some((n) => n.attrs?.mediaId !== null && n.attrs?.mediaId !== undefined)) {
    return { content, failed: 0 };
  }
  const userId = getCurrentUserId();
  const remembered = new Map<string, { id: number; path: string | null }>();
  let failed = 0;
  for (const img of images) {
    const filePath = img?.data ? await saveBase64ToAppData(img.data, PROCEDURE_MEDIA_FOLDER, importedFileName(img.file_name || 'image.png')) : null;
    const bytes = base64ToBytes(img?.data);
    if (!filePath && !bytes) {
      failed++;
      continue;
    }
    const mediaId = await addMedia({ procedureId: null, surgeonId: null, filePath: filePath ?? '', fileName: img.file_name, context: 'notes' });
    if (mediaId == null) {
      failed++;
      continue;
    }
    if (userId && bytes) {
      const stored = await uploadNoteFile(userId, img.file_name, bytes);
      if (stored) await updateMediaMeta(mediaId, { storage_path: stored });
      else failed++;
    }
    remembered.set(String(img.export_key), { id: mediaId, path: filePath });
  }
  for (const node of localImageNodes(doc)) {
    if (!node.attrs) continue;
    const hit = remembered.get(String(node.attrs.mediaId));
    if (!hit) {
      // A picture that did not come across keeps no id of the other vault (here it would name another row).
      if (node.attrs.mediaId !== null && node.attrs.mediaId !== undefined) node.attrs.mediaId = null;
      continue;
    }
    node.attrs.mediaId = hit.id;
    if (hit.path) node.attrs.src = hit.path;
  }
  return { content: JSON.stringify(doc), failed };
}
