/**
 * The dialogs and file helpers every screen uses, so each behaves the same
 * inside the desktop shell (native boxes, native file dialogs, the app's
 * local data folder) and in a plain browser (the browser's confirm and alert).
 *
 * The file helpers have no browser counterpart: outside the shell they
 * reject with the bridge's error, and their failures reach the caller except
 * where a function below says otherwise. Picked files are copied ("staged")
 * into `selvane_media` in the local data folder before the app keeps them.
 */
import { repairMediaPath } from '../lib/fileTransfer';
import { baseName, suggestedSaveName } from '../lib/safeName';
import { checkUploadSize, getSignedUrl } from '../lib/storage';
import { hasNativeBridge, invoke } from './bridge';
import { BaseDirectory, DIALOG_CANCEL_LABEL, type DialogFilter } from './commands';

export { localFileDisplayUrl, mediaDisplayUrl } from '../lib/media';
export { checkUploadSize } from '../lib/storage';

const TAG = '[platform/files]';

export const MEDIA_FOLDER = 'selvane_media';
/** The app's own folders of local media: staged picks, and the gallery's files by procedure. */
export const LOCAL_MEDIA_FOLDERS = [MEDIA_FOLDER, 'procedure_media'];
export const FILE_TOO_LARGE_TITLE = 'File too large';

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

type BrowserBoxes = { confirm?: (message?: string) => boolean; alert?: (message?: string) => void };

function browserBoxes(): BrowserBoxes | undefined {
  return (globalThis as { window?: BrowserBoxes }).window;
}

// ---- message boxes

export interface ConfirmOptions {
  /** The label of the button that goes ahead, named for the action: "Delete", "Remove", "Log Out". */
  action: string;
  title?: string;
}

/**
 * The native warning box of a confirmation, its buttons named for the action
 * and "Cancel"; true only when the action's button was pressed. Rejects when
 * the box cannot be shown, so each caller keeps its own fallback.
 */
export async function nativeConfirm(message: string, { action, title = 'Confirm' }: ConfirmOptions): Promise<boolean> {
  const answer = await invoke('plugin:dialog|message', { message, title, kind: 'warning', buttons: { ok: action, cancel: DIALOG_CANCEL_LABEL } });
  return answer === action;
}

/**
 * Asks the user to confirm; true only when the action's button was pressed.
 * Falls back to the browser's confirm box, where only an explicit yes counts
 * (inside the shell that box always declines).
 */
export async function confirmDialog(message: string, options: ConfirmOptions): Promise<boolean> {
  if (hasNativeBridge()) {
    try {
      return await nativeConfirm(message, options);
    } catch (e) {
      console.warn(TAG, 'the native confirm box failed:', messageOf(e));
    }
  }
  try {
    return browserBoxes()?.confirm?.(message) === true;
  } catch {
    return false;
  }
}

/** Shows a blocking error box; resolves when it is dismissed. */
export async function showErrorMessage(message: string, title = 'Selvane'): Promise<void> {
  if (hasNativeBridge()) {
    try {
      await invoke('plugin:dialog|message', { message, title, kind: 'error' });
      return;
    } catch (e) {
      console.warn(TAG, 'the native error box failed:', messageOf(e));
    }
  }
  try {
    browserBoxes()?.alert?.(message);
  } catch {
    // nowhere left to show it
  }
}

// ---- sizes

/**
 * True when the file is over the upload limit, after the user has seen why;
 * an unknown size (null) passes.
 */
export async function rejectIfTooLarge(
  size: number | null,
  fileName: string,
  options?: Parameters<typeof checkUploadSize>[2],
): Promise<boolean> {
  const check = checkUploadSize(size, fileName, options);
  if (check.ok) return false;
  await showErrorMessage(check.error, FILE_TOO_LARGE_TITLE);
  return true;
}

/** The file's size in bytes, or null when it cannot be read (the upload is then allowed). */
export async function getLocalFileSize(path: string): Promise<number | null> {
  try {
    const info = await invoke('plugin:fs|stat', { path });
    return info.size;
  } catch (e) {
    console.warn('[DovelUpload] could not read file size, allowing upload:', messageOf(e));
    return null;
  }
}

// ---- picking and staging

/**
 * Copies a picked file into the local media folder as "<ms>_<name>" and
 * answers the copy's absolute path. Only the name's last segment is used,
 * so the copy never lands outside the folder.
 */
export async function stagePickedFile(sourcePath: string, fileName: string): Promise<string> {
  const name = baseName(fileName.replace(/\\/g, '/'));
  if (!name || name.includes('\0')) throw new Error(`The file name "${fileName}" cannot be used for a copy.`);
  const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
  const folder = await invoke('plugin:path|join', { paths: [root, MEDIA_FOLDER] });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  const target = await invoke('plugin:path|join', { paths: [folder, `${Date.now()}_${name}`] });
  await invoke('plugin:fs|copy_file', { fromPath: sourcePath, toPath: target });
  return target;
}

/**
 * Removes a local media file from the app's media folders; answers whether it
 * did. A path outside them (a row pulled from another device may name any
 * path) is never touched, and a failure is only warned.
 */
export async function removeStagedFile(path: string | null | undefined): Promise<boolean> {
  if (!path || !hasNativeBridge()) return false;
  try {
    const file = String(repairMediaPath(path)).replace(/\\/g, '/');
    const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
    const folders = await Promise.all(
      LOCAL_MEDIA_FOLDERS.map(async (f) => String(await invoke('plugin:path|join', { paths: [root, f] })).replace(/\\/g, '/')),
    );
    const plain = !file.split('/').some((part) => part === '..' || part === '.');
    const inside = plain && folders.some((folder) => file.startsWith(`${folder.replace(/\/+$/, '')}/`));
    if (!inside) return false;
    await invoke('plugin:fs|remove', { path: file });
    return true;
  } catch (e) {
    console.warn(TAG, 'could not remove the local file:', messageOf(e));
    return false;
  }
}

