/**
 * The preference fields of the surgeon drawer and how its plain-text edits
 * reach fields that are stored as HTML elsewhere (the Positioning tab, the
 * sheet, the checklist).
 */
import type { OverrideInput, ProcedureOverride } from '../../db/types';
import { htmlToPlainText } from '../../lib/html';

export const DRAWER_PREFERENCE_FIELDS = [
  { key: 'setup', label: 'Positioning Preference', multiline: true, placeholder: 'e.g. Supine on standard table, thigh holder at mid-thigh...' },
  { key: 'draping', label: 'Draping Preference', multiline: true, placeholder: 'e.g. Standard lower extremity drape, Ioban...' },
  { key: 'music', label: 'Music Preference', multiline: false, placeholder: 'e.g. Classical, Hip-hop, Silence' },
  { key: 'suture_preference', label: 'Suture Preference', multiline: true, placeholder: 'e.g. #1 Vicryl for capsule, 2-0 Monocryl subcutaneous...' },
  { key: 'general_notes', label: 'General Preferences / Notes', multiline: true, placeholder: 'Any other preferences for this surgeon...' },
] as const;

/** Fields kept as HTML in the vault; the drawer shows and takes them as plain text. */
export const RICH_KEYS = ['setup', 'draping', 'suture_preference', 'general_notes'] as const;
export const PLAIN_KEYS = ['glove_size', 'gown_size', 'music'] as const;
export type DrawerKey = (typeof RICH_KEYS)[number] | (typeof PLAIN_KEYS)[number];
export type DrawerValues = Record<DrawerKey, string>;

const isRich = (key: DrawerKey) => (RICH_KEYS as readonly string[]).includes(key);

/** Plain text as HTML that shows the same lines: "&", "<" and ">" escaped, line breaks as `<br>`. */
export function plainTextToHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\r\n?/g, '\n')
    .replace(/\n/g, '<br>');
}

/** What the vault holds for the seven fields, as stored (empty text when absent). */
export function storedValues(row: Partial<ProcedureOverride> | null | undefined): DrawerValues {
  const read = (k: DrawerKey) => (typeof row?.[k] === 'string' ? (row[k] as string) : '');
  return Object.fromEntries([...RICH_KEYS, ...PLAIN_KEYS].map((k) => [k, read(k)])) as DrawerValues;
}

/** The form's first values: rich fields as plain text, the others as stored. */
export function formValues(stored: DrawerValues): DrawerValues {
  const out = { ...stored };
  for (const k of RICH_KEYS) out[k] = htmlToPlainText(stored[k]);
  return out;
}

/**
 * The value to store for one field. A rich field whose text the user left as
 * it was shown goes back as stored, so its formatting survives; a changed one
 * is stored as escaped HTML of the typed lines.
 */
export function valueToStore(key: DrawerKey, text: string, stored: DrawerValues): string {
  if (!isRich(key)) return text;
  if (text === htmlToPlainText(stored[key])) return stored[key];
  return plainTextToHtml(text);
}

/**
 * What "Save Preferences" writes: the fields whose value to store differs
 * from the stored one. An untouched field is not sent again, so an older
 * copy never goes out over another device's newer edit of it.
 */
export function changedValuesToStore(form: DrawerValues, stored: DrawerValues): OverrideInput {
  const values = valuesToStore(form, stored) as Record<string, unknown>;
  return Object.fromEntries(Object.entries(values).filter(([k, v]) => v !== stored[k as DrawerKey])) as OverrideInput;
}

/** All seven values for "Save Preferences". */
export function valuesToStore(form: DrawerValues, stored: DrawerValues): OverrideInput {
  return Object.fromEntries(
    (Object.keys(form) as DrawerKey[]).map((k) => [k, valueToStore(k, form[k], stored)]),
  ) as OverrideInput;
}

/** The secondary specialties without the primary. */
export function secondaryOf(ids: readonly string[], primary: string | null): string[] {
  return ids.filter((id) => id !== primary);
}

/** What `setSurgeonSubspecialties` gets: the primary first when there is one, then the secondary ones. */
export function specialtyList(primary: string | null, secondary: readonly string[]): string[] {
  const rest = secondaryOf(secondary, primary);
  return primary ? [primary, ...rest] : rest;
}

/** A secondary tick toggled: added at the end or removed. */
export function toggledSecondary(secondary: readonly string[], id: string): string[] {
  return secondary.includes(id) ? secondary.filter((x) => x !== id) : [...secondary, id];
}
