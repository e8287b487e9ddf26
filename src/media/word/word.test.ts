// The Word viewer's text model: legacy paragraphs, blocks (numbered lists
// keep their numbers), pagination, page bounds for marks and pins, find, and
// the offset functions over a real DOM tree (jsdom).
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';
import { splitIntoBlocks, selectionOffsets, textNodeSpans, unwrapAll, wrapTextRange, wrapTextRanges } from './dom';
import {
  clipRange,
  createTextFinder,
  findTextMatches,
  isLegacyDoc,
  offsetOnPage,
  pageBounds,
  pageIndexForOffset,
  paginate,
  paragraphsToHtml,
  WORD_PAGE_HEIGHT,
} from './pages';

const dom = new JSDOM('<!doctype html><body></body>');
const doc = dom.window.document as Document;

function rootOf(html: string): HTMLElement {
  const el = doc.createElement('div');
  el.innerHTML = html;
  doc.body.replaceChildren(el);
  return el;
}

describe('legacy documents', () => {
  it.each([
    ['blank lines part paragraphs, single breaks stay breaks', 'One\nline two\n\n\nThree', '<p>One<br>line two</p>\n<p>Three</p>'],
    ['Windows line ends, blank parts dropped, text escaped', '\r\n\r\n  a < b & c > d  \r\n\r\n \r\n\r\n', '<p>a &lt; b &amp; c &gt; d</p>'],
    ['nothing', '', ''],
  ])('%s', (_name, text, html) => expect(paragraphsToHtml(text)).toBe(html));

  it.each([
    ['GUIDE.DOC', '/x/y.pdf', true],
    ['guide.docx', '/x/y.doc', false],
    ['', '/x/OLD.Doc', true],
    [null, null, false],
  ])('%s at %s is legacy: %s', (name, path, legacy) => expect(isLegacyDoc(name, path)).toBe(legacy));
});

describe('blocks', () => {
  it('gives every item of a list its own block; numbered items keep their numbers and type', () => {
    const html = '<h1>T</h1><ol type="a" start="3"><li>x</li><li>y</li></ol><ul><li>u</li><li>v</li></ul><ol><li>only</li></ol><p>p</p>';
    expect(splitIntoBlocks(html, doc)).toEqual([
      '<h1>T</h1>',
      '<ol type="a" start="3"><li>x</li></ol>',
      '<ol type="a" start="4"><li>y</li></ol>',
      '<ul><li>u</li></ul>',
      '<ul><li>v</li></ul>',
      '<ol><li>only</li></ol>',
      '<p>p</p>',
    ]);
  });

  it('five numbered items read 1 to 5 when shown one list each', () => {
    const blocks = splitIntoBlocks(`<ol>${[1, 2, 3, 4, 5].map((n) => `<li>step ${n}</li>`).join('')}</ol>`, doc);
    const root = rootOf(blocks.join(''));
    expect(Array.from(root.querySelectorAll('ol')).map((ol) => (ol as HTMLOListElement).start)).toEqual([1, 2, 3, 4, 5]);
  });
});

describe('pages', () => {
  it.each([
    ['fills up to the budget, then opens a page', [400, 500, 1, 300], [10, 20, 30, 40], [[0, 1], [2, 3]], [0, 30]],
    ['a block taller than a page sits alone', [100, 1200, 100], [5, 5, 5], [[0], [1], [2]], [0, 5, 10]],
    ['a first empty block never stands alone', [0, 950], [0, 3], [[0, 1]], [0]],
    ['no blocks, no pages', [], [], [], []],
  ])('%s', (_name, heights, lengths, chunks, starts) => {
    const pages = paginate(heights, lengths);
    expect(pages.map((p) => p.chunkIndices)).toEqual(chunks);
    expect(pages.map((p) => p.startOffset)).toEqual(starts);
    // Over the budget only where one block of height is alone (after empty ones).
    for (const p of pages) if (p.height > WORD_PAGE_HEIGHT) expect(p.chunkIndices.filter((i) => heights[i] > 0)).toHaveLength(1);
  });

  const pages = paginate([800, 800, 800], [100, 100, 100]);
  it('clips a highlight across a page boundary to each page', () => {
    const mark = { start: 90, end: 120 };
    expect([0, 1, 2].map((i) => clipRange(mark, pageBounds(pages, i)))).toEqual([{ start: 90, end: 100 }, { start: 100, end: 120 }, null]);
  });
  it('shows a note at a page start on that page only, and the last page has no end', () => {
    expect([0, 1].map((i) => offsetOnPage(100, pageBounds(pages, i)))).toEqual([false, true]);
    expect(offsetOnPage(10_000, pageBounds(pages, 2))).toBe(true);
  });
  it('finds every match and the page each one is on', () => {
    const text = `${'a'.repeat(98)}Knee${'b'.repeat(96)}knee kneeknee`;
    const matches = findTextMatches(text, ' KNEE ');
    expect(matches.map((m) => m.start)).toEqual([98, 198, 203, 207]);
    expect(matches.map((m) => pageIndexForOffset(pages, m.start))).toEqual([0, 1, 2, 2]);
    expect(findTextMatches(text, '   ')).toEqual([]);
  });
  it('typed into, finds what a fresh search finds at every keystroke', () => {
    // Occurrences of a longer query the shorter one's non-overlapping matches skip ("axaxay": "axa" at 0 only,
    // "axay" at 2), overlapping runs, a query that shrinks, and one that starts over.
    const text = 'aXaXaY aaaa Tourniquet TOURNIQUET tourn';
    const fresh = (q: string) => {
      const lower = text.toLowerCase();
      const n = q.trim().toLowerCase();
      const out: { start: number; end: number }[] = [];
      if (n) for (let at = lower.indexOf(n); at >= 0; at = lower.indexOf(n, at + n.length)) out.push({ start: at, end: at + n.length });
      return out;
    };
    const typed = [
      ['a', 'ax', 'axa', 'axay', 'axa', 'a', 'aa', 'aaa', 'aaaa', 'aaaaa', '', 't', 'to', 'tourn', 'tourniquet', ' tourniquet ', 'x'],
      ['axa', 'axay'],
      ['aa', 'aaa'],
    ];
    for (const queries of typed) {
      const finder = createTextFinder(text);
      for (const q of queries) expect(finder(q), q).toEqual(fresh(q));
    }
  });
});

