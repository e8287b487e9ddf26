/** Where the Word card goes: a file the user names inside the shell (then opened), a download in a browser. */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { askSavePath } from '../../platform/files';

export const WORD_MIME = 'application/msword';
/** How long a download's object link stays valid: the browser has begun the download by then. */
export const DOWNLOAD_LINK_MS = 1_000;

/** Saves the HTML under the chosen path and opens it; false when the save dialog is cancelled. A failed write rejects. */
export async function saveWordDocument(html: string, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    const path = await askSavePath(fileName, [{ name: 'Word Document', extensions: ['doc', 'html'] }]);
    if (!path) return false;
    await invoke('plugin:fs|write_text_file', { path, data: html });
    // The file is saved; a system without a handler for it is no failure of the export.
    await invoke('plugin:shell|open', { path }).catch(() => undefined);
    return true;
  }
  const url = URL.createObjectURL(new Blob([html], { type: WORD_MIME }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_LINK_MS);
  return true;
}
