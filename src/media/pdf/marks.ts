/**
 * The geometry of PDF marks and pins: anchors as fractions of the page at
 * rotation 0, the rectangles a mark draws, and a text selection turned into
 * line boxes.
 */
import type { DocumentAnnotation } from '../../db';
import { parseAnchor, type AnnotationAnchor, type AnnotationRect } from '../annotations';

export type PdfTool = 'cursor' | 'highlight' | 'underline' | 'strikethrough' | 'note' | 'magnifier';
export type MarkTool = 'highlight' | 'underline' | 'strikethrough';
export const MARK_TOOLS: readonly PdfTool[] = ['highlight', 'underline', 'strikethrough'];
export const isMarkTool = (t: PdfTool): t is MarkTool => MARK_TOOLS.includes(t);

/** A dragged box smaller than this (fractions of the page) saves nothing. */
export const BOX_MIN_W = 0.01;
export const BOX_MIN_H = 0.005;
/** A pin press that moves less than this many pixels is a click. */
export const NOTE_DRAG_THRESHOLD = 4;

export interface PdfAnnotation extends DocumentAnnotation {
  parsed: AnnotationAnchor;
}

export const withParsedAnchor = (row: DocumentAnnotation): PdfAnnotation => ({ ...row, parsed: parseAnchor(row.anchor) });

export const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The rectangles a mark draws: every one of `rects`, else the anchor itself. */
export function markRects(anchor: AnnotationAnchor): AnnotationRect[] {
  const a = anchor as Partial<AnnotationRect> & { rects?: unknown };
  if (Array.isArray(a.rects)) return (a.rects as Partial<AnnotationRect>[]).filter((r) => isNum(r.x) && isNum(r.y) && isNum(r.w) && isNum(r.h)) as AnnotationRect[];
  return isNum(a.x) && isNum(a.y) && isNum(a.w) && isNum(a.h) ? [{ x: a.x, y: a.y, w: a.w, h: a.h }] : [];
}

/** A note's point, or null for an anchor that has none. */
export function pinPoint(anchor: AnnotationAnchor): { x: number; y: number } | null {
  const a = anchor as { x?: unknown; y?: unknown };
  return isNum(a.x) && isNum(a.y) ? { x: a.x, y: a.y } : null;
}

/** The box between the press and the pointer: its corner at the lower x and y, sizes the differences. */
export function boxBetween(x0: number, y0: number, x1: number, y1: number): AnnotationRect {
  return { x: Math.min(x0, x1), y: Math.min(y0, y1), w: Math.abs(x1 - x0), h: Math.abs(y1 - y0) };
}

export const isBigEnough = (r: AnnotationRect) => r.w > BOX_MIN_W && r.h > BOX_MIN_H;

interface RectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The line boxes of a selection (those of non-zero size) as fractions of the page's box. */
export function selectionRects(lineBoxes: Iterable<RectLike>, page: RectLike): AnnotationRect[] {
  const out: AnnotationRect[] = [];
  if (!(page.width > 0) || !(page.height > 0)) return out;
  for (const b of lineBoxes) {
    if (!(b.width > 0) || !(b.height > 0)) continue;
    const x = clamp01((b.left - page.left) / page.width);
    const y = clamp01((b.top - page.top) / page.height);
    const w = Math.min(1 - x, b.width / page.width);
    const h = Math.min(1 - y, b.height / page.height);
    if (w > 0 && h > 0) out.push({ x, y, w, h });
  }
  return out;
}

/** The note's title: the first 60 characters of its text, or "Empty note". */
export const pinTitle = (text: string | null | undefined) => (text && text.trim() ? text.slice(0, 60) : 'Empty note');

export const countLabel = (n: number) => `${n} ${n === 1 ? 'annotation' : 'annotations'} on this page`;
