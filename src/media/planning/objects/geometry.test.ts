// Drawing geometry of planning objects and stamps, without a page.
import { describe, expect, it } from 'vitest';
import {
  arrowHeadEnds, framedBoxContains, implantHitBox, planningObjectShapes, polylinePath, textHitBox, translatePlanningObject,
} from './geometry';
import type { Shape } from './shape';
import { plateHoleYs, stampShapes } from './stamps';
import type { ImplantObject, LineObject, PlanningObject, TextObject } from './types';

const flat = (shapes: Shape[]): Shape[] => shapes.flatMap((s) => [s, ...flat(s.children ?? [])]);
const ofTag = (shapes: Shape[], tag: Shape['tag']) => flat(shapes).filter((s) => s.tag === tag);

const line = (over: Partial<LineObject> = {}): LineObject =>
  ({ id: 'l', type: 'line', color: '#ef4444', x1: 0, y1: 0, x2: 100, y2: 0, w: 2, arrow: true, ...over });
const label = (text: string): TextObject =>
  ({ id: 't', type: 'text', color: '#fff', x: 50, y: 60, text, size: 20, rot: 0 });
const stamp = (over: Partial<ImplantObject> = {}): ImplantObject =>
  ({ id: 'i', type: 'implant', color: '#fff', kind: 'plateLocking', x: 500, y: 400, rot: 0, len: 200, w: 3, ...over });

describe('stamp geometry', () => {
  it('spreads the holes of a plate evenly between its ends', () => {
    const ys = plateHoleYs(100);
    expect(ys).toHaveLength(4);
    [-38, -12.67, 12.67, 38].forEach((y, i) => expect(ys[i]).toBeCloseTo(y, 2));
    // A locking hole is two rings; a compression hole one ellipse.
    expect(ofTag(stampShapes('plateLocking', 100, 3, '#fff'), 'circle')).toHaveLength(8);
    expect(ofTag(stampShapes('plateCompression', 100, 3, '#fff'), 'ellipse').map((e) => e.attrs.cy)).toEqual(ys);
  });

  it.each([
    ['short screw keeps the minimum', 40, 3],
    ['long screw scales', 200, 12],
  ])('%s: shaft width s = max(3, 0.06 len)', (_name, len, s) => {
    const [shaft, head] = stampShapes('screwCortical', len, 99, '#fff');
    expect(shaft.attrs).toMatchObject({ x1: 0, y1: -len / 2 + 2 * s, y2: len / 2 - 3 * s, strokeWidth: s });
    expect(head.attrs).toMatchObject({ y1: -len / 2, strokeWidth: 1.2 * s });
  });

  it('draws the head at -len/2 and the tip at +len/2', () => {
    const tip = ofTag(stampShapes('screwCortical', 100, 3, '#fff'), 'polygon')[0];
    expect(tip.attrs.points).toBe('-6,32 6,32 0,50');
    expect(tip.attrs.fill).toBe('#fff');
  });

  it('threads a cancellous screw only towards its tip, coarser', () => {
    const threads = (kind: string) => ofTag(stampShapes(kind, 200, 3, '#fff'), 'line').slice(2);
    const cancellous = threads('screwCancellous');
    expect(cancellous[0].attrs.y1).toBeCloseTo(100 - 0.42 * 200);
    expect(cancellous.length).toBeLessThan(threads('screwCortical').length);
    // Two more head bars on a locking screw.
    expect(threads('screwLocking')).toHaveLength(threads('screwCortical').length + 2);
  });

  it.each([
    ['screw', 'screwCortical'],
    ['plate', 'plateLocking'],
  ])('draws the older kind "%s" as %s', (old, now) => {
    expect(stampShapes(old, 120, 3, '#fff')).toEqual(stampShapes(now, 120, 3, '#fff'));
    expect(stampShapes(old, 120, 3, '#fff').length).toBeGreaterThan(0);
  });

  it.each(['nail', 'kwire', 'clampPointed', 'clampBone', 'clampVerbrugge'])('draws %s inside its hit box', (kind) => {
    const shapes = flat(stampShapes(kind, 100, 3, '#abc'));
    expect(shapes.length).toBeGreaterThan(3);
    for (const s of shapes) {
      for (const k of ['y', 'y1', 'y2', 'cy']) if (k in s.attrs) expect(Math.abs(Number(s.attrs[k]))).toBeLessThanOrEqual(58);
      for (const k of ['x1', 'x2', 'cx']) if (k in s.attrs) expect(Math.abs(Number(s.attrs[k]))).toBeLessThanOrEqual(42);
      expect(s.attrs.fill === 'none' || s.attrs.fill === '#abc').toBe(true);
    }
  });

  it('draws nothing for an unknown kind, not even for inherited names', () => {
    expect(stampShapes('bananaPlate', 100, 3, '#fff')).toEqual([]);
    expect(stampShapes('toString', 100, 3, '#fff')).toEqual([]);
    const o = planningObjectShapes(stamp({ kind: 'bananaPlate' }));
    expect(o?.drawing[0].children).toEqual([]);
    // Still selectable, so it can be deleted.
    expect(o?.hit.children).toHaveLength(1);
  });
});

