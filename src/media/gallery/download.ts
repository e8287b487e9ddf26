// Downloading a gallery file. A browser saves a clicked download link itself;
// the desktop shell's web view drops such links, so there the user picks the
// place in a save dialog that starts in the Downloads folder, and the bytes
// are written there.
import type { MediaItem } from '../../db';
import { downloadStoredBytes } from '../../lib/fileTransfer';
import { repairMediaPath } from '../../lib/media';
import { isDesktopShell } from '../../lib/platform';
import { safeLocalFileName } from '../../lib/safeName';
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
 * Asks where to save, starting in the Downloads folder with the name given;
 * the shell lets the page write only where the user chose. Null when cancelled.
 */
async function chooseDownloadTarget(name: string): Promise<string | null> {
  const safe = safeLocalFileName(name || 'download');
  const folder = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.Download }).catch(() => '');
  return invoke('plugin:dialog|save', { options: { defaultPath: folder ? `${folder.replace(/\/+$/, '')}/${safe}` : safe } });
}

/** The local file when there is one, else the stored object, else what the page shows. */
async function writeCopy(row: Pick<MediaItem, 'file_path' | 'storage_path'>, displayUrl: string | null, target: string): Promise<void> {
  if (row.file_path && !/^(blob:|https?:|data:)/i.test(row.file_path)) {
    await invoke('plugin:fs|copy_file', { fromPath: repairMediaPath(row.file_path), toPath: target });
    return;
  }
  const blob = row.storage_path ? await downloadStoredBytes(row.storage_path) : displayUrl ? await (await fetch(displayUrl)).blob() : null;
  if (!blob) throw new Error('There is no copy of this file to download.');
  await invoke('plugin:fs|write_file', { path: target, data: new Uint8Array(await blob.arrayBuffer()) });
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
    const target = await chooseDownloadTarget(name);
    if (!target) return null;
    await writeCopy(row, displayUrl, target);
    return target;
  } catch (e) {
    console.warn(TAG, 'download failed:', e instanceof Error ? e.message : e);
    return null;
  }
}
