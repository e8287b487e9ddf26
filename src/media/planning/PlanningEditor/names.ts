// Names the editor shows and writes. A row's `file_name` is free text (set by
// Rename or by a pulled row), so every name written reduces to one safe
// segment; the endings stay as the gallery recognises them.
import { baseName, safeLocalFileName } from '../../../lib/safeName';

const MAX_STEM = 120;

/** The row's name without the "<ms>_" its staging put in front; "image" when empty. */
export function planningDisplayName(fileName: string | null | undefined): string {
  const name = (fileName ?? '').replace(/^\d+_/, '');
  return name || 'image';
}

function withSuffix(fileName: string | null | undefined, suffix: string): string {
  const stem = baseName(planningDisplayName(fileName)).replace(/\.[^.]*$/, '') || 'image';
  const safeStem = safeLocalFileName(`${stem}.png`).slice(0, -'.png'.length);
  return `${safeStem.slice(0, MAX_STEM - suffix.length)}${suffix}.png`;
}

/** The flattened plan picture kept beside the source picture. */
export const planPictureName = (fileName: string | null | undefined): string => withSuffix(fileName, '_plan');

/** The flattened copy "Export copy" adds. */
export const plannedExportName = (fileName: string | null | undefined): string => withSuffix(fileName, '_planned');

const errorText = (err: unknown): string =>
  err instanceof Error ? err.message : typeof err === 'string' ? err : '';

export function saveFailedText(err: unknown): string {
  const text = errorText(err);
  return text ? `Save failed — ${text.slice(0, 80)}` : 'Save failed';
}