describe('object drawing', () => {
  it('puts arrowheads of max(10, 3.2 w) at ±π/7 from the end point', () => {
    for (const w of [1, 5]) {
      const len = Math.max(10, 3.2 * w);
      const [a, b] = arrowHeadEnds(line({ w }));
      expect(a[0]).toBeCloseTo(100 - len * Math.cos(Math.PI / 7));
      expect(a[1]).toBeCloseTo(len * Math.sin(Math.PI / 7));
      expect(b[1]).toBeCloseTo(-len * Math.sin(Math.PI / 7));
    }
    expect(planningObjectShapes(line())?.drawing).toHaveLength(3);
    expect(planningObjectShapes(line({ arrow: false }))?.drawing).toHaveLength(1);
  });

  it.each([
    ['empty label', '', 1],
    ['one emoji counts once', '🦴', 1],
    ['word', 'Fx', 2],
  ])('%s: hit box %i character(s) wide, centred', (_name, text, chars) => {
    const box = textHitBox(label(text));
    expect(box).toEqual({ x: (-chars * 20 * 0.62) / 2, y: -14, width: chars * 20 * 0.62, height: 28 });
  });

  it('draws an empty label as a blank with its outline beneath the fill', () => {
    const text = ofTag(planningObjectShapes(label(''))!.drawing, 'text')[0];
    expect(text.text).toBe(' ');
    expect(text.attrs).toMatchObject({ paintOrder: 'stroke', stroke: 'rgba(0,0,0,0.55)', strokeWidth: 1.2, fontWeight: 700 });
  });

  it('catches the pointer of a stamp turned 90° clockwise along its turned axis', () => {
    const o = stamp({ rot: 90 });
    const box = implantHitBox(o);
    expect(framedBoxContains(box, o, o.x + 0.55 * o.len, o.y)).toBe(true);
    expect(framedBoxContains(box, o, o.x, o.y + 0.5 * o.len)).toBe(false);
    expect(framedBoxContains(box, stamp(), 500, 400 + 0.5 * 200)).toBe(true);
  });

  it.each<[string, PlanningObject]>([
    ['pen', { id: 'p', type: 'pen', color: '#f00', pts: [[0, 0], [5, 5]], w: 1 }],
    ['outline', { id: 'o', type: 'outline', color: '#f00', pts: [[0, 0], [5, 5], [0, 5]], w: 30 }],
    ['line', line({ w: 1 })],
  ])('%s: hit stroke at least 14 px wide, invisible', (_name, o) => {
    const { hit, halo } = planningObjectShapes(o)!;
    expect(hit.attrs.strokeWidth).toBe(Math.max(14, o.type === 'outline' ? 42 : 13));
    expect(hit.attrs.stroke).toBe('transparent');
    expect(halo.attrs).toMatchObject({ stroke: '#38bdf8', opacity: 0.5, strokeWidth: (o as { w: number }).w + 8 });
  });

  it('fills an outline lightly and lets its inside catch the pointer', () => {
    const { drawing, hit } = planningObjectShapes({ id: 'o', type: 'outline', color: '#22c55e', pts: [[0, 0], [9, 0]], w: 2 })!;
    expect(drawing[0].attrs).toMatchObject({ fill: '#22c55e22', d: 'M 0,0 L 9,0 Z' });
    expect(hit.attrs.pointerEvents).toBe('all');
  });
});

describe('polylinePath', () => {
  it.each([
    [[], false, ''],
    [[], true, ''],
    [[[1, 2]], false, 'M 1,2'],
    [[[1, 2], [3.5, -4]], false, 'M 1,2 L 3.5,-4'],
    [[[1, 2], [3, 4], [5, 6]], true, 'M 1,2 L 3,4 L 5,6 Z'],
  ] as [[number, number][], boolean, string][])('%j closed=%s → %j', (pts, closed, d) => {
    expect(polylinePath(pts, closed)).toBe(d);
  });
});

describe('translatePlanningObject', () => {
  it.each<[PlanningObject, Partial<PlanningObject>]>([
    [{ id: 'p', type: 'pen', color: '#f00', pts: [[0, 0], [5, 5]], w: 1 }, { pts: [[3, -2], [8, 3]] }],
    [{ id: 'o', type: 'outline', color: '#f00', pts: [[1, 1], [2, 2], [3, 1]], w: 1 }, { pts: [[4, -1], [5, 0], [6, -1]] }],
    [line(), { x1: 3, y1: -2, x2: 103, y2: -2 }],
    [label('a'), { x: 53, y: 58 }],
    [stamp({ rot: 45 }), { x: 503, y: 398, rot: 45, len: 200 }],
  ])('moves a $type by (3, -2) and leaves the original alone', (o, moved) => {
    const before = structuredClone(o);
    const out = translatePlanningObject(o, 3, -2);
    expect(out).toEqual({ ...o, ...moved });
    expect(o).toEqual(before);
  });
});
