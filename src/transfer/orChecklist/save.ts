/** Where the OR checklist goes: an .html file opened with the system's handler inside the shell, a print window in a browser. */
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { askSavePath } from '../../platform/files';

/** How long the print window gets to lay out the page before printing. */
export const CHECKLIST_PRINT_DELAY_MS = 300;

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

function printInWindow(html: string): boolean {
  const win = window.open('', '_blank');
  if (!win) return false;
  win.document.write(html);
  win.document.close();
  win.focus();
  setTimeout(() => win.print(), CHECKLIST_PRINT_DELAY_MS);
  return true;
}

/**
 * Inside the shell: asks where to save, writes the page and opens it (false
 * when the dialog is cancelled). When that fails, or outside the shell, the
 * page is printed from a new window (false when no window opened).
 */
export async function saveOrPrintHtml(html: string, fileName: string): Promise<boolean> {
  if (hasNativeBridge()) {
    try {
      const path = await askSavePath(fileName, [{ name: 'HTML', extensions: ['html'] }]);
      if (!path) return false;
      await invoke('plugin:fs|write_text_file', { path, data: html });
      await invoke('plugin:shell|open', { path });
      return true;
    } catch (e) {
      console.error('[Selvane] Print checklist export failed:', messageOf(e));
    }
  }
  return printInWindow(html);
}
