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
 * Saves a note page as PDF: inside the shell the native side prints the page
 * to the path the user chooses (false when the dialog is cancelled; a failed
 * print rejects with its reason); in a browser a new window that prints itself.
 */
export async function saveNotePdf(html: string, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    const path = await askSavePath(fileName, [{ name: 'PDF Document', extensions: ['pdf'] }]);
    if (!path) return false;
    try {
      await invoke('plugin:webview|print_to_pdf', { html, path });
    } catch (e) {
      console.error(TAG, 'Notes PDF export failed:', messageOf(e));
      throw new Error(`The PDF could not be saved to ${path}: ${messageOf(e)}`, { cause: e });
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
