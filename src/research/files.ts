/**
 * Paper and video files of the research screens: picking and staging them
 * (a copy in "selvane_media" inside the desktop shell, the file read into
 * memory in a browser), opening and downloading a stored paper, and which
 * viewer a paper gets.
 *
 * Failures of opening, downloading and staging go to the console only; the
 * user sees the shared dialogs and the screens' own lines.
 */
import { getMediaById } from '../db';
import { repairMediaPath } from '../lib/fileTransfer';
import { getSignedUrl } from '../lib/storage';
import { hasNativeBridge, invoke } from '../platform/bridge';
import { askSavePath, MEDIA_FOLDER, pickFile, rejectIfTooLarge } from '../platform/files';
import { extensionOf, PAPER_EXTENSIONS, VIDEO_EXTENSIONS } from './records';

/** How long after the window regains focus a browser pick waits for the chooser's file. */
export const PICK_FOCUS_GRACE_MS = 400;

export const PAPER_FILTER_NAME = 'Documents & Images';
export const VIDEO_FILTER_NAME = 'Video Files';
export const NO_COPY_MESSAGE = 'Download failed: no local or cloud copy available';

/** A file picked in the shell: its staged copy and the picked file's name. */
export interface PickedResearchFile {
  filePath: string;
  fileName: string;
}

/** A file chosen in a browser: its content as an address and as bytes. */
export interface BrowserStagedFile {
  filePath: string;
  fileName: string;
  bytes: Uint8Array;
}

async function pickStaged(extensions: readonly string[], filterName: string): Promise<PickedResearchFile | null> {
  if (!hasNativeBridge()) return null;
  // pickFile checks the size before it makes the folder or copies anything.
  const picked = await pickFile({ extensions: [...extensions], filterName, stage: true });
  return picked ? { filePath: picked.localPath, fileName: picked.fileName } : null;
}

/** Shows the open dialog for a paper and stages the chosen file; null when cancelled or too large (or in a browser). */
export const pickPaperFile = () => pickStaged(PAPER_EXTENSIONS, PAPER_FILTER_NAME);

/** The same for a video file. */
export const pickVideoFile = () => pickStaged(VIDEO_EXTENSIONS, VIDEO_FILTER_NAME);

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsDataURL(file);
  });
}

/** Reads a file chosen in a browser into memory; null when it is over the size limit (after the message). */
export async function stageBrowserFile(file: File): Promise<BrowserStagedFile | null> {
  if (await rejectIfTooLarge(file.size, file.name)) return null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  const filePath = await readAsDataUrl(file);
  return { filePath, fileName: file.name, bytes };
}

/** A chosen video in a browser: an object address for playing it and its bytes for the upload. */
export async function stageBrowserVideo(file: File): Promise<BrowserStagedFile | null> {
  if (await rejectIfTooLarge(file.size, file.name)) return null;
  const bytes = new Uint8Array(await file.arrayBuffer());
  return { filePath: URL.createObjectURL(file), fileName: file.name, bytes };
}

type FocusTarget = Pick<Window, 'addEventListener' | 'removeEventListener'>;

/**
 * Runs one browser pick on a hidden file input: a reported file decides the
 * pick however long `stage` takes; closing the chooser without a file ends
 * it with null 400 ms after the window has its focus back. Each pick settles
 * once, and no listener of an ended pick stays to take a later pick's file.
 */
export function browserPick<T>(
  input: HTMLInputElement,
  stage: (file: File) => Promise<T | null>,
  win: FocusTarget = window,
): Promise<T | null> {
  return new Promise<T | null>((resolve) => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let done = false;
    const detach = () => {
      input.removeEventListener('change', onChange);
      win.removeEventListener('focus', onFocus);
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const finish = (value: T | null) => {
      if (done) return;
      done = true;
      detach();
      resolve(value);
    };
    function onChange() {
      const file = input.files?.[0] ?? null;
      input.value = '';
      if (!file) {
        finish(null);
        return;
      }
      // The file decides the pick: the focus timer may not end it now.
      detach();
      stage(file).then(
        (value) => finish(value),
        (e: unknown) => {
          console.error('[research/files] the chosen file could not be read:', e instanceof Error ? e.message : String(e));
          finish(null);
        },
      );
    }
    function onFocus() {
      win.removeEventListener('focus', onFocus);
      timer = setTimeout(() => finish(null), PICK_FOCUS_GRACE_MS);
    }
    input.addEventListener('change', onChange);
    win.addEventListener('focus', onFocus);
    input.click();
  });
}

