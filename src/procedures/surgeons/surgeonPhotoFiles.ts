/**
 * Where a surgeon's new photo is kept before it is handed to the store: a
 * file in the app's "surgeon_pictures" folder inside the desktop shell, an
 * object URL of the page in a browser.
 */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';
import { getLocalFileSize, rejectIfTooLarge, showErrorMessage } from '../../platform/files';
import { readLocalBytes } from '../../lib/fileTransfer';
import { isDirectUrl } from '../../lib/media';
import { baseName, pathInsideFolder, safeLocalFileName, safePathSegment } from '../../lib/safeName';

export const SURGEON_PICTURES_FOLDER = 'surgeon_pictures';
export const SURGEON_PHOTO_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp'];

async function picturesFolder(): Promise<string> {
  const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
  const folder = await invoke('plugin:path|join', { paths: [root, SURGEON_PICTURES_FOLDER] });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  return folder;
}

/** A pasted or dropped picture: its bytes as given, under "<ms>_surgeon_photo.png" (an object URL outside the shell). */
export async function storeSurgeonPhotoBlob(picture: Blob): Promise<string> {
  if (!hasNativeBridge()) return URL.createObjectURL(picture);
  const target = pathInsideFolder(await picturesFolder(), `${Date.now()}_surgeon_photo.png`);
  await invoke('plugin:fs|write_file', { path: target, data: new Uint8Array(await picture.arrayBuffer()) });
  return target;
}

/** Lets the user choose a picture file in a browser; null when none was chosen. */
function chooseInBrowser(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

/** The native open dialog for one picture; null when cancelled. */
async function chooseInShell(): Promise<string | null> {
  const answer = await invoke('plugin:dialog|open', {
    options: { multiple: false, filters: [{ name: 'Images', extensions: SURGEON_PHOTO_EXTENSIONS }] },
  });
  const source = Array.isArray(answer) ? answer[0] : answer;
  return source || null;
}

/**
 * The extension a surgeon photo's copy gets: the text after the last "." of
 * the file's own name (a dot in a folder name does not count), lower case,
 * "jpg" when there is none; null for anything but a picture type we show.
 */
export function surgeonPhotoExtension(sourcePath: string): string | null {
  const name = baseName(sourcePath);
  const dot = name.lastIndexOf('.');
  const ext = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
  if (!ext) return 'jpg';
  return SURGEON_PHOTO_EXTENSIONS.includes(ext) ? ext : null;
}

export const unsupportedPhotoMessage = (fileName: string) =>
  `"${fileName}" cannot be used as a surgeon photo. Choose a PNG, JPG, JPEG or WEBP picture.`;

/**
 * Where the sidebar's photo copy of a surgeon goes: "<id>_<ms>.<ext>" inside
 * the pictures folder. Surgeon ids come from other devices, members and
 * template files, so the id is cut to one safe segment before it names a file.
 */
export function surgeonPhotoCopyPath(folder: string, surgeonId: string, extension: string, now = Date.now()): string {
  return pathInsideFolder(folder, `${safePathSegment(surgeonId, 'surgeon')}_${now}.${extension}`);
}

export interface PickedSurgeonPhoto {
  photoPath: string;
  bytes: Uint8Array | Blob;
  fileName: string;
}

/**
 * The sidebar's photo choice for a surgeon: in the shell a copy in the
 * pictures folder with its bytes read back, in a browser an object URL of
 * the file. Null for a cancelled choice, a file over the upload limit or one
 * that is not a picture (each refusal told to the user).
 */
export async function pickSurgeonPhoto(surgeonId: string): Promise<PickedSurgeonPhoto | null> {
  if (!hasNativeBridge()) {
    const file = await chooseInBrowser();
    if (!file) return null;
    if (await rejectIfTooLarge(file.size, file.name)) return null;
    return { photoPath: URL.createObjectURL(file), bytes: file, fileName: file.name };
  }
  const source = await chooseInShell();
  if (!source) return null;
  const fileName = baseName(source);
  if (await rejectIfTooLarge(await getLocalFileSize(source), fileName)) return null;
  const extension = surgeonPhotoExtension(source);
  if (!extension) {
    await showErrorMessage(unsupportedPhotoMessage(fileName), 'Photo not supported');
    return null;
  }
  const target = surgeonPhotoCopyPath(await picturesFolder(), surgeonId, extension);
  await invoke('plugin:fs|copy_file', { fromPath: source, toPath: target });
  const bytes = await readLocalBytes(target);
  if (!bytes) return null;
  return { photoPath: target, bytes, fileName: baseName(target) };
}

/** The bytes and a name of a photo the editor answered (a copied file, or an object URL outside the shell). */
export async function surgeonPhotoFile(path: string): Promise<{ bytes: Uint8Array | Blob; fileName: string } | null> {
  try {
    if (isDirectUrl(path)) {
      const blob = await (await fetch(path)).blob();
      const ext = blob.type === 'image/jpeg' ? 'jpg' : blob.type === 'image/webp' ? 'webp' : 'png';
      return { bytes: blob, fileName: `surgeon_photo.${ext}` };
    }
    const bytes = await readLocalBytes(path);
    return bytes ? { bytes, fileName: baseName(path) } : null;
  } catch {
    return null;
  }
}

/**
 * Lets the user browse for a photo. Inside the shell the chosen file is copied
 * into the pictures folder and the copy's path answered; in a browser an
 * object URL of it. Null for a cancelled choice or a file over the upload limit
 * (after the "File too large" message).
 */
export async function browseSurgeonPhoto(): Promise<string | null> {
  if (!hasNativeBridge()) {
    const file = await chooseInBrowser();
    if (!file) return null;
    if (await rejectIfTooLarge(file.size, file.name)) return null;
    return URL.createObjectURL(file);
  }
  const source = await chooseInShell();
  if (!source) return null;
  const fileName = baseName(source);
  if (await rejectIfTooLarge(await getLocalFileSize(source), fileName)) return null;
  // The name comes from outside; only a cleaned last segment may name the copy.
  const target = pathInsideFolder(await picturesFolder(), `${Date.now()}_${safeLocalFileName(fileName)}`);
  await invoke('plugin:fs|copy_file', { fromPath: source, toPath: target });
  return target;
}
