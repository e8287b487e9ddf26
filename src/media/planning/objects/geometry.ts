// How each planning object is drawn, where it catches the pointer and how its
// selection halo looks, as plain shapes (see shape.ts).
import { groupAt, shape, type Shape } from './shape';
import { stampShapes } from './stamps';
import type { ImplantObject, LineObject, PlanningObject, Point, TextObject } from './types';

export const SELECTION_COLOR = '#38bdf8';
export const LABEL_FONT = "'Segoe UI', system-ui, sans-serif";
const LABEL_OUTLINE = 'rgba(0,0,0,0.55)';

export function polylinePath(points: Point[], closed: boolean): string {
  if (points.length === 0) return '';
  const [first, ...rest] = points;
  let d = `M ${first[0]},${first[1]}`;
  for (const [x, y] of rest) d += ` L ${x},${y}`;
  return closed ? `${d} Z` : d;
}

export function translatePlanningObject<T extends PlanningObject>(o: T, dx: number, dy: number): T {
  switch (o.type) {
    case 'pen':
    case 'outline':
      return { ...o, pts: o.pts.map(([x, y]) => [x + dx, y + dy] as Point) };
    case 'line':
      return { ...o, x1: o.x1 + dx, y1: o.y1 + dy, x2: o.x2 + dx, y2: o.y2 + dy };
    case 'text':
    case 'implant':
      return { ...o, x: o.x + dx, y: o.y + dy };
    default:
      return { ...(o as T) };
  }
}

/** Thin strokes stay easy to pick. */
export const hitStrokeWidth = (w: number): number => Math.max(14, w + 12);

