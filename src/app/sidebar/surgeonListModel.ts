/**
 * The surgeon list of the sidebar as plain data: the groups a search leaves
 * and where each surgeon's picture comes from.
 */
import type { Subspecialty, Surgeon } from '../../db/types';

export const UNASSIGNED_GROUP = '__unassigned';
export const UNASSIGNED_NAME = 'All Specialties';

export interface SurgeonGroup {
  key: string;
  name: string;
  surgeons: Surgeon[];
}

/** Surgeons whose name holds the text, in any letter case. */
export function matchingSurgeons(surgeons: readonly Surgeon[], search: string): Surgeon[] {
  const needle = search.trim().toLowerCase();
  return needle ? surgeons.filter((s) => s.name.toLowerCase().includes(needle)) : [...surgeons];
}

/**
 * One group per specialty in store order holding the matching surgeons whose
 * primary specialty it is, then "All Specialties" for those without one;
 * empty groups are left out. A surgeon whose primary specialty is not loaded
 * belongs to neither.
 */
export function groupSurgeons(subspecialties: readonly Subspecialty[], surgeons: readonly Surgeon[], search: string): SurgeonGroup[] {
  const matching = matchingSurgeons(surgeons, search);
  const groups: SurgeonGroup[] = subspecialties.map((sub) => ({
    key: sub.id,
    name: sub.name,
    surgeons: matching.filter((s) => s.primary_specialty_id === sub.id),
  }));
  groups.push({ key: UNASSIGNED_GROUP, name: UNASSIGNED_NAME, surgeons: matching.filter((s) => !s.primary_specialty_id) });
  return groups.filter((g) => g.surgeons.length > 0);
}

/** One drawn row of the surgeon list: a group header, or a surgeon of an open group. */
export type SurgeonListRow =
  | { kind: 'header'; key: string; groupKey: string; group: SurgeonGroup; expanded: boolean }
  | { kind: 'surgeon'; key: string; groupKey: string; surgeon: Surgeon };

/** The rows the list draws: each group's header, then its surgeons while it is open. */
export function surgeonRows(groups: readonly SurgeonGroup[], expanded: Readonly<Record<string, boolean>>): SurgeonListRow[] {
  const rows: SurgeonListRow[] = [];
  for (const group of groups) {
    const open = Boolean(expanded[group.key]);
    rows.push({ kind: 'header', key: `g:${group.key}`, groupKey: group.key, group, expanded: open });
    if (open) for (const surgeon of group.surgeons) rows.push({ kind: 'surgeon', key: `d:${surgeon.id}`, groupKey: group.key, surgeon });
  }
  return rows;
}

export interface PhotoSourceReaders {
  /** A displayable URL of a local file, or null when it cannot be read. */
  readLocal(path: string): Promise<string | null>;
  /** A signed URL of a stored object, or null. */
  signedUrl(storagePath: string): Promise<string | null>;
}

const BLOB_OR_WEB = /^(blob:|https?:)/i;

/**
 * Where one surgeon's picture comes from: a blob or web address as it is; a
 * local file when it can still be read; else the cloud copy; else nothing.
 */
export async function photoSource(surgeon: Pick<Surgeon, 'photo_path' | 'photo_storage_path'>, readers: PhotoSourceReaders): Promise<string | null> {
  const path = surgeon.photo_path;
  if (path && BLOB_OR_WEB.test(path)) return path;
  if (path) {
    const local = await readers.readLocal(path).catch(() => null);
    if (local) return local;
  }
  if (surgeon.photo_storage_path) return readers.signedUrl(surgeon.photo_storage_path).catch(() => null);
  return null;
}

/** The pieces of a surgeon that decide his picture; the sources are computed again when this changes. */
export function photoSignature(surgeons: readonly Surgeon[]): string {
  return surgeons.map((s) => `${s.id}\u0001${s.photo_path ?? ''}\u0001${s.photo_storage_path ?? ''}`).join('\u0002');
}

/**
 * The sources of all surgeons, one after the other. `stillWanted` is asked
 * between surgeons and at the end: once a newer computation has started (or
 * the sidebar is gone) the answer is null and the object URLs made on the way
 * are handed to `discard`.
 */
export async function resolvePhotoSources(
  surgeons: readonly Surgeon[],
  readers: PhotoSourceReaders,
  stillWanted: () => boolean,
  discard: (objectUrls: string[]) => void = () => undefined,
): Promise<Record<string, string> | null> {
  const out: Record<string, string> = {};
  const made: string[] = [];
  for (const s of surgeons) {
    if (!stillWanted()) break;
    const url = await photoSource(s, readers);
    if (!url) continue;
    out[s.id] = url;
    if (url.startsWith('blob:') && url !== s.photo_path) made.push(url);
  }
  if (!stillWanted()) {
    discard(made);
    return null;
  }
  return out;
}
