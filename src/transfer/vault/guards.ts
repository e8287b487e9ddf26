/**
 * The checks every transfer bundle passes before it leaves its vault, the
 * content and fill rules the builders and imports share, and the small
 * polling wait the scope change uses.
 */
import { hasVaultKey, isDecryptPlaceholder } from '../../db';
import { randomBase36 } from '../../store/catalogueIds';

export const TAG = '[DovelVaultTransfer]';
export const LOCKED_PROCEDURE_MESSAGE = 'Your vault is still locked, so nothing was copied. Sign out and back in, then try again.';
export const LOCKED_ENTITY_MESSAGE = 'Your vault is still locked, so nothing was copied.';
export const PLACEHOLDER_BUNDLE_MESSAGE =
  'Some of this procedure could not be unlocked, so it was not copied. Sign out and back in, then try again.';

/** Refuses before anything is read when the vault key is not there yet. */
export function requireUnlocked(message: string): void {
  if (!hasVaultKey()) throw new Error(message);
}

/** The paths of every text of the value that is a decrypt placeholder (members named `data` are file bytes). */
export function placeholderPaths(value: unknown, path = ''): string[] {
  if (typeof value === 'string') return isDecryptPlaceholder(value) ? [path || '(root)'] : [];
  if (Array.isArray(value)) return value.flatMap((v, i) => placeholderPaths(v, `${path}[${i}]`));
  if (value && typeof value === 'object') {
    return Object.entries(value as Record<string, unknown>).flatMap(([k, v]) =>
      k === 'data' ? [] : placeholderPaths(v, path ? `${path}.${k}` : k),
    );
  }
  return [];
}

/** A bundle that read a locked field would write the lock text over real content elsewhere. */
export function assertNoPlaceholders(bundle: unknown): void {
  const paths = placeholderPaths(bundle);
  if (paths.length === 0) return;
  console.warn(TAG, 'locked fields blocked the copy:', paths);
  throw new Error(PLACEHOLDER_BUNDLE_MESSAGE);
}

/** Blank "as text": null, absent and white space are blank, an empty list too; an object never is. */
export function isBlankValue(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (typeof value === 'object' && !Array.isArray(value)) return false;
  return String(value).trim() === '';
}

export const SURGEON_CONTENT_FIELDS = [
  'setup',
  'draping',
  'general_notes',
  'operative_note',
  'positioning_extras',
  'imaging_notes',
  'postop',
  'pearls',
  'xray_preop_notes',
  'xray_intraop_notes',
  'xray_postop_notes',
] as const;

export interface SurgeonContent {
  override?: Record<string, unknown> | null;
  steps?: readonly unknown[] | null;
  implants?: readonly unknown[] | null;
  instruments?: readonly unknown[] | null;
}

/** True when a surgeon wrote anything for a procedure worth copying. */
export function hasSurgeonContent({ override, steps, implants, instruments }: SurgeonContent): boolean {
  if ((steps?.length ?? 0) > 0 || (implants?.length ?? 0) > 0 || (instruments?.length ?? 0) > 0) return true;
  if (!override) return false;
  return SURGEON_CONTENT_FIELDS.some((f) => !isBlankValue(override[f]));
}

/** The incoming members to write in fill mode: all of them without an existing record, else those blank there. */
export function fillOnlyFields<T extends Record<string, unknown>>(incoming: T, existing: Record<string, unknown> | null | undefined): Partial<T> {
  if (!existing) return { ...incoming };
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(incoming)) {
    if (isBlankValue(existing[k])) out[k] = v;
  }
  return out as Partial<T>;
}

export { randomBase36 as randomChars } from '../../store/catalogueIds';

/** "imported_<ms>_<4 chars>.<extension>": a fresh local name that never collides with the original's. */
export function importedFileName(fileName: string, now: number = Date.now()): string {
  const dot = fileName.lastIndexOf('.');
  const ext = (dot >= 0 ? fileName.slice(dot + 1) : '').toLowerCase().replace(/[^a-z0-9]/g, '') || 'png';
  return `imported_${now}_${randomBase36(4)}.${ext}`;
}

export const lowerName = (name: unknown): string => (typeof name === 'string' ? name.toLowerCase() : '');
