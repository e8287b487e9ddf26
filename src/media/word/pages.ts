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
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const text = fullText.toLowerCase();
  const out: TextRange[] = [];
  for (let at = text.indexOf(q); at >= 0; at = text.indexOf(q, at + q.length)) out.push({ start: at, end: at + q.length });
  return out;
}
