/**
 * The confirmation of "Delete Procedure…". Inside the shell a native warning
 * box with the full text; when that box fails, the browser's confirmation
 * with the short text (inside the shell it gives no answer, so nothing is
 * deleted). Outside the shell the browser's confirmation with the full text.
 * Only an explicit yes counts.
 */
import { hasNativeBridge } from '../../platform/bridge';
import { nativeConfirm } from '../../platform/files';

export const DELETE_PROCEDURE_TITLE = 'Delete Procedure';

export const deleteProcedureText = (name: string) =>
  `Delete "${name}"? This will permanently remove all procedure data including steps, overrides, evidence, and videos.`;
export const deleteProcedureShortText = (name: string) => `Delete "${name}"?`;

function browserConfirm(message: string): boolean {
  try {
    return (globalThis as { window?: { confirm?: (m: string) => boolean } }).window?.confirm?.(message) === true;
  } catch {
    return false;
  }
}

export async function confirmDeleteProcedure(name: string): Promise<boolean> {
  if (!hasNativeBridge()) return browserConfirm(deleteProcedureText(name));
  try {
    return await nativeConfirm(deleteProcedureText(name), { action: 'Delete', title: DELETE_PROCEDURE_TITLE });
  } catch (e) {
    console.warn('[Selvane] the native confirm box failed:', e instanceof Error ? e.message : String(e));
    return browserConfirm(deleteProcedureShortText(name));
  }
}
