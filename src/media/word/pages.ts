/**
 * The Word viewer's text model without a screen: a legacy document's
 * paragraphs as HTML, pagination over measured blocks, and the character
 * offsets that anchor marks, pins and find matches.
 */

export const WORD_PAGE_HEIGHT = 900;
/** The sheet's 760 px less its side padding: the width blocks are measured at. */
export const WORD_MEASURE_WIDTH = 648;

export interface WordPageChunk {
  chunkIndices: number[];
  height: number;
  startOffset: number;
}

export interface TextRange {
  start: number;
  end: number;
}

const escapeHtml = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** Paragraphs at runs of blank lines; single line breaks kept as line-break elements. */
export function paragraphsToHtml(text: string): string {
  return String(text ?? '')
    .replace(/\r\n?/g, '\n')
    .split(/\n{2,}/)
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map((part) => `<p>${escapeHtml(part).replace(/\n/g, '<br>')}</p>`)
    .join('\n');
}

/** True when the document is a legacy .doc (by its name, else its path), in any letter case. */
export function isLegacyDoc(fileName: string | null | undefined, filePath: string | null | undefined): boolean {
  return (fileName || filePath || '').toLowerCase().endsWith('.doc');
}

/**
 * Pages of at most WORD_PAGE_HEIGHT: a block opens a new page when the open
 * one holds something and would overflow; a taller block sits alone.
 */
export function paginate(heights: readonly number[], textLengths: readonly number[]): WordPageChunk[] {
  const pages: WordPageChunk[] = [];
  let offset = 0;
  heights.forEach((h, i) => {
    const open = pages[pages.length - 1];
    if (!open || (open.height > 0 && open.height + h > WORD_PAGE_HEIGHT)) {
      pages.push({ chunkIndices: [i], height: h, startOffset: offset });
    } else {
      open.chunkIndices.push(i);
      open.height += h;
    }
    offset += textLengths[i] ?? 0;
  });
  return pages;
}

/** The offsets a page covers: its start up to the next page's start (the last page has no end). */
export function pageBounds(pages: readonly WordPageChunk[], index: number): TextRange {
  return { start: pages[index]?.startOffset ?? 0, end: pages[index + 1]?.startOffset ?? Number.POSITIVE_INFINITY };
}

/** A range clipped to a page, or null when they do not overlap. */
export function clipRange(range: TextRange, page: TextRange): TextRange | null {
  const start = Math.max(range.start, page.start);
  const end = Math.min(range.end, page.end);
  return end > start ? { start, end } : null;
}

/** True when a note's offset lies on the page: [start, end). */
export const offsetOnPage = (offset: number, page: TextRange) => offset >= page.start && offset < page.end;

/** The last page whose start is at or before the offset. */
export function pageIndexForOffset(pages: readonly WordPageChunk[], offset: number): number {
  let found = 0;
  pages.forEach((p, i) => {
    if (p.startOffset <= offset) found = i;
  });
  return found;
}

/** Every occurrence of the trimmed, lower-cased query in the full text. */
export function findTextMatches(fullText: string, query: string): TextRange[] {
  return createTextFinder(fullText)(query);
}

/**
 * `findTextMatches` for one text, typed into: the text is lower-cased once,
 * and a query that extends the last one looks only where the last one
 * occurred (every occurrence of the longer query starts where the shorter
 * one does). Matches do not overlap: each is searched for past the one before.
 */
export function createTextFinder(fullText: string): (query: string) => TextRange[] {
  const text = fullText.toLowerCase();
  let last: { q: string; at: number[] } | null = null;
  return (query) => {
    const q = query.trim().toLowerCase();
    if (!q) return [];
    let at: number[];
    if (last && q.startsWith(last.q)) {
      at = last.q === q ? last.at : last.at.filter((i) => text.startsWith(q, i));
    } else {
      at = [];
      for (let i = text.indexOf(q); i >= 0; i = text.indexOf(q, i + 1)) at.push(i);
    }
    last = { q, at };
    const out: TextRange[] = [];
    let free = 0;
    for (const i of at) {
      if (i < free) continue;
      out.push({ start: i, end: i + q.length });
      free = i + q.length;
    }
    return out;
  };
}