describe('text offsets in the tree', () => {
  it('numbers text nodes in order and wraps a range across elements, splitting at the ends', () => {
    const root = rootOf('<p>Hello <b>bold</b> world</p><p>next</p>');
    expect(textNodeSpans(root).map((s) => [s.node.data, s.start, s.end])).toEqual([
      ['Hello ', 0, 6],
      ['bold', 6, 10],
      [' world', 10, 16],
      ['next', 16, 20],
    ]);
    const marks = wrapTextRange(root, 3, 18, 'mark', (el) => el.setAttribute('data-annotation-id', '7'));
    expect(marks.map((m) => m.textContent)).toEqual(['lo ', 'bold', ' world', 'ne']);
    // Marks add no characters: the offsets stay.
    expect(textNodeSpans(root).at(-1)?.end).toBe(20);
    unwrapAll(root, 'mark');
    expect(root.innerHTML).toBe('<p>Hello <b>bold</b> world</p><p>next</p>');
    expect(textNodeSpans(root)).toHaveLength(4);
  });

  it('wraps many ranges in one pass into the very tree that wrapping each alone, in turn, gives', () => {
    // Each range on its own: list the text nodes again, split at the ends, wrap each node touched.
    const oneByOne = (root: Node, start: number, end: number, id: string) => {
      for (const span of textNodeSpans(root)) {
        if (span.end <= start || span.start >= end || span.end === span.start) continue;
        let node = span.node;
        const from = Math.max(start, span.start) - span.start;
        const to = Math.min(end, span.end) - span.start;
        if (to < node.data.length) node.splitText(to);
        if (from > 0) node = node.splitText(from);
        const el = doc.createElement('mark');
        el.setAttribute('data-annotation-id', id);
        node.parentNode?.insertBefore(el, node);
        el.appendChild(node);
      }
    };
    const html = '<p>Hello <b>bold</b> world</p><ul><li>one <i>t<u>w</u>o</i></li></ul><p></p><p>next line here</p>';
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    for (let round = 0; round < 200; round++) {
      const total = textNodeSpans(rootOf(html)).at(-1)?.end ?? 0;
      const ranges = Array.from({ length: 1 + random(12) }, (_, i) => {
        const start = random(total);
        return { start, end: start + 1 + random(total - start), id: String(i) };
      });
      const expected = rootOf(html);
      for (const r of ranges) oneByOne(expected, r.start, r.end, r.id);
      const root = rootOf(html);
      const wrapped = wrapTextRanges(
        root,
        ranges.map((r) => ({ start: r.start, end: r.end, tag: 'mark', decorate: (el: HTMLElement) => el.setAttribute('data-annotation-id', r.id) })),
      );
      expect(root.innerHTML, JSON.stringify(ranges)).toBe(expected.innerHTML);
      expect(wrapped.map((els) => els.map((el) => el.textContent).join('')), JSON.stringify(ranges)).toEqual(
        ranges.map((r) => (textNodeSpans(rootOf(html)).map((s) => s.node.data).join('')).slice(r.start, r.end)),
      );
    }
  });

  it('reads a selection as offsets and clears it; a collapsed or outside one gives null', () => {
    const root = rootOf('<p>Alpha <i>beta</i> gamma</p>');
    const sel = dom.window.getSelection() as Selection;
    const spans = textNodeSpans(root);
    const select = (a: Node, ao: number, b: Node, bo: number) => {
      const r = doc.createRange();
      r.setStart(a, ao);
      r.setEnd(b, bo);
      sel.removeAllRanges();
      sel.addRange(r);
    };
    select(spans[0].node, 2, spans[2].node, 3);
    expect(selectionOffsets(root, sel)).toEqual({ start: 2, end: 13 });
    expect(sel.rangeCount).toBe(0);
    select(spans[1].node, 1, spans[1].node, 1);
    expect(selectionOffsets(root, sel)).toBeNull();
    const outside = doc.createElement('p');
    outside.textContent = 'elsewhere';
    doc.body.appendChild(outside);
    select(outside.firstChild as Node, 0, outside.firstChild as Node, 4);
    expect(selectionOffsets(root, sel)).toBeNull();
  });
});
