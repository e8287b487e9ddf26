// Stamp drawings in their own frame: centre at the origin, axis vertical, head
// or handle at y = -len/2, tip or jaws at y = +len/2. Outlines are not filled;
// lines have round caps.
import { shape, xy, type Shape } from './shape';

const stroked = (color: string, width: number) =>
  ({ stroke: color, strokeWidth: width, fill: 'none', strokeLinecap: 'round', strokeLinejoin: 'round' });

const bar = (x1: number, y1: number, x2: number, y2: number, color: string, width: number): Shape =>
  shape('line', { x1, y1, x2, y2, ...stroked(color, width) });

const ring = (cx: number, cy: number, r: number, color: string, width: number): Shape =>
  shape('circle', { cx, cy, r, ...stroked(color, width) });

const filledTriangle = (pts: [number, number][], color: string): Shape =>
  shape('polygon', { points: pts.map(([x, y]) => xy(x, y)).join(' '), fill: color, stroke: 'none' });

export interface ScrewOptions {
  thread: 'fine' | 'coarse';
  partial?: boolean;
  lockingHead?: boolean;
}

/** The weight is not used: every width of a screw follows from its length. */
export function drawScrew(L: number, color: string, opts: ScrewOptions): Shape[] {
  const s = Math.max(3, 0.06 * L);
  const top = -L / 2;
  const bottom = L / 2;
  const out = [bar(0, top + 2 * s, 0, bottom - 3 * s, color, s), bar(-2.1 * s, top, 2.1 * s, top, color, 1.2 * s)];
  if (opts.lockingHead) {
    for (const y of [top + 0.9 * s, top + 1.8 * s]) out.push(bar(-1.9 * s, y, 1.9 * s, y, color, Math.max(1, 0.5 * s)));
  }
  const [pitch, half] = opts.thread === 'fine' ? [2.1 * s, 1.6 * s] : [3.1 * s, 2 * s];
  for (let y = opts.partial ? bottom - 0.42 * L : top + 3 * s; y < bottom - 3.5 * s; y += pitch) {
    out.push(bar(-half, y, half, y + s, color, Math.max(1, 0.5 * s)));
  }
  out.push(filledTriangle([[-s, bottom - 3 * s], [s, bottom - 3 * s], [0, bottom]], color));
  return out;
}

/** Centre heights of the holes of a plate of length L. */
export function plateHoleYs(L: number): number[] {
  const a = Math.max(6, 0.1 * L);
  const top = -L / 2;
  const n = Math.max(2, Math.round(L / (2.6 * a)));
  return Array.from({ length: n }, (_, i) => top + 1.2 * a + ((L - 2.4 * a) * i) / (n - 1));
}

export function drawPlate(L: number, t: number, color: string, holes: 'locking' | 'compression'): Shape[] {
  const a = Math.max(6, 0.1 * L);
  const out = [shape('rect', { x: -a, y: -L / 2, width: 2 * a, height: L, rx: a, ...stroked(color, t) })];
  const holeWidth = Math.max(1.5, 0.7 * t);
  for (const cy of plateHoleYs(L)) {
    if (holes === 'compression') {
      out.push(shape('ellipse', { cx: 0, cy, rx: 0.4 * a, ry: 0.74 * a, ...stroked(color, holeWidth) }));
    } else {
      out.push(ring(0, cy, 0.54 * a, color, holeWidth), ring(0, cy, 0.3 * a, color, Math.max(1, 0.5 * t)));
    }
  }
  return out;
}

export function drawNail(L: number, t: number, color: string): Shape[] {
  const r = Math.max(5, 0.045 * L);
  const top = -L / 2;
  const bottom = L / 2;
  const holes = [top + 2.6 * r, top + 5.2 * r, bottom - 2.6 * r, bottom - 5.2 * r];
  return [
    shape('rect', { x: -r, y: top, width: 2 * r, height: L, rx: r, ...stroked(color, t) }),
    ...holes.map((cy) => ring(0, cy, 0.5 * r, color, Math.max(1.5, 0.7 * t))),
  ];
}

export function drawKwire(L: number, t: number, color: string): Shape[] {
  const w = Math.max(2, 0.7 * t);
  const top = -L / 2;
  const bottom = L / 2;
  return [
    bar(0, top, 0, bottom - 0.05 * L, color, w),
    bar(0, top, 0.12 * L, top - 0.04 * L, color, w),
    bar(0, bottom, -0.04 * L, bottom - 0.06 * L, color, w),
    bar(0, bottom, 0.04 * L, bottom - 0.06 * L, color, w),
  ];
}

