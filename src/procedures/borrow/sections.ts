/**
 * What the Borrow Template wizard can copy, section by section: when the
 * source has something for a section and the preview line its card shows.
 */
import type { Implant, Instrument, MediaItem, ProcedureOverride, ProcedureStep } from '../../db/types';
import { htmlToPlainText } from '../../lib/html';

/** The template's content, as read when the user continues past the source step. */
export interface BorrowSource {
  override: Partial<ProcedureOverride>;
  steps: ProcedureStep[];
  instruments: Instrument[];
  implants: Implant[];
  media: MediaItem[];
}

export type BorrowSectionKey = 'setup' | 'draping' | 'steps' | 'instruments' | 'implants' | 'postop' | 'pearls' | 'notes' | 'photos';

export interface BorrowSection {
  key: BorrowSectionKey;
  label: string;
  hasData(source: BorrowSource): boolean;
  preview(source: BorrowSource): string;
}

/** The longest preview shown whole; a longer one is cut there and ends in "…". */
export const PREVIEW_MAX = 130;

export const notBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

const more = (total: number, shown: number, word: string) => (total > shown ? `+${total - shown} more${word}` : '');

/** The post-op entries that hold text, in stored order. */
export function filledPostop(o: Partial<ProcedureOverride>): [string, string][] {
  const plan = o.postop && typeof o.postop === 'object' ? o.postop : {};
  return Object.entries(plan).filter((e): e is [string, string] => notBlank(e[1]));
}

/** The note the notes section copies: the operative note, else the general notes. */
export const borrowedNote = (o: Partial<ProcedureOverride>): string => (notBlank(o.operative_note) ? o.operative_note : (o.general_notes ?? ''));

const pearlsOf = (o: Partial<ProcedureOverride>) => (Array.isArray(o.pearls) ? o.pearls : []);

function stepsPreview(steps: readonly ProcedureStep[]): string {
  const lines = steps.slice(0, 4).map((s, i) => `${i + 1}. ${htmlToPlainText(s.step_text)}`);
  const rest = more(steps.length, 4, ' steps');
  return [...lines, ...(rest ? [rest] : [])].join('\n');
}

function instrumentsPreview(instruments: readonly Instrument[]): string {
  const names = instruments.slice(0, 6).map((i) => i.name);
  const rest = more(instruments.length, 6, '');
  return [...names, ...(rest ? [rest] : [])].join(', ');
}

export const BORROW_SECTIONS: readonly BorrowSection[] = [
  {
    key: 'setup',
    label: 'Patient Setup / Positioning (incl. tourniquet & position)',
    hasData: ({ override: o }) => notBlank(o.setup) || Boolean(o.tourniquet) || notBlank(o.selected_position),
    preview: ({ override: o }) => htmlToPlainText(o.setup),
  },
  {
    key: 'draping',
    label: 'Draping',
    hasData: ({ override: o }) => notBlank(o.draping),
    preview: ({ override: o }) => htmlToPlainText(o.draping),
  },
  { key: 'steps', label: 'Surgical Steps', hasData: (s) => s.steps.length > 0, preview: (s) => stepsPreview(s.steps) },
  { key: 'instruments', label: 'Instruments', hasData: (s) => s.instruments.length > 0, preview: (s) => instrumentsPreview(s.instruments) },
  {
    key: 'implants',
    label: 'Implants',
    hasData: (s) => s.implants.length > 0,
    preview: (s) => s.implants.map((i) => (notBlank(i.size) ? `${i.implant_name} ${i.size}` : i.implant_name)).join(', '),
  },
  {
    key: 'postop',
    label: 'Post-Op Plan',
    hasData: (s) => filledPostop(s.override).length > 0,
    preview: (s) =>
      filledPostop(s.override)
        .map(([k, v]) => `${k}: ${v}`)
        .join(' · '),
  },
  {
    key: 'pearls',
    label: 'Pearls & Pitfalls',
    hasData: (s) => pearlsOf(s.override).length > 0,
    preview: (s) =>
      pearlsOf(s.override)
        .slice(0, 3)
        .map((p) => p.text)
        .join(' · '),
  },
  {
    key: 'notes',
    label: 'Notes / Operative Note',
    hasData: ({ override: o }) => notBlank(o.operative_note) || notBlank(o.general_notes),
    preview: ({ override: o }) => htmlToPlainText(borrowedNote(o)),
  },
  { key: 'photos', label: 'Photos / Media', hasData: (s) => s.media.length > 0, preview: (s) => s.media.map((m) => m.file_name).join(', ') },
];

/** A preview cut to its limit; line breaks stay. */
export function cutPreview(text: string): string {
  return text.length > PREVIEW_MAX ? `${text.slice(0, PREVIEW_MAX)}…` : text;
}