/** The two strokes of an arrowhead at (x2, y2), pointing back along the line at ±π/7. */
export function arrowHeadEnds(o: LineObject): [Point, Point] {
  const angle = Math.atan2(o.y2 - o.y1, o.x2 - o.x1);
  const len = Math.max(10, 3.2 * o.w);
  const end = (a: number): Point => [o.x2 - len * Math.cos(a), o.y2 - len * Math.sin(a)];
  return [end(angle - Math.PI / 7), end(angle + Math.PI / 7)];
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A label's hit box in its own frame; an empty label is still one character wide. */
export function textHitBox(o: TextObject): Box {
  const width = Math.max(1, Array.from(o.text ?? '').length) * o.size * 0.62;
  const height = 1.4 * o.size;
  return { x: -width / 2, y: -height / 2, width, height };
}

/** A stamp's hit box in its own frame. */
export const implantHitBox = (o: ImplantObject): Box =>
  ({ x: -0.42 * o.len, y: -0.58 * o.len, width: 0.84 * o.len, height: 1.16 * o.len });

/** Whether a point in picture pixels lies in a box of the frame moved to (x, y) and turned by `rot` degrees clockwise. */
export function framedBoxContains(box: Box, frame: { x: number; y: number; rot: number }, px: number, py: number): boolean {
  const a = (-frame.rot * Math.PI) / 180;
  const dx = px - frame.x;
  const dy = py - frame.y;
  const lx = dx * Math.cos(a) - dy * Math.sin(a);
  const ly = dx * Math.sin(a) + dy * Math.cos(a);
  return lx >= box.x && lx <= box.x + box.width && ly >= box.y && ly <= box.y + box.height;
}

const rectOf = (b: Box, attrs: Shape['attrs']): Shape =>
  shape('rect', { x: b.x, y: b.y, width: b.width, height: b.height, ...attrs });

const strokeOf = (color: string, w: number) =>
  ({ stroke: color, strokeWidth: w, strokeLinecap: 'round', strokeLinejoin: 'round' });

// Invisible but painted, so the pointer still lands on them.
const INVISIBLE_STROKE = { stroke: 'transparent', fill: 'none', pointerEvents: 'stroke' };
const INVISIBLE_AREA = { stroke: 'transparent', fill: 'transparent', pointerEvents: 'all' };
const HALO = { stroke: SELECTION_COLOR, opacity: 0.5, fill: 'none', pointerEvents: 'none' };
const DASHED_HALO = { stroke: SELECTION_COLOR, strokeWidth: 2, fill: 'none', pointerEvents: 'none' };

export interface ObjectShapes {
  drawing: Shape[];
  hit: Shape;
  halo: Shape;
}

function lineShapes(o: LineObject): ObjectShapes {
  const seg = { x1: o.x1, y1: o.y1, x2: o.x2, y2: o.y2 };
  const stroke = { ...strokeOf(o.color, o.w), fill: 'none' };
  const drawing = [shape('line', { ...seg, ...stroke })];
  if (o.arrow) {
    for (const [x, y] of arrowHeadEnds(o)) drawing.push(shape('line', { x1: o.x2, y1: o.y2, x2: x, y2: y, ...stroke }));
  }
  return {
    drawing,
    hit: shape('line', { ...seg, ...INVISIBLE_STROKE, strokeWidth: hitStrokeWidth(o.w), strokeLinecap: 'round' }),
    halo: shape('line', { ...seg, ...HALO, strokeWidth: o.w + 8, strokeLinecap: 'round' }),
  };
}

function textShapes(o: TextObject): ObjectShapes {
  const box = textHitBox(o);
  const halo = { x: box.x - 4, y: -0.8 * o.size, width: box.width + 8, height: 1.6 * o.size };
  const label = shape('text', {
    x: 0,
    y: 0,
    textAnchor: 'middle',
    dominantBaseline: 'central',
    fontFamily: LABEL_FONT,
    fontWeight: 700,
    fontSize: o.size,
    fill: o.color,
    stroke: LABEL_OUTLINE,
    strokeWidth: Math.max(1, 0.06 * o.size),
    strokeLinejoin: 'round',
    paintOrder: 'stroke',
  });
  label.text = o.text || ' ';
  return {
    drawing: [groupAt(o.x, o.y, o.rot, [label])],
    hit: groupAt(o.x, o.y, o.rot, [rectOf(box, INVISIBLE_AREA)]),
    halo: groupAt(o.x, o.y, o.rot, [rectOf(halo, { ...DASHED_HALO, rx: 4, strokeDasharray: '6 5' })]),
  };
}

function implantShapes(o: ImplantObject): ObjectShapes {
  const box = implantHitBox(o);
  return {
    drawing: [groupAt(o.x, o.y, o.rot, stampShapes(o.kind, o.len, o.w, o.color))],
    hit: groupAt(o.x, o.y, o.rot, [rectOf(box, INVISIBLE_AREA)]),
    halo: groupAt(o.x, o.y, o.rot, [rectOf(box, { ...DASHED_HALO, rx: 8, strokeDasharray: '7 6' })]),
  };
}

/** The drawing, hit area and halo of one object; an object of an unknown type draws nothing. */
export function planningObjectShapes(o: PlanningObject): ObjectShapes | null {
  switch (o.type) {
    case 'pen':
    case 'outline': {
      const closed = o.type === 'outline';
      const d = polylinePath(o.pts, closed);
      return {
        drawing: [shape('path', { d, ...strokeOf(o.color, o.w), fill: closed ? `${o.color}22` : 'none' })],
        hit: shape('path', {
          d,
          ...(closed ? INVISIBLE_AREA : INVISIBLE_STROKE),
          strokeWidth: hitStrokeWidth(o.w),
          strokeLinecap: 'round',
          strokeLinejoin: 'round',
        }),
        halo: shape('path', { d, ...HALO, strokeWidth: o.w + 8, strokeLinecap: 'round', strokeLinejoin: 'round' }),
      };
    }
    case 'line':
      return lineShapes(o);
    case 'text':
      return textShapes(o);
    case 'implant':
      return implantShapes(o);
    default:
      return null;
  }
}

