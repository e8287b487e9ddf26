/**
 * The figures of a library home (Evidence or Videos), worked out from the
 * page's data on every display: the totals (which ignore the search), the
 * subspecialty groups with their procedures, and the sections the search
 * leaves.
 */
import type { CustomSection, EvidenceRef, MediaItem, Procedure, Subspecialty, VideoLink } from '../../db';

export interface LibraryHomeRow {
  procedure_id: string;
  evidence?: EvidenceRef[] | null;
  video_links?: VideoLink[] | null;
}

export interface LibraryHomeData {
  subspecialties: readonly Pick<Subspecialty, 'id' | 'name'>[];
  procedures: readonly Pick<Procedure, 'id' | 'name' | 'subspecialty_id'>[];
  libraryData: readonly LibraryHomeRow[];
  media: readonly Pick<MediaItem, 'procedure_id'>[];
  customSections: readonly Pick<CustomSection, 'id' | 'name'>[];
}

/** Which list of a row the home counts: references or video links. */
export type CountedList = 'evidence' | 'video_links';

export interface HomeCard {
  id: string;
  name: string;
  items: number;
  files: number;
  /** Up to three levels of the first three references (levelless ones skipped). */
  badges: string[];
}

export interface HomeGroup {
  id: string;
  name: string;
  cards: HomeCard[];
}

export interface LibraryHomeFigures {
  totalItems: number;
  totalFiles: number;
  /** Procedures with at least one item or file. */
  totalProcedures: number;
  groups: HomeGroup[];
  sections: Pick<CustomSection, 'id' | 'name'>[];
}

const listOf = (v: readonly unknown[] | null | undefined): unknown[] => (Array.isArray(v) ? v : []);

/** "<n> <word>" with an "s" unless n is 1 (so zero takes the plural). */
export const countText = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function deriveLibraryHome(data: LibraryHomeData, counted: CountedList, search: string): LibraryHomeFigures {
  const rows = new Map<string, LibraryHomeRow>();
  let totalItems = 0;
  for (const row of data.libraryData) {
    rows.set(row.procedure_id, row);
    totalItems += listOf(row[counted]).length;
  }
  const files = new Map<string, number>();
  for (const m of data.media) if (m.procedure_id) files.set(m.procedure_id, (files.get(m.procedure_id) ?? 0) + 1);

  const query = search.toLowerCase();
  const byGroup = new Map<string, HomeCard[]>();
  let totalProcedures = 0;
  for (const p of data.procedures) {
    const list = listOf(rows.get(p.id)?.[counted]);
    const card: HomeCard = {
      id: p.id,
      name: p.name,
      items: list.length,
      files: files.get(p.id) ?? 0,
      badges:
        counted === 'evidence'
          ? (list as (Partial<EvidenceRef> | null)[])
              .slice(0, 3)
              .map((r) => r?.level)
              .filter((l): l is string => typeof l === 'string' && l !== '')
          : [],
    };
    if (card.items > 0 || card.files > 0) totalProcedures++;
    if (query && !(p.name ?? '').toLowerCase().includes(query)) continue;
    const cards = byGroup.get(p.subspecialty_id);
    if (cards) cards.push(card);
    else byGroup.set(p.subspecialty_id, [card]);
  }
  const groups = data.subspecialties.filter((s) => byGroup.has(s.id)).map((s) => ({ id: s.id, name: s.name, cards: byGroup.get(s.id)! }));
  const sections = data.customSections.filter((s) => !query || (s.name ?? '').toLowerCase().includes(query));
  return { totalItems, totalFiles: data.media.length, totalProcedures, groups, sections };
}
