/**
 * Technique guides: media rows of context "technique_guide" of the open
 * procedure, picked from disk (staged into the media folder in the shell)
 * and downloaded from their preview.
 */
import type { MediaItem } from '../../db/types';
import { getSignedUrl } from '../../lib/storage';
import { readLocalFileAsBlobUrl } from '../../lib/media';
import { hasNativeBridge } from '../../platform/bridge';
import { pickFile, rejectIfTooLarge, saveFileCopy } from '../../platform/files';

export const GUIDE_CONTEXT = 'technique_guide';
export const GUIDE_EXTENSIONS = ['pdf', 'doc', 'docx', 'png', 'jpg', 'jpeg', 'webp'];
export const GUIDE_ACCEPT = '.pdf,.doc,.docx,.png,.jpg,.jpeg,.webp';

export type GuideKind = 'image' | 'pdf' | 'word' | 'other';

/** The preview kind by the name's last extension. */
export function guideKind(fileName: string | null | undefined): GuideKind {
  const name = fileName ?? '';
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (['jpg', 'jpeg', 'png', 'gif', 'webp'].includes(ext)) return 'image';
  if (ext === 'pdf') return 'pdf';
  if (ext === 'doc' || ext === 'docx') return 'word';
  return 'other';
}

/** The name shown for a stored file: without the "<digits>_" that intake puts in front. */
export function guideDisplayName(fileName: string | null | undefined): string {
  return (fileName ?? '').replace(/^\d+_/, '');
}

/** Only a PDF or Word guide with a local copy opens from its name. */
export function guideNameOpensPreview(row: Pick<MediaItem, 'file_name' | 'file_path'>): boolean {
  const kind = guideKind(row.file_name);
  return (kind === 'pdf' || kind === 'word') && !!row.file_path;
}

export function guidesOf(media: readonly MediaItem[], procId: string | null): MediaItem[] {
  return procId ? media.filter((m) => m.context === GUIDE_CONTEXT && m.procedure_id === procId) : [];
}

export interface PickedGuide {
  filePath: string;
  fileName: string;
}

/** The native dialog inside the shell (the file copied into the media folder). */
export async function pickShellGuide(): Promise<PickedGuide | null> {
  const picked = await pickFile({ extensions: GUIDE_EXTENSIONS, filterName: 'Technique Guides' });
  return picked ? { filePath: picked.localPath, fileName: picked.fileName } : null;
}

/** A file of the browser's chooser; null when it is too large (after the message). */
export async function browserGuide(file: File): Promise<PickedGuide | null> {
  if (await rejectIfTooLarge(file.size, file.name)) return null;
  return { filePath: URL.createObjectURL(file), fileName: file.name };
}

/** Where a picture guide shows from. */
export async function guidePictureSource(row: Pick<MediaItem, 'file_path' | 'storage_path'>): Promise<string | null> {
  if (!hasNativeBridge()) return row.file_path || null;
  const local = row.file_path ? await readLocalFileAsBlobUrl(row.file_path) : null;
  if (local) return local;
  const signed = row.storage_path ? await getSignedUrl(row.storage_path) : null;
  return signed ?? (row.file_path || null);
}

/** Saves a copy under the shown name; a failure is only logged. */
export async function downloadGuide(row: Pick<MediaItem, 'file_name' | 'file_path' | 'storage_path'>): Promise<void> {
  const suggestedName = guideDisplayName(row.file_name) || 'download';
  try {
    if (hasNativeBridge()) {
      // A guide that lives only in the cloud is fetched through its signed address.
      await saveFileCopy({ sourcePath: row.file_path, storagePath: row.storage_path, suggestedName });
      return;
    }
    const href = row.file_path || (row.storage_path ? await getSignedUrl(row.storage_path) : null);
    if (!href) throw new Error('the guide has no stored copy');
    const a = document.createElement('a');
    a.href = href;
    a.download = suggestedName;
    document.body.appendChild(a);
    a.click();
    a.remove();
  } catch (e) {
    console.error('Download failed:', e);
  }
}
