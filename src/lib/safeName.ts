/**
 * The one road from a name that came from elsewhere (another device, another
 * member, a picked file) to a part of a local path or an object path.
 *
 * - `safeFileName`: the name part of an object path: the name ("file" when
 *   empty) with every character outside letters, digits, "_", "." and "-"
 *   replaced by "_", so no separator survives; a very long name is cut to fit
 *   a file-system name (the local backend keeps objects as files), its
 *   extension kept.
 * - `safeLocalFileName`: a name that becomes a local file: the base name only
 *   (everything up to the last "/" or "\" dropped), cleaned as above, "file"
 *   when nothing is left, and an extension of 1–8 letters and digits
 *   (anything else after the last "." becomes "bin"). The result never is
 *   "." or "..", never starts with "." and fits in a file-system name.
 * - `safePathSegment`: one folder segment: letters, digits, "_" and "-" only.
 * - `pathInsideFolder`: joins a folder and a safe name and proves that the
 *   result still lies inside the folder.
 */

const MAX_STEM = 120;
const EXTENSION = /^[A-Za-z0-9]{1,8}$/;

/** The last segment of a path written with "/" or "\" separators. */
export function baseName(name: string): string {
  const parts = name.split(/[\\/]/);
  return parts[parts.length - 1] ?? '';
}

function clean(text: string, keepDots: boolean): string {
  return text.replace(keepDots ? /[^A-Za-z0-9_.-]/g : /[^A-Za-z0-9_-]/g, '_');
}

export function safeFileName(name: unknown): string {
  const cleaned = clean(typeof name === 'string' && name !== '' ? name : 'file', true);
  const dot = cleaned.lastIndexOf('.');
  const ext = dot > 0 && cleaned.length - dot <= 9 ? cleaned.slice(dot) : '';
  return cleaned.slice(0, cleaned.length - ext.length).slice(0, MAX_STEM) + ext;
}

export function safeLocalFileName(name: unknown): string {
  const base = baseName(typeof name === 'string' ? name.trim() : '');
  const dot = base.lastIndexOf('.');
  let stem = dot >= 0 ? base.slice(0, dot) : base;
  let ext = dot >= 0 ? base.slice(dot + 1) : null;
  // Leading dots would make hidden files or "." / ".." segments.
  stem = clean(stem, true).replace(/^\.+/, '');
  if (ext !== null && !EXTENSION.test(ext)) ext = 'bin';
  if (!stem) stem = 'file';
  if (stem.length > MAX_STEM) stem = stem.slice(0, MAX_STEM);
  return ext === null ? stem : `${stem}.${ext}`;
}

export function safePathSegment(text: unknown, fallback: string): string {
  const value = typeof text === 'string' || typeof text === 'number' ? String(text) : '';
  const cleaned = clean(value, false).slice(0, MAX_STEM);
  return cleaned || fallback;
}

/**
 * "<folder>/<name>" for a name made by `safeFileName`; fails with a sentence
 * when the joined path would not lie directly inside the folder.
 */
export function pathInsideFolder(folder: string, name: string): string {
  const root = folder.replace(/[\\/]+$/, '');
  if (!root) throw new Error('The folder for the file is missing.');
  const segments = name.split(/[\\/]/);
  if (segments.length !== 1 || name === '' || name === '.' || name === '..' || name.includes('\0')) {
    throw new Error(`The file name "${name}" would leave its folder.`);
  }
  const joined = `${root}/${name}`;
  if (!joined.startsWith(`${root}/`) || joined.slice(root.length + 1).includes('/')) {
    throw new Error(`The file name "${name}" would leave its folder.`);
  }
  return joined;
}

const MAX_SAVE_NAME = 200;

/**
 * The name a save dialog proposes for a name that came from elsewhere: only
 * its base name (everything up to the last "/" or "\" dropped), control
 * characters removed, no leading ".", "~" or space (no hidden file, no home
 * folder, never "." or ".."), at most 200 characters with the extension
 * kept, and `fallback` when nothing is left. Spaces and letters of any
 * script stay, so the user sees the name the file was shared under.
 */
export function suggestedSaveName(name: unknown, fallback = 'download'): string {
  const text = typeof name === 'string' ? name : '';
  // eslint-disable-next-line no-control-regex
  let base = baseName(text).replace(/[\u0000-\u001f\u007f-\u009f]/g, '');
  base = base.replace(/^[\s.~]+/, '').replace(/\s+$/, '');
  if ([...base].length > MAX_SAVE_NAME) {
    const chars = [...base];
    const dot = base.lastIndexOf('.');
    const ext = dot > 0 && base.length - dot <= 9 ? [...base.slice(dot)] : [];
    base = chars.slice(0, MAX_SAVE_NAME - ext.length).join('') + ext.join('');
  }
  return base || fallback;
}
