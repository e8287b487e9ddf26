/**
 * The records every evidence and video screen shares: literature references,
 * video links, the levels of evidence with their badge colours, the file-kind
 * rules and the accepted extensions, and the list operations the screens run
 * on the stored lists (each change makes a new list; nothing sorts them).
 */
import type { EvidenceRef, VideoLink } from '../db';

export type { EvidenceRef, VideoLink, SharedContent, EvidenceLibraryRow, VideoLibraryRow, CustomSection, MediaItem } from '../db';
export { fileKind, type FileKind } from '../db';

export const EVIDENCE_LEVELS = [
  'Level I',
  'Level II',
  'Level III',
  'Level IV',
  'Level V',
  'Expert Opinion',
  'Meta-Analysis',
  'Systematic Review',
  'RCT',
  'Cohort Study',
] as const;

/** The seven form members of a reference, without `id`. */
export type EvidenceForm = Omit<EvidenceRef, 'id'>;

export const EMPTY_EVIDENCE_REF: Readonly<EvidenceForm> = Object.freeze({
  title: '',
  authors: '',
  journal: '',
  year: '',
  url: '',
  level: '',
  notes: '',
});

/** A fresh empty form; every reference form starts from one. */
export const emptyEvidenceForm = (): EvidenceForm => ({ ...EMPTY_EVIDENCE_REF });

export const PAPER_EXTENSIONS = ['pdf', 'doc', 'docx', 'ppt', 'pptx', 'jpg', 'jpeg', 'png'] as const;
export const PAPER_ACCEPT = PAPER_EXTENSIONS.map((e) => `.${e}`).join(',');
export const VIDEO_EXTENSIONS = ['mp4', 'mov', 'avi', 'm4v', 'mkv', 'wmv'] as const;
export const VIDEO_ACCEPT = VIDEO_EXTENSIONS.map((e) => `.${e}`).join(',');

export interface BadgeColors {
  bg: string;
  color: string;
}

const STRONG = new Set(['Level I', 'Meta-Analysis', 'Systematic Review', 'RCT']);
const MODERATE = new Set(['Level II', 'Cohort Study']);

export function levelBadgeColors(level: string | null | undefined): BadgeColors {
  if (!level) return { bg: '#f1f5f9', color: '#64748b' };
  if (STRONG.has(level)) return { bg: '#f0fdf4', color: '#15803d' };
  if (MODERATE.has(level)) return { bg: '#eff6ff', color: '#1d4ed8' };
  return { bg: '#fffbeb', color: '#b45309' };
}

/** The lower-cased text after the last "." (the whole name without one). */
export function extensionOf(fileName: string | null | undefined): string {
  const name = typeof fileName === 'string' ? fileName : '';
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export type FileTypeIconName = 'file-text' | 'image' | 'file-spreadsheet' | 'file-type-corner';

const ICON_BY_EXTENSION: ReadonlyMap<string, FileTypeIconName> = new Map([
  ['pdf', 'file-text'],
  ...(['jpg', 'jpeg', 'png', 'gif', 'webp'].map((e) => [e, 'image'] as const)),
  ['ppt', 'file-spreadsheet'],
  ['pptx', 'file-spreadsheet'],
]);

/** The lucide icon drawn before a paper's name. */
export function fileTypeIcon(fileName: string | null | undefined): FileTypeIconName {
  return ICON_BY_EXTENSION.get(extensionOf(fileName)) ?? 'file-type-corner';
}

// ---- references

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A member read from a reference that may lack it (imported files): missing counts as "". */
export function refField(ref: Partial<EvidenceRef> | null | undefined, member: keyof EvidenceForm): string {
  return text(ref?.[member]);
}

/** The seven form members of a (possibly incomplete) reference. */
export function formOf(ref: Partial<EvidenceRef> | null | undefined): EvidenceForm {
  return {
    title: refField(ref, 'title'),
    authors: refField(ref, 'authors'),
    journal: refField(ref, 'journal'),
    year: refField(ref, 'year'),
    url: refField(ref, 'url'),
    level: refField(ref, 'level'),
    notes: refField(ref, 'notes'),
  };
}

/** The list with a new reference at its end: the seven members, then `id` = now. */
export function appendRef(list: readonly EvidenceRef[], form: Partial<EvidenceForm>, now: number = Date.now()): EvidenceRef[] {
  return [...list, { ...formOf(form), id: now }];
}

/**
 * The list with the reference at `index` replaced by the form's values; its
 * `id` and any member the form does not know stay. An index outside the list
 * leaves it unchanged.
 */
export function replaceRefAt(list: readonly EvidenceRef[], index: number, form: Partial<EvidenceForm>): EvidenceRef[] {
  if (!Number.isInteger(index) || index < 0 || index >= list.length) return [...list];
  const before = list[index];
  const next: EvidenceRef = { ...before, ...formOf(form) };
  if (before.id !== undefined) next.id = before.id;
  return list.map((ref, i) => (i === index ? next : ref));
}

/** The list without the reference at `index`. */
export function removeRefAt(list: readonly EvidenceRef[], index: number): EvidenceRef[] {
  return list.filter((_, i) => i !== index);
}

// ---- video links

export const URL_REQUIRED_MESSAGE = 'Please enter a URL.';
export const URL_INVALID_MESSAGE = 'Invalid URL.';

/** The link form's check: null when the trimmed url is an absolute address, else the message to show. */
export function checkLinkUrl(url: string | null | undefined): string | null {
  const value = text(url).trim();
  if (!value) return URL_REQUIRED_MESSAGE;
  try {
    new URL(value);
    return null;
  } catch {
    return URL_INVALID_MESSAGE;
  }
}

/** The list with a new link at its end (`id` = now, url and title trimmed). */
export function appendLink(list: readonly VideoLink[], url: string, title: string, now: number = Date.now()): VideoLink[] {
  return [...list, { id: now, url: url.trim(), title: title.trim() }];
}

/** The list with the link of `id` given the trimmed url and title; every other member stays. */
export function replaceLink(list: readonly VideoLink[], id: number, url: string, title: string): VideoLink[] {
  return list.map((link) => (link.id === id ? { ...link, title: title.trim(), url: url.trim() } : link));
}

/** The list without the link of `id`. */
export function removeLink(list: readonly VideoLink[], id: number): VideoLink[] {
  return list.filter((link) => link.id !== id);
}

/** What a screen shows for a link: its title, or its url when the title is empty. */
export const linkLabel = (link: Partial<VideoLink>): string => text(link.title) || text(link.url);
