/**
 * Technique guides: media rows of context "technique_guide" of the open
 * procedure, picked from disk (staged into the media folder in the shell)
 * and downloaded from their preview.
 */
import type { MediaItem } from '../../db/types';
import { getSignedUrl } from '../../lib/storage';
import { readLocalFileAsBlobUrl } from '../../lib/media';
import { hasNativeBridge } from '../../platform/bridge';
import { pickFile, rejectIfTooLarge, removeStagedFile, saveFileCopy, showErrorMessage } from '../../platform/files';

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

export const GUIDE_REFUSED_TITLE = 'File not accepted';

// How each document kind's content begins; a file whose name promises one of them must start so.
const SIGNATURES: Record<string, { kind: string; head: readonly number[] }> = {
  pdf: { kind: 'PDF document', head: [0x25, 0x50, 0x44, 0x46, 0x2d] }, // "%PDF-"
  docx: { kind: 'Word document (.docx)', head: [0x50, 0x4b, 0x03, 0x04] }, // a zip archive
  doc: { kind: 'Word document (.doc)', head: [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1] }, // a compound file
};
export const GUIDE_HEAD_BYTES = 8;

/** Why a picked guide's content is not what its name says (a sentence), or null when it is or nothing is checked. */
export function guideContentError(fileName: string, head: Uint8Array): string | null {
  const dot = fileName.lastIndexOf('.');
  const signature = dot >= 0 ? SIGNATURES[fileName.slice(dot + 1).toLowerCase()] : undefined;
  if (!signature) return null;
  if (signature.head.every((b, i) => head[i] === b)) return null;
  return `"${fileName}" is not a ${signature.kind}: its content does not match its name. Choose the guide's own file.`;
}

export interface PickedGuide {
  filePath: string;
  fileName: string;
}

/** The native dialog inside the shell (the file copied into the media folder). */
export async function pickShellGuide(): Promise<PickedGuide | null> {
  const picked = await pickFile({ extensions: GUIDE_EXTENSIONS, filterName: 'Technique Guides', withBytes: true });
  if (!picked) return null;
  // Content that could not be read is let through, as a size that cannot be read is.
  const refusal = picked.bytes ? guideContentError(picked.fileName, picked.bytes.subarray(0, GUIDE_HEAD_BYTES)) : null;
  if (refusal) {
    await removeStagedFile(picked.localPath);
    await showErrorMessage(refusal, GUIDE_REFUSED_TITLE);
    return null;
  }
  return { filePath: picked.localPath, fileName: picked.fileName };
}

/** A file of the browser's chooser; null when it is too large or not what its name says (after the message). */
export async function browserGuide(file: File): Promise<PickedGuide | null> {
  if (await rejectIfTooLarge(file.size, file.name)) return null;
  const refusal = guideContentError(file.name, new Uint8Array(await file.slice(0, GUIDE_HEAD_BYTES).arrayBuffer()));
  if (refusal) {
    await showErrorMessage(refusal, GUIDE_REFUSED_TITLE);
    return null;
  }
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
