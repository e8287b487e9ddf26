/**
 * The Word viewer's work on the document tree: blocks of the converted HTML
 * and the text offsets of a root element (offsets count text nodes only, so
 * marks and pins never move them).
 */

export interface TextNodeSpan {
  node: Text;
  start: number;
  end: number;
}

/**
 * The blocks of the document: one per top-level element, except a list of
 * several items, which gives one single-item list per item. A numbered
 * item's list keeps its numbering (`start` of its place, the list's `type`).
 */
export function splitIntoBlocks(html: string, doc: Document = document): string[] {
  // A template's content is inert: nothing in it loads or runs while it is split.
  const holder = doc.createElement('template');
  holder.innerHTML = html;
  const blocks: string[] = [];
  for (const el of Array.from(holder.content.children)) {
    const tag = el.tagName.toLowerCase();
    const items = Array.from(el.children).filter((c) => c.tagName.toLowerCase() === 'li');
    if ((tag === 'ul' || tag === 'ol') && items.length > 1) {
      const first = tag === 'ol' ? Number.parseInt(el.getAttribute('start') ?? '1', 10) || 1 : 1;
      items.forEach((li, i) => {
        const list = doc.createElement(tag);
        for (const attr of Array.from(el.attributes)) if (attr.name !== 'start') list.setAttribute(attr.name, attr.value);
        if (tag === 'ol') list.setAttribute('start', String(first + i));
        list.appendChild(li.cloneNode(true));
        blocks.push(list.outerHTML);
      });
    } else {
      blocks.push(el.outerHTML);
    }
  }
  return blocks;
}

export function textNodeSpans(root: Node): TextNodeSpan[] {
  const spans: TextNodeSpan[] = [];
  const walker = (root.ownerDocument ?? (root as Document)).createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  let offset = 0;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const len = (n as Text).data.length;
    spans.push({ node: n as Text, start: offset, end: offset + len });
    offset += len;
  }
  return spans;
}

/** The offset of a point (a node and an offset in it) inside the root, or null outside it. */
function offsetOfPoint(root: Node, spans: TextNodeSpan[], node: Node, at: number): number | null {
  if (!root.contains(node)) return null;
  if (node.nodeType === 3) {
    const span = spans.find((s) => s.node === node);
    return span ? span.start + at : null;
  }
  // An element point: the text before its child at `at`.
  const child = node.childNodes[at] ?? null;
  let before = 0;
  for (const s of spans) {
    if (child && (child === s.node || child.contains(s.node) || (child.compareDocumentPosition(s.node) & 4) !== 0)) break;
    if (!child && !node.contains(s.node) && (node.compareDocumentPosition(s.node) & 4) !== 0) break;
    before = s.end;
  }
  return before;
}

/** The selection's offsets inside the root, null when collapsed, empty or outside it; the selection is cleared. */
export function selectionOffsets(root: Node, selection: Selection | null): { start: number; end: number } | null {
  if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const range = selection.getRangeAt(0);
  const spans = textNodeSpans(root);
  const start = offsetOfPoint(root, spans, range.startContainer, range.startOffset);
  const end = offsetOfPoint(root, spans, range.endContainer, range.endOffset);
  selection.removeAllRanges();
  if (start === null || end === null || end <= start) return null;
  return { start, end };
}

type CaretDocument = Document & {
  caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
};

/** The text offset under a screen point, null unless it falls in a text node of the root. */
export function caretOffsetAtPoint(root: Node, x: number, y: number, doc: Document = document): number | null {
  const d = doc as CaretDocument;
  let node: Node | null = null;
  let at = 0;
  const pos = d.caretPositionFromPoint?.(x, y);
  if (pos) {
    node = pos.offsetNode;
    at = pos.offset;
  } else {
    const range = d.caretRangeFromPoint?.(x, y);
    if (range) {
      node = range.startContainer;
      at = range.startOffset;
    }
  }
  if (!node || node.nodeType !== 3 || !root.contains(node)) return null;
  const span = textNodeSpans(root).find((s) => s.node === node);
  return span ? span.start + at : null;
}

export interface TextWrap {
  start: number;
  end: number;
  tag: string;
  decorate: (el: HTMLElement) => void;
}

/** The first span that ends after `at` (spans sorted and contiguous). */
function firstSpanEndingAfter(spans: readonly TextNodeSpan[], at: number): number {
  let lo = 0;
  let hi = spans.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (spans[mid].end <= at) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Wraps the text of each range, in order, in new elements of its tag (one per
 * text node touched, splitting nodes at the ends) and hands each to its
 * `decorate`; answers the elements of each range. The text nodes are listed
 * once and the list is kept up to date as nodes split, so many ranges cost
 * one walk of the tree. A later range nests inside the elements of an earlier
 * one it overlaps, as if each range were wrapped alone in turn.
 */
export function wrapTextRanges(root: Node, ranges: readonly TextWrap[]): HTMLElement[][] {
  const doc = root.ownerDocument ?? (root as Document);
  const spans = textNodeSpans(root).filter((s) => s.end > s.start);
  return ranges.map(({ start, end, tag, decorate }) => {
    const wrapped: HTMLElement[] = [];
    for (let i = firstSpanEndingAfter(spans, start); i < spans.length && spans[i].start < end; i++) {
      const span = spans[i];
      let node = span.node;
      const from = Math.max(start, span.start) - span.start;
      const to = Math.min(end, span.end) - span.start;
      const pieces: TextNodeSpan[] = [];
      if (from > 0) pieces.push({ node, start: span.start, end: span.start + from });
      if (to < node.data.length) {
        const after = node.splitText(to);
        pieces.push({ node: after, start: span.start + to, end: span.end });
      }
      if (from > 0) node = node.splitText(from);
      const inside = { node, start: span.start + from, end: span.start + to };
      if (from > 0) pieces.splice(1, 0, inside);
      else pieces.unshift(inside);
      spans.splice(i, 1, ...pieces);
      if (from > 0) i++; // the piece before the range stays unwrapped
      const el = doc.createElement(tag);
      node.parentNode?.insertBefore(el, node);
      el.appendChild(node);
      decorate(el);
      wrapped.push(el);
    }
    return wrapped;
  });
}

/**
 * Wraps the text between two offsets in new elements of `tag` (one per text
 * node touched, splitting nodes at the ends) and hands each to `decorate`.
 */
export function wrapTextRange(root: Node, start: number, end: number, tag: string, decorate: (el: HTMLElement) => void): HTMLElement[] {
  return wrapTextRanges(root, [{ start, end, tag, decorate }])[0];
}

/** Takes out the wrappers (their text put back and joined with its neighbours). */
export function unwrapAll(root: Element, selector: string): void {
  for (const el of Array.from(root.querySelectorAll(selector))) {
    const parent = el.parentNode;
    if (!parent) continue;
    while (el.firstChild) parent.insertBefore(el.firstChild, el);
    parent.removeChild(el);
    parent.normalize();
  }
}
