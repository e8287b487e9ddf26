/** The note sections of the sidebar as a search leaves them. */
import type { NotePage, NoteSection } from '../../db/types';

export interface ListedNoteSection {
  section: NoteSection;
  /** The pages shown under it. */
  pages: NotePage[];
  /** All its pages, whatever the search. */
  total: number;
}

/**
 * A section is listed when the search is blank, when its name holds the text
 * or when a page title does. Its pages: all of them with a blank search or a
 * matching section name, else only the matching titles.
 */
export function listNoteSections(sections: readonly NoteSection[], pages: readonly NotePage[], search: string): ListedNoteSection[] {
  const needle = search.trim().toLowerCase();
  const out: ListedNoteSection[] = [];
  for (const section of sections) {
    const own = pages.filter((p) => p.section_id === section.id);
    if (!needle) {
      out.push({ section, pages: own, total: own.length });
      continue;
    }
    const nameHit = section.name.toLowerCase().includes(needle);
    const titleHits = own.filter((p) => (p.title ?? '').toLowerCase().includes(needle));
    if (!nameHit && titleHits.length === 0) continue;
    out.push({ section, pages: nameHit ? own : titleHits, total: own.length });
  }
  return out;
}

export const pageTitle = (p: Pick<NotePage, 'title'>) => (p.title && p.title.trim() ? p.title : 'Untitled');
