// Drawing a page on the sheet (jsdom): marks clipped to the page on each side
// of a boundary, a note at a page's start, the find match, and offsets that
// stay as they were while marks and pins show.
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';
import { textNodeSpans } from './dom';
import { pageBounds, type WordPageChunk } from './pages';
import { drawPage, FIND_MATCH_FILL, type SheetAnnotation } from './sheet';

const doc = new JSDOM('<!doctype html><body></body>').window.document as Document;

// Three pages of one block each, ten characters a block.
const blocks = ['<p>aaaaabbbbb</p>', '<p>cccccddddd</p>', '<p>eeeee<b>fffff</b></p>'];
const pages: WordPageChunk[] = [0, 1, 2].map((i) => ({ chunkIndices: [i], height: 800, startOffset: i * 10 }));

function show(index: number, annotations: SheetAnnotation[], activeMatch: { start: number; end: number } | null = null) {
  const sheet = doc.createElement('div');
  doc.body.replaceChildren(sheet);
  const findMark = drawPage(sheet, { blocks, page: pages[index], bounds: pageBounds(pages, index), annotations, activeMatch });
  const marks = Array.from(sheet.querySelectorAll('mark[data-annotation-id]')).map((m) => [m.getAttribute('data-annotation-id'), m.textContent]);
  const pins = Array.from(sheet.querySelectorAll('.word-pin')).map((p) => {
    // The text before the pin, inside the page.
    const range = doc.createRange();
    range.setStart(sheet, 0);
    range.setEndBefore(p);
    return [p.getAttribute('data-annotation-id'), range.toString().length, (p.querySelector('button') as HTMLButtonElement).title];
  });
  return { sheet, marks, pins, findMark };
}

const mark = (id: number, type: string, start: number, end: number, color = '#fde047'): SheetAnnotation => ({ id, type, color, text: '', anchor: { start, end } });
const note = (id: number, offset: number, text = ''): SheetAnnotation => ({ id, type: 'note', color: '#86efac', text, anchor: { offset } });

describe('a page on the sheet', () => {
  it.each([
    [0, [['1', 'bbb']]],
    [1, [['1', 'cc']]],
    [2, []],
  ])('a highlight from 7 to 12 across the first boundary, page %i', (index, expected) => {
    expect(show(index, [mark(1, 'highlight', 7, 12)]).marks).toEqual(expected);
  });

  it('draws each type in its own way, keeps offsets, and titles marks by type', () => {
    const { sheet } = show(2, [mark(1, 'highlight', 20, 23, '#93c5fd'), mark(2, 'underline', 23, 26, '#f9a8d4'), mark(3, 'strikethrough', 26, 30, '#123456')]);
    const [h, u, s] = ['1', '2', '3'].map((id) => sheet.querySelector(`mark[data-annotation-id="${id}"]`) as HTMLElement);
    expect([h.title, u.title, s.title]).toEqual(['Click to remove highlight', 'Click to remove underline', 'Click to remove strikethrough']);
    expect(h.style.background).toContain('rgba(147, 197, 253, 0.55)');
    expect([u.style.background, u.style.borderBottom]).toEqual(['transparent', '2px solid rgb(249, 168, 212)']);
    expect(s.style.textDecorationLine).toBe('line-through');
    expect(textNodeSpans(sheet).at(-1)?.end).toBe(10);
  });

  it.each([
    ['at a page start: on that page, before its first character', 1, note(4, 10), [['4', 0, 'Empty note']]],
    ['the same note is not on the page before', 0, note(4, 10), []],
    ['inside a bold run', 2, note(5, 27, 'x'.repeat(100)), [['5', 7, 'x'.repeat(80)]]],
    ['past the last character: after the last text node', 2, note(6, 95, 'end'), [['6', 10, 'end']]],
  ])('a note %s', (_name, index, n, expected) => {
    const { sheet, pins } = show(index, [n]);
    expect(pins).toEqual(expected);
    expect(textNodeSpans(sheet).at(-1)?.end).toBe(10);
  });

  it('wraps the active find match clipped to the page and answers its first element', () => {
    // The highlight splits the match: its first part before the highlight, the rest inside it.
    const { sheet, findMark } = show(1, [mark(1, 'highlight', 12, 14)], { start: 8, end: 13 });
    expect(findMark?.textContent).toBe('cc');
    expect(Array.from(sheet.querySelectorAll('.word-find-mark')).map((m) => m.textContent)).toEqual(['cc', 'c']);
    expect(findMark?.style.background).toBe(FIND_MATCH_FILL.replace(/,/g, ', '));
    expect(show(2, [], { start: 8, end: 13 }).findMark).toBeNull();
  });
});
