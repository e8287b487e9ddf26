/** Where exported notes go: a native save dialog inside the shell, a download or a print window in a browser. */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { askSavePath } from '../../platform/files';

const TAG = '[notesExport]';
export const DOCX_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
/** How long the print window gets to lay out the page before printing. */
export const PRINT_DELAY_MS = 300;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function download(bytes: Uint8Array, fileName: string, type: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
}

/**
 * Saves .docx bytes: inside the shell where the user chooses (false when the
 * dialog is cancelled; a failed write rejects and starts no download), in a
 * browser as a download.
 */
export async function saveDocxFile(bytes: Uint8Array, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    const path = await askSavePath(fileName, [{ name: 'Word Document', extensions: ['docx'] }]);
    if (!path) return false;
    try {
      await invoke('plugin:fs|write_file', { path, data: bytes });
    } catch (e) {
      throw new Error(`The document could not be saved to ${path}: ${messageOf(e)}`, { cause: e });
    }
    return true;
  }
  download(bytes, fileName, DOCX_MIME);
  return true;
}

/**
 * Saves a printable page: inside the shell as an .html file opened with the
 * system's handler (to print to PDF there); in a browser in a new window
 * that prints itself. False when the save dialog is cancelled.
 */
export async function saveNotesPrintHtml(html: string, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    const defaultPath = fileName.replace(/\.pdf$/i, '.html');
    const path = await askSavePath(defaultPath, [{ name: 'HTML', extensions: ['html'] }]);
    if (!path) return false;
    try {
      await invoke('plugin:fs|write_text_file', { path, data: html });
      await invoke('plugin:shell|open', { path });
    } catch (e) {
      console.error(TAG, 'Notes print export failed:', messageOf(e));
      throw new Error(`The printable page could not be saved or opened (${path}): ${messageOf(e)}`, { cause: e });
    }
    return true;
  }
  const win = window.open('', '_blank');
  if (!win) throw new Error('The print window could not be opened. Allow pop-up windows for this page and try again.');
  win.document.write(html);
  win.document.close();
  win.focus();
  setTimeout(() => win.print(), PRINT_DELAY_MS);
  return true;
}
