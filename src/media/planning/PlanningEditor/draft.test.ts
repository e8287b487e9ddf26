// Drafts while drawing: spacing of freehand points and what a release adds.
import { describe, expect, it } from 'vitest';
import type { LineObject, PenObject, Point } from '../objects/types';
import { extendDraft, finishDraft } from './draft';

const pen = (pts: Point[]): PenObject => ({ id: 'o1', type: 'pen', color: '#f00', pts, w: 5 });
const line = (x2: number, y2: number): LineObject =>
  ({ id: 'o2', type: 'line', color: '#f00', x1: 10, y1: 10, x2, y2, w: 5, arrow: false });

describe('planning drafts', () => {
  it.each<[string, Point, number]>([
    ['closer than 0.6 × stroke: dropped', [12.9, 0], 1],
    ['exactly 0.6 × stroke: kept', [13, 0], 2],
    ['far: kept', [40, 30], 2],
  ])('freehand point %s', (_name, p, count) => {
    expect((extendDraft(pen([[10, 0]]), p, 5) as PenObject).pts).toHaveLength(count);
  });

  it('moves the end of a line draft', () => {
    expect(extendDraft(line(10, 10), [30, 40], 5)).toMatchObject({ x1: 10, y1: 10, x2: 30, y2: 40 });
  });

  it.each<[string, PenObject | LineObject, boolean]>([
    ['a click with Draw (one point)', pen([[1, 1]]), false],
    ['a two-point stroke', pen([[1, 1], [9, 9]]), true],
    ['a 3 px line', line(13, 10), false],
    ['a 4 px line', line(10, 14), false],
    ['a 4.1 px line', line(14.1, 10), true],
  ])('%s is added: %s', (_name, draft, added) => {
    expect(finishDraft(draft)).toBe(added ? draft : null);
  });
});