export interface PickedFile {
  /** The last segment of the picked path. */
  fileName: string;
  /** The staged copy, or the picked path itself when not staged. */
  localPath: string;
  /** The file's content when asked for (null when it could not be read), else null. */
  bytes: Uint8Array | null;
}

export interface PickFileOptions {
  extensions?: string[];
  filterName?: string;
  multiple?: boolean;
  stage?: boolean;
  withBytes?: boolean;
}

function fileFilters(extensions: string[] | undefined, name: string): DialogFilter[] | undefined {
  return extensions && extensions.length > 0 ? [{ name, extensions }] : undefined;
}

async function readPicked(path: string): Promise<Uint8Array | null> {
  try {
    return new Uint8Array(await invoke('plugin:fs|read_file', { path }));
  } catch (e) {
    console.warn(`${TAG} staged file read failed:`, messageOf(e));
    return null;
  }
}

/**
 * Lets the user pick files. Null when nothing was picked; in single mode
 * also null when the file is over the size limit (after the message); in
 * multiple mode such files are left out of the list.
 */
export function pickFile(options: PickFileOptions & { multiple: true }): Promise<PickedFile[] | null>;
export function pickFile(options?: PickFileOptions & { multiple?: false }): Promise<PickedFile | null>;
export function pickFile(options?: PickFileOptions): Promise<PickedFile | PickedFile[] | null>;
export async function pickFile({
  extensions,
  filterName = 'Files',
  multiple = false,
  stage = true,
  withBytes = false,
}: PickFileOptions = {}): Promise<PickedFile | PickedFile[] | null> {
  const answer = await invoke('plugin:dialog|open', { options: { multiple, filters: fileFilters(extensions, filterName) } });
  const paths = answer === null ? [] : Array.isArray(answer) ? answer : [answer];
  if (paths.length === 0) return null;

  const picked: PickedFile[] = [];
  for (const path of paths) {
    const fileName = baseName(path.replace(/\\/g, '/'));
    const size = await getLocalFileSize(path);
    if (await rejectIfTooLarge(size, fileName)) {
      if (!multiple) return null;
      continue;
    }
    const localPath = stage ? await stagePickedFile(path, fileName) : path;
    const bytes = withBytes ? await readPicked(localPath) : null;
    picked.push({ fileName, localPath, bytes });
  }
  return multiple ? picked : (picked[0] ?? null);
}

// ---- saving

/**
 * The native save dialog, proposing `suggestedName` as a base name only (a
 * name from elsewhere never chooses the folder; the shell starts in the
 * Downloads folder). The chosen path, or null when cancelled.
 */
export function askSavePath(suggestedName: string, filters?: DialogFilter[]): Promise<string | null> {
  const defaultPath = suggestedSaveName(suggestedName);
  return invoke('plugin:dialog|save', { options: filters ? { defaultPath, filters } : { defaultPath } });
}

export interface SaveFileAsOptions {
  suggestedName: string;
  /** Written as a text file when given (an empty text too). */
  text?: string | null;
  /** Written when no text is given. */
  bytes?: Uint8Array | ArrayBuffer | null;
  extensions?: string[];
}

/** Asks where to save and writes the text or bytes there; false when cancelled. */
export async function saveFileAs({ suggestedName, text, bytes, extensions }: SaveFileAsOptions): Promise<boolean> {
  if (text == null && bytes == null) throw new Error('There is nothing to save: neither a text nor a file content was given.');
  const path = await askSavePath(suggestedName, fileFilters(extensions, 'File'));
  if (!path) return false;
  if (text != null) await invoke('plugin:fs|write_text_file', { path, data: text });
  else await invoke('plugin:fs|write_file', { path, data: bytes! });
  return true;
}

export interface SaveFileCopyOptions {
  sourcePath?: string | null;
  storagePath?: string | null;
  suggestedName: string;
}

async function downloadStored(storagePath: string): Promise<Uint8Array | null> {
  const url = await getSignedUrl(storagePath);
  if (!url) return null;
  try {
    const res = await fetch(url);
    if (!res.ok) {
      console.warn(`${TAG} download of the stored copy failed: HTTP ${res.status}`);
      return null;
    }
    return new Uint8Array(await res.arrayBuffer());
  } catch (e) {
    console.warn(`${TAG} download of the stored copy failed:`, messageOf(e));
    return null;
  }
}

/**
 * Saves a copy of a media file where the user chooses: the local file when
 * it can be copied, else the stored object. True when a copy was written.
 */
export async function saveFileCopy({ sourcePath, storagePath, suggestedName }: SaveFileCopyOptions): Promise<boolean> {
  const target = await askSavePath(suggestedName);
  if (!target) return false;
  if (sourcePath) {
    try {
      await invoke('plugin:fs|copy_file', { fromPath: repairMediaPath(sourcePath), toPath: target });
      return true;
    } catch (e) {
      console.warn(`${TAG} local copy failed, trying the stored copy:`, messageOf(e));
    }
  }
  if (!storagePath) return false;
  const bytes = await downloadStored(storagePath);
  if (!bytes) return false;
  await invoke('plugin:fs|write_file', { path: target, data: bytes });
  return true;
}

// ---- public files

/** The page address of a file in public/: "/" and the name without its leading slashes. */
export function publicAssetPath(fileName: string): string {
  return `/${fileName.replace(/^\/+/, '')}`;
}
