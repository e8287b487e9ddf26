/**
 * Where a surgeon's new photo is kept before it is handed to the store: a
 * file in the app's "surgeon_pictures" folder inside the desktop shell, an
 * object URL of the page in a browser.
 */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';
import { getLocalFileSize, rejectIfTooLarge } from '../../platform/files';
import { baseName, pathInsideFolder, safeLocalFileName } from '../../lib/safeName';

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
  const answer = await invoke('plugin:dialog|open', {
    options: { multiple: false, filters: [{ name: 'Images', extensions: SURGEON_PHOTO_EXTENSIONS }] },
  });
  const source = Array.isArray(answer) ? answer[0] : answer;
  if (!source) return null;
  const fileName = baseName(source.replace(/\\/g, '/'));
  if (await rejectIfTooLarge(await getLocalFileSize(source), fileName)) return null;
  // The name comes from outside; only a cleaned last segment may name the copy.
  const target = pathInsideFolder(await picturesFolder(), `${Date.now()}_${safeLocalFileName(fileName)}`);
  await invoke('plugin:fs|copy_file', { fromPath: source, toPath: target });
  return target;
}
