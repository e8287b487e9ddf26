/**
 * Drawing one page on the sheet: its blocks, the marks clipped to it, the
 * active find match and the note pins. Marks and pins add no characters, so
 * the offsets of the text stay as they are while annotations show.
 */
import { annotationMarkFill } from '../annotations/colors';
import type { AnnotationAnchor } from '../annotations/history';
import { textNodeSpans, unwrapAll, wrapTextRanges, type TextWrap } from './dom';
import { blockElement } from './measure';
import { clipRange, offsetOnPage, type TextRange, type WordPageChunk } from './pages';

export const FIND_MATCH_FILL = 'rgba(255,214,0,0.65)';
export const ANNOTATION_ID_ATTR = 'data-annotation-id';

export interface SheetAnnotation {
  id: number;
  type: string;
  color: string;
  text: string;
  anchor: AnnotationAnchor;
}

export interface PageDrawing {
  blocks: readonly string[];
  page: WordPageChunk;
  /** The offsets the page covers (pageBounds). */
  bounds: TextRange;
  annotations: readonly SheetAnnotation[];
  activeMatch: TextRange | null;
}

const MARK_TYPES = new Set(['highlight', 'underline', 'strikethrough']);

function rangeOf(anchor: AnnotationAnchor): TextRange | null {
  const a = anchor as Partial<TextRange>;
  return typeof a.start === 'number' && typeof a.end === 'number' && a.end > a.start ? { start: a.start, end: a.end } : null;
}

function offsetOf(anchor: AnnotationAnchor): number | null {
  const o = (anchor as { offset?: unknown }).offset;
  return typeof o === 'number' && Number.isFinite(o) ? o : null;
}

/** The title of a note pin: the first 80 characters of its text, or "Empty note". */
export const pinTitle = (text: string) => (text ? text.slice(0, 80) : 'Empty note');

function decorateMark(el: HTMLElement, a: SheetAnnotation): void {
  el.setAttribute(ANNOTATION_ID_ATTR, String(a.id));
  el.className = `word-mark word-mark-${a.type}`;
  el.title = `Click to remove ${a.type}`;
  el.style.cursor = 'pointer';
  el.style.color = 'inherit';
  if (a.type === 'highlight') {
    el.style.background = annotationMarkFill(a.color);
  } else {
    el.style.background = 'transparent';
    if (a.type === 'underline') el.style.borderBottom = `2px solid ${a.color}`;
    else {
      el.style.textDecorationLine = 'line-through';
      el.style.textDecorationThickness = '2px';
      el.style.textDecorationColor = a.color;
    }
  }
}

function pinElement(doc: Document, a: SheetAnnotation): HTMLElement {
  const holder = doc.createElement('span');
  holder.className = 'word-pin';
  holder.setAttribute(ANNOTATION_ID_ATTR, String(a.id));
  const button = doc.createElement('button');
  button.type = 'button';
  button.className = 'word-pin-button';
  button.title = pinTitle(a.text);
  button.setAttribute('aria-label', `Note: ${pinTitle(a.text)}`);
  button.style.background = a.color;
  holder.appendChild(button);
  return holder;
}

/** Puts a pin at a page-local offset: before the split point of the text node holding it (the last one when none does). */
function placePin(sheet: HTMLElement, pin: HTMLElement, local: number): void {
  const spans = textNodeSpans(sheet).filter((s) => s.end > s.start);
  const span = spans.find((s) => local >= s.start && local < s.end) ?? spans[spans.length - 1];
  if (!span) {
    sheet.appendChild(pin);
    return;
  }
  const at = Math.max(0, Math.min(local - span.start, span.node.data.length));
  const parent = span.node.parentNode;
  if (!parent) return;
  if (at === 0) parent.insertBefore(pin, span.node);
  else if (at >= span.node.data.length) parent.insertBefore(pin, span.node.nextSibling);
  else parent.insertBefore(pin, span.node.splitText(at));
}

function findWrap(range: TextRange): TextWrap {
  return {
    ...range,
    tag: 'mark',
    decorate: (el) => {
      el.className = 'word-find-mark';
      el.style.background = FIND_MATCH_FILL;
      el.style.color = 'inherit';
    },
  };
}

/**
 * Moves the find match on a drawn page (a keystroke in the find field that
 * leaves the page and its marks as they are): the old match's wrappers come
 * out, the new match is wrapped. Answers its first element, if on the page.
 */
export function moveFindMark(sheet: HTMLElement, bounds: TextRange, activeMatch: TextRange | null): HTMLElement | null {
  unwrapAll(sheet, '.word-find-mark');
  const match = activeMatch && clipRange(activeMatch, bounds);
  if (!match) return null;
  return wrapTextRanges(sheet, [findWrap({ start: match.start - bounds.start, end: match.end - bounds.start })])[0][0] ?? null;
}

/**
 * Draws the page; answers the first element of the active find match on it,
 * if any. The page is put together off the document (blocks, every mark and
 * the find match in one pass over its text, then the pins) and goes into the
 * sheet in one change, so the sheet is laid out once however many marks it has.
 */
export function drawPage(sheet: HTMLElement, { blocks, page, bounds, annotations, activeMatch }: PageDrawing): HTMLElement | null {
  const doc = sheet.ownerDocument;
  const holder = doc.createElement('div');
  holder.append(...page.chunkIndices.map((i) => blockElement(doc, blocks[i] ?? '', i)));
  const local = (r: TextRange) => ({ start: r.start - bounds.start, end: r.end - bounds.start });

  const wraps: TextWrap[] = [];
  for (const a of annotations) {
    if (!MARK_TYPES.has(a.type)) continue;
    const range = rangeOf(a.anchor);
    const clipped = range && clipRange(range, bounds);
    if (clipped) wraps.push({ ...local(clipped), tag: 'mark', decorate: (el) => decorateMark(el, a) });
  }
  const match = activeMatch && clipRange(activeMatch, bounds);
  if (match) wraps.push(findWrap(local(match)));
  const wrapped = wrapTextRanges(holder, wraps);
  const findMark = match ? (wrapped[wrapped.length - 1][0] ?? null) : null;

  for (const a of annotations) {
    if (a.type !== 'note') continue;
    const offset = offsetOf(a.anchor);
    if (offset === null || !offsetOnPage(offset, bounds)) continue;
    placePin(holder, pinElement(doc, a), offset - bounds.start);
  }
  sheet.replaceChildren(...Array.from(holder.childNodes));
  return findMark;
}
