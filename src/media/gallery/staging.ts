// Taking files into a gallery: picking from disk, staging picked or pasted
// bytes under the app's local data folder, and starting the upload.
//
// Names come from outside (a picked path, a pasted blob, a row's free-text
// `file_name`), so each is reduced to one safe segment and joined with
// `pathInsideFolder`: no name can steer a write outside its folder.
import { isDesktopShell } from '../../lib/platform';
import { pathInsideFolder, safeLocalFileName, safePathSegment } from '../../lib/safeName';
import type { MediaMetaWriter } from '../../lib/media';
import { invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';
import { getLocalFileSize, rejectIfTooLarge } from '../../platform/files';
import type { GalleryAccept } from './items';
import { uploadWithNotice, type UploadWithNoticeOptions, type UploadWithNoticeResult } from './upload';

export interface StagedGalleryFile {
  /** The staged copy's absolute path (in the shell) or an object URL of the file (in a browser). */
  filePath: string;
  fileName: string;
  bytes: Uint8Array;
}

export const GALLERY_ROOT = 'procedure_media';

export const IMAGE_FILTER = { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] };
export const DOCUMENT_FILTER = { name: 'Files', extensions: ['pdf', 'doc', 'docx', 'png', 'jpg', 'jpeg', 'webp'] };
export const BROWSER_ACCEPT: Record<GalleryAccept, string> = {
  image: 'image/*',
  document: '.pdf,.doc,.docx,.png,.jpg,.jpeg,.webp',
};

/** "procedure_media/<procedure id or unsorted>/<context>", each part one safe segment. */
export function galleryFolder(procId: string | null | undefined, context: string): string {
  return `${GALLERY_ROOT}/${safePathSegment(procId ?? '', 'unsorted')}/${safePathSegment(context, 'procedure')}`;
}

/** The last segment of a picked path after its last "/" or "\" ("file" when empty). */
export function pickedFileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || 'file';
}

/** "<ms>_<name>" with the name reduced to one safe segment. */
export const stagedFileName = (fileName: string, now: number = Date.now()): string => `${now}_${safeLocalFileName(fileName)}`;

/** Creates the gallery folder in the app's local data folder and answers the absolute target of a staged name. */
async function stagingTarget(procId: string | null | undefined, context: string, stagedName: string): Promise<string> {
  const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
  const folder = await invoke('plugin:path|join', { paths: [root, ...galleryFolder(procId, context).split('/')] });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  return pathInsideFolder(folder, stagedName);
}

/** The browser's file chooser through a hidden input; null when nothing was chosen. */
function chooseBrowserFile(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.style.display = 'none';
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => done(null), { once: true });
    document.body.append(input);
    input.click();
  });
}

export async function pickGalleryFile(
  accept: GalleryAccept,
  context: string,
  procId: string | null,
  { desktopShell = isDesktopShell }: { desktopShell?: boolean } = {},
): Promise<StagedGalleryFile | null> {
  if (!desktopShell) {
    const file = await chooseBrowserFile(BROWSER_ACCEPT[accept]);
    if (!file) return null;
    if (await rejectIfTooLarge(file.size, file.name)) return null;
    return { filePath: URL.createObjectURL(file), fileName: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  }
  const filter = accept === 'image' ? IMAGE_FILTER : DOCUMENT_FILTER;
  const answer = await invoke('plugin:dialog|open', { options: { multiple: false, filters: [filter] } });
  const picked = Array.isArray(answer) ? answer[0] : answer;
  if (!picked) return null;
  const name = pickedFileName(picked);
  if (await rejectIfTooLarge(await getLocalFileSize(picked), name)) return null;
  const fileName = stagedFileName(name);
  const target = await stagingTarget(procId, context, fileName);
  await invoke('plugin:fs|copy_file', { fromPath: picked, toPath: target });
  // The bytes as they landed, so the upload sends exactly the staged copy.
  const bytes = new Uint8Array(await invoke('plugin:fs|read_file', { path: target }));
  return { filePath: target, fileName, bytes };
}

export async function stageGalleryBlob(
  blob: Blob,
  fileName: string,
  context: string,
  procId: string | null,
  { desktopShell = isDesktopShell }: { desktopShell?: boolean } = {},
): Promise<StagedGalleryFile> {
  if (!desktopShell) return { filePath: URL.createObjectURL(blob), fileName, bytes: new Uint8Array(await blob.arrayBuffer()) };
  const staged = stagedFileName(fileName);
  // The folder is made while the bytes are read.
  const [buffer, target] = await Promise.all([blob.arrayBuffer(), stagingTarget(procId, context, staged)]);
  const bytes = new Uint8Array(buffer);
  await invoke('plugin:fs|write_file', { path: target, data: bytes });
  return { filePath: target, fileName: staged, bytes };
}

/**
 * Uploads a new row when an account is signed in. Signed out nothing is sent
 * and nothing is said: the row stays pending for the later retry.
 */
export async function uploadGalleryItem(
  mediaId: number,
  staged: StagedGalleryFile,
  procId: string | null,
  context: string,
  updateMediaMeta: MediaMetaWriter,
  { userId, desktopShell = isDesktopShell, notify }: { userId: string | null | undefined } & UploadWithNoticeOptions,
): Promise<UploadWithNoticeResult | null> {
  if (!userId) return null;
  return uploadWithNotice(
    mediaId,
    {
      bytes: staged.bytes,
      filePath: desktopShell ? staged.filePath : null,
      fileName: staged.fileName,
      procId,
      context,
      userId,
      updateMediaMeta,
    },
    { desktopShell, ...(notify ? { notify } : {}) },
  );
}
