/**
 * Pieces both printable procedure documents (the Word card and the OR
 * checklist) share: their text escaping, file-name parts and the way a
 * position name reads on paper.
 */
import { CUSTOM_POSITION_PREFIX } from '../procedures/positioning/positions';

/** "&", "<" and ">" as entities and every line break as "<br/>"; an absent value is "". */
export function escapeExportText(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\r\n|\r|\n/g, '<br/>');
}

/**
 * A value inside a quoted HTML attribute: "&", "<", ">", '"' and "'" as
 * entities and line breaks as character references, so a file name from
 * another device cannot end the attribute; an absent value is "".
 */
export function escapeExportAttribute(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
    .replace(/\r\n|\r|\n/g, '&#10;');
}

/** A name as part of a file name: every character other than an ASCII letter or digit becomes "_". */
export function fileNamePart(name: string | null | undefined): string {
  return (name ?? '').replace(/[^A-Za-z0-9]/g, '_');
}

/** A stored position as a reader sees it: a custom position's id reads "Custom Position". */
export function positionText(position: string | null | undefined): string {
  if (!position) return '';
  return position.startsWith(CUSTOM_POSITION_PREFIX) ? 'Custom Position' : position;
}

/** True for a text holding more than blanks. */
export function hasText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/** Today's date as the user's locale writes it, for a document's print line. */
export function localDateText(now: Date = new Date()): string {
  return now.toLocaleDateString();
}
