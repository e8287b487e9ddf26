/**
 * The evidence and video trees of the sidebar: one description, told apart
 * by the table below.
 */
import type { CustomSection, Procedure, Subspecialty } from '../../db/types';
import type { AppState } from '../../store';

export type LibraryKind = 'evidence' | 'video';

export interface LibraryTreeConfig {
  kind: LibraryKind;
  /** The media context counted per procedure. */
  context: string;
  /** The custom-section type listed and created. */
  sectionType: LibraryKind;
  selectedField: 'selectedEvidenceProcId' | 'selectedVideoProcId';
  select: (s: AppState, procId: string) => void;
  viewSection: (s: AppState, sectionId: string) => void;
  deleteQuestion: (name: string) => string;
  tone: 'red' | 'green';
  label: string;
}

export const LIBRARY_TREES: Readonly<Record<LibraryKind, LibraryTreeConfig>> = {
  evidence: {
    kind: 'evidence',
    context: 'evidence',
    sectionType: 'evidence',
    selectedField: 'selectedEvidenceProcId',
    select: (s, id) => s.setSelectedEvidenceProc(id),
    viewSection: (s, id) => s.setSelectedEvidenceCustomSection(id),
    deleteQuestion: (name) => `Delete section "${name}" and all its evidence?`,
    tone: 'red',
    label: 'Evidence library',
  },
  video: {
    kind: 'video',
    context: 'video',
    sectionType: 'video',
    selectedField: 'selectedVideoProcId',
    select: (s, id) => s.setSelectedVideoProc(id),
    viewSection: (s, id) => s.setSelectedVideoCustomSection(id),
    deleteQuestion: (name) => `Delete section "${name}" and all its videos?`,
    tone: 'green',
    label: 'Video library',
  },
};

export interface LibrarySubspecialty {
  subspecialty: Subspecialty;
  procedures: Procedure[];
  /** The media of the listed procedures together. */
  count: number;
}

const contains = (text: string, needle: string) => text.toLowerCase().includes(needle);

/** A section without a type is an evidence section. */
export const sectionTypeOf = (s: Pick<CustomSection, 'section_type'>) => (s.section_type || 'evidence') as string;

export function buildLibraryTree(
  subspecialties: readonly Subspecialty[],
  procedures: readonly Procedure[],
  sections: readonly CustomSection[],
  search: string,
  sectionType: LibraryKind,
  counts: Readonly<Record<string, number>>,
): { subspecialties: LibrarySubspecialty[]; sections: CustomSection[] } {
  const needle = search.trim().toLowerCase();
  const subs: LibrarySubspecialty[] = [];
  for (const sub of subspecialties) {
    const listed = procedures.filter((p) => p.subspecialty_id === sub.id && (!needle || contains(p.name, needle)));
    if (needle && listed.length === 0) continue;
    subs.push({ subspecialty: sub, procedures: listed, count: listed.reduce((n, p) => n + (counts[p.id] ?? 0), 0) });
  }
  const listedSections = sections.filter((s) => sectionTypeOf(s) === sectionType && (!needle || contains(s.name, needle)));
  return { subspecialties: subs, sections: listedSections };
}

/** Counts as the vault answers them, keyed by procedure. */
export function countsByProcedure(rows: readonly { procedure_id: string; count: number | string }[]): Record<string, number> {
  const out: Record<string, number> = {};
  for (const r of rows) out[r.procedure_id] = Number(r.count) || 0;
  return out;
}

/** One drawn row of a library tree. */
export type LibraryRow =
  | { kind: 'header'; key: string; block: LibrarySubspecialty; expanded: boolean }
  | { kind: 'procedure'; key: string; procedure: Procedure }
  | { kind: 'section'; key: string; section: CustomSection; expanded: boolean }
  | { kind: 'view'; key: string; section: CustomSection };

/** The rows a library tree draws: each specialty header with its entries while open, then each section with its "View section →" while open. */
export function libraryRows(
  tree: { subspecialties: readonly LibrarySubspecialty[]; sections: readonly CustomSection[] },
  openSubs: Readonly<Record<string, boolean>>,
  openSections: Readonly<Record<string, boolean>>,
): LibraryRow[] {
  const rows: LibraryRow[] = [];
  for (const block of tree.subspecialties) {
    const expanded = Boolean(openSubs[block.subspecialty.id]);
    rows.push({ kind: 'header', key: `s:${block.subspecialty.id}`, block, expanded });
    if (expanded) for (const procedure of block.procedures) rows.push({ kind: 'procedure', key: `p:${procedure.id}`, procedure });
  }
  for (const section of tree.sections) {
    const expanded = Boolean(openSections[section.id]);
    rows.push({ kind: 'section', key: `c:${section.id}`, section, expanded });
    if (expanded) rows.push({ kind: 'view', key: `v:${section.id}`, section });
  }
  return rows;
}