/** The browser pick of a paper: the file read as a data address and bytes. */
export const browserPickPaper = (input: HTMLInputElement, win?: FocusTarget) => browserPick(input, stageBrowserFile, win);

/** The browser pick of a video: an object address and bytes. */
export const browserPickVideo = (input: HTMLInputElement, win?: FocusTarget) => browserPick(input, stageBrowserVideo, win);

export type ViewerKind = 'pdf' | 'docx' | 'other';

export function viewerKind(fileName: string | null | undefined): ViewerKind {
  const ext = extensionOf(fileName);
  if (ext === 'pdf') return 'pdf';
  if (ext === 'doc' || ext === 'docx') return 'docx';
  return 'other';
}

function clickLink(href: string, download: string, attach: boolean): void {
  const link = document.createElement('a');
  link.href = href;
  link.download = download;
  if (attach) document.body.appendChild(link);
  link.click();
  if (attach) link.remove();
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Opens a stored paper with the system's handler (in a browser: downloads a data address, opens anything else). */
export async function openStoredFile(path: string | null | undefined, fileName?: string | null): Promise<void> {
  if (!path) return;
  if (hasNativeBridge()) {
    try {
      await invoke('plugin:shell|open', { path: repairMediaPath(path) });
    } catch (e) {
      console.error('[research/files] opening the file failed:', messageOf(e));
    }
    return;
  }
  if (path.startsWith('data:')) clickLink(path, fileName || 'file', true);
  else window.open(path, '_blank');
}

/** Saves a copy of a stored paper where the user chooses: the local copy, else the row's cloud copy. */
export async function downloadStoredFile(filePath: string | null | undefined, fileName: string, mediaId?: number | null): Promise<void> {
  try {
    const local = filePath || '';
    let remote = '';
    if (!local && mediaId != null) {
      const row = await getMediaById(mediaId);
      if (row?.storage_path) remote = (await getSignedUrl(row.storage_path)) ?? '';
    }
    if (!local && !remote) {
      console.error(NO_COPY_MESSAGE);
      return;
    }
    if (hasNativeBridge()) {
      const target = await askSavePath(fileName);
      if (!target) return;
      let bytes: Uint8Array;
      if (local) {
        bytes = new Uint8Array(await invoke('plugin:fs|read_file', { path: repairMediaPath(local) }));
      } else {
        const res = await fetch(remote);
        if (!res.ok) throw new Error(`the cloud copy answered HTTP ${res.status}`);
        bytes = new Uint8Array(await res.arrayBuffer());
      }
      await invoke('plugin:fs|write_file', { path: target, data: bytes });
      return;
    }
    const blob = await (await fetch(local || remote)).blob();
    const url = URL.createObjectURL(blob);
    clickLink(url, fileName, false);
    URL.revokeObjectURL(url);
  } catch (e) {
    console.error('Download failed:', e);
  }
}

/** True for a path that names a copy this app staged (inside the shell's media folder). */
function isStagedCopy(path: string | null | undefined): path is string {
  return typeof path === 'string' && !path.startsWith('data:') && !path.startsWith('blob:') && path.includes(MEDIA_FOLDER);
}

/** Deletes a staged copy no row names; errors are only logged. */
export async function discardStagedCopy(path: string | null | undefined): Promise<void> {
  if (!hasNativeBridge() || !isStagedCopy(path)) return;
  try {
    await invoke('plugin:fs|remove', { path: repairMediaPath(path) });
  } catch (e) {
    console.warn('[research/files] the unused staged copy could not be removed:', messageOf(e));
  }
}

/**
 * Adds the media row of a staged file; when the row cannot be written (a
 * refused or failed insert), the copy goes too, since no row would ever name
 * it again. The failure reaches the caller unchanged.
 */
export async function addStagedMedia<I extends { filePath: string }, R>(add: (input: I) => Promise<R>, input: I): Promise<R> {
  try {
    const id = await add(input);
    if (id === null || id === undefined) await discardStagedCopy(input.filePath);
    return id;
  } catch (e) {
    await discardStagedCopy(input.filePath);
    throw e;
  }
}