/** What the pointed and the bone clamp share: sizes, finger rings and ratchet. */
function clampFrame(L: number, t: number, color: string) {
  const d = Math.max(2, t);
  const p = -0.05 * L;
  const r = 0.15 * L;
  const u = 0.085 * L;
  const top = -L / 2;
  const handle = (k: number) => `M ${xy(k * r, top)} C ${xy(k * r, top + 0.22 * L)} ${xy(0, p - 0.05 * L)} ${xy(0, p)}`;
  const common = [
    ring(-r, top, u, color, d),
    ring(r, top, u, color, d),
    bar(-0.05 * L, p + 0.16 * L, 0.05 * L, p + 0.16 * L, color, Math.max(1.5, 0.7 * d)),
  ];
  return { d, p, u, bottom: L / 2, handle, common, arm: (path: string) => shape('path', { d: path, ...stroked(color, d) }) };
}

export function drawPointedClamp(L: number, t: number, color: string): Shape[] {
  const { p, u, bottom, handle, common, arm } = clampFrame(L, t, color);
  const q = 0.16 * L;
  const arms = [-1, 1].map((k) =>
    arm(`${handle(k)} C ${xy(0, p + 0.05 * L)} ${xy(-k * q, bottom - 0.22 * L)} ${xy(-k * q, bottom)}`));
  const points = [-q, q].map((x) => filledTriangle([[x - 0.5 * u, bottom - u], [x + 0.5 * u, bottom - u], [x, bottom]], color));
  return [...arms, ...common, ...points];
}

export function drawBoneClamp(L: number, t: number, color: string): Shape[] {
  const { d, p, bottom, handle, common, arm } = clampFrame(L, t, color);
  const j = 0.28 * L;
  const arms = [-1, 1].map((k) => arm(
    `${handle(k)} C ${xy(0, p + 0.05 * L)} ${xy(-k * j, p + 0.14 * L)} ${xy(-k * j, bottom - 0.16 * L)}` +
      ` C ${xy(-k * j, bottom - 0.02 * L)} ${xy(-k * 0.06 * L, bottom)} ${xy(0, bottom)}`));
  const serrations = [0, 1, 2].flatMap((i) => {
    const y = bottom - 0.1 * L - 0.08 * L * i;
    const w = Math.max(1, 0.5 * d);
    return [bar(-0.72 * j, y, -0.38 * j, y, color, w), bar(0.38 * j, y, 0.72 * j, y, color, w)];
  });
  return [...arms, ...common, ...serrations];
}

export function drawVerbruggeClamp(L: number, t: number, color: string): Shape[] {
  const a = Math.max(2, t);
  const top = -L / 2;
  const bottom = L / 2;
  const hook = `M ${xy(0, bottom - 0.12 * L)} C ${xy(0, bottom)} ${xy(-0.18 * L, bottom)} ${xy(-0.2 * L, bottom - 0.08 * L)}`;
  const ticks = [0, 1, 2, 3, 4].map((i) => {
    const y = top + 0.3 * L + 0.08 * L * i;
    return bar(0, y, 0.06 * L, y, color, Math.max(1, 0.6 * a));
  });
  return [
    bar(0, top, 0, bottom - 0.12 * L, color, a),
    shape('path', { d: hook, ...stroked(color, a) }),
    bar(0, top + 0.2 * L, 0.24 * L, top + 0.2 * L, color, a),
    bar(0.24 * L, top + 0.2 * L, 0.24 * L, top + 0.28 * L, color, a),
    ring(0, top, 0.05 * L, color, a),
    ...ticks,
  ];
}

type StampDrawing = (L: number, t: number, color: string) => Shape[];

const STAMP_DRAWINGS: Record<string, StampDrawing> = {
  screwCortical: (L, _t, c) => drawScrew(L, c, { thread: 'fine' }),
  screwCancellous: (L, _t, c) => drawScrew(L, c, { thread: 'coarse', partial: true }),
  screwLocking: (L, _t, c) => drawScrew(L, c, { thread: 'fine', lockingHead: true }),
  plateLocking: (L, t, c) => drawPlate(L, t, c, 'locking'),
  plateCompression: (L, t, c) => drawPlate(L, t, c, 'compression'),
  nail: drawNail,
  kwire: drawKwire,
  clampPointed: drawPointedClamp,
  clampBone: drawBoneClamp,
  clampVerbrugge: drawVerbruggeClamp,
  // Kinds of layers saved by older versions.
  screw: (L, _t, c) => drawScrew(L, c, { thread: 'fine' }),
  plate: (L, t, c) => drawPlate(L, t, c, 'locking'),
};

/** The drawing of a stamp kind; empty for a kind this version does not know. */
export function stampShapes(kind: string, len: number, weight: number, color: string): Shape[] {
  const draw = Object.hasOwn(STAMP_DRAWINGS, kind) ? STAMP_DRAWINGS[kind] : undefined;
  return draw ? draw(len, weight, color) : [];
}
