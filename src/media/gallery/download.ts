// Downloading a gallery file. A browser saves a clicked download link itself;
// the desktop shell's web view drops such links, so there the bytes are
// written to the user's Downloads folder under a free name instead.
import type { MediaItem } from '../../db';
import { getCloudClient } from '../../lib/cloud';
import { repairMediaPath } from '../../lib/media';
import { isDesktopShell } from '../../lib/platform';
import { pathInsideFolder, safeLocalFileName } from '../../lib/safeName';
import { MEDIA_BUCKET } from '../../lib/storage';
import { invoke } from '../../platform/bridge';
import { BaseDirectory } from '../../platform/commands';

const TAG = '[gallery]';

/** Clicks a temporary link to the address with the download name. */
export function clickDownloadLink(url: string, name: string): void {
  const a = document.createElement('a');
  a.href = url;
  a.download = name || 'download';
  a.target = '_blank';
  a.rel = 'noopener';
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
}

/** Outside the shell: a blob downloaded through an object URL that lives 4 s. */
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  clickDownloadLink(url, name);
  setTimeout(() => URL.revokeObjectURL(url), 4000);
}

/**
 * The bytes of a stored object, fetched the way the cloud client reaches
 * storage (so no cross-origin address is ever drawn or read by the page).
 */
export async function downloadStoredBytes(storagePath: string): Promise<Blob> {
  const { data, error } = await getCloudClient().storage.from(MEDIA_BUCKET).download(storagePath);
  if (error) throw error;
  if (!data) throw new Error('The storage service answered without the file.');
  return data;
}

/** "name.ext", else "name (2).ext", "name (3).ext", … — the first that does not exist in the folder. */
async function freeTarget(folder: string, name: string): Promise<string> {
  const safe = safeLocalFileName(name || 'download');
  const dot = safe.lastIndexOf('.');
  const [stem, ext] = dot > 0 ? [safe.slice(0, dot), safe.slice(dot)] : [safe, ''];
  for (let n = 1; n < 1000; n++) {
    const candidate = pathInsideFolder(folder, n === 1 ? safe : `${stem}_${n}${ext}`);
    if (!(await invoke('plugin:fs|exists', { path: candidate }))) return candidate;
  }
  return pathInsideFolder(folder, `${stem}_${Date.now()}${ext}`);
}

/** Writes a file into the Downloads folder; answers its path. */
async function saveToDownloads(name: string, write: (target: string) => Promise<void>): Promise<string> {
  const folder = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Download });
  await invoke('plugin:fs|mkdir', { path: folder, options: { recursive: true } });
  const target = await freeTarget(folder, name);
  await write(target);
  return target;
}

/**
 * Downloads a row's file under its displayed name. Answers the written path
 * in the shell, else null (the browser saves the link itself).
 */
export async function downloadGalleryFile(
  row: Pick<MediaItem, 'file_path' | 'storage_path'>,
  displayUrl: string | null,
  name: string,
  { desktopShell = isDesktopShell }: { desktopShell?: boolean } = {},
): Promise<string | null> {
  if (!desktopShell) {
    if (displayUrl) clickDownloadLink(displayUrl, name);
    return null;
  }
  try {
    return await saveToDownloads(name, async (target) => {
      if (row.file_path && !/^(blob:|https?:|data:)/i.test(row.file_path)) {
        await invoke('plugin:fs|copy_file', { fromPath: repairMediaPath(row.file_path), toPath: target });
        return;
      }
      const blob = row.storage_path
        ? await downloadStoredBytes(row.storage_path)
        : displayUrl
          ? await (await fetch(displayUrl)).blob()
          : null;
      if (!blob) throw new Error('There is no copy of this file to download.');
      await invoke('plugin:fs|write_file', { path: target, data: new Uint8Array(await blob.arrayBuffer()) });
    });
  } catch (e) {
    console.warn(TAG, 'download failed:', e instanceof Error ? e.message : e);
    return null;
  }
}
