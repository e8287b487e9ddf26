// Whole-list undo and redo, capped at sixty steps each.
import { describe, expect, it } from 'vitest';
import type { PlanningObject, TextObject } from '../objects/types';
import { HISTORY_LIMIT, applyChange, emptyHistory, recordMove, redoChange, undoChange } from './history';
import { newPlanningObjectId } from './objectId';

const label = (n: number, x = n): TextObject =>
  ({ id: `o${n}`, type: 'text', color: '#fff', x, y: n, text: String(n), size: 12, rot: 0 });
const ids = (objects: PlanningObject[]) => objects.map((o) => o.id);

describe('planning history', () => {
  it('keeps only the newest 60 undo steps after 61 changes', () => {
    let h = emptyHistory();
    for (let i = 1; i <= 61; i++) h = applyChange(h, [...h.objects, label(i)]);
    expect(h.undo).toHaveLength(HISTORY_LIMIT);
    // The oldest step (the empty list) is gone: undoing everything leaves the first object.
    for (let i = 0; i < 70; i++) h = undoChange(h);
    expect(ids(h.objects)).toEqual(['o1']);
    expect(h.redo).toHaveLength(HISTORY_LIMIT);
  });

  it('undoes and redoes in order, and a new change empties the redo stack', () => {
    let h = applyChange(applyChange(emptyHistory(), [label(1)]), [label(1), label(2)]);
    h = undoChange(h);
    expect(ids(h.objects)).toEqual(['o1']);
    h = undoChange(h);
    expect(h.objects).toEqual([]);
    h = redoChange(h);
    expect(ids(h.objects)).toEqual(['o1']);
    expect(ids(h.redo[0])).toEqual(['o1', 'o2']);
    h = applyChange(h, []);
    expect(h.redo).toEqual([]);
    expect(redoChange(h)).toBe(h);
    expect(undoChange(emptyHistory())).toEqual(emptyHistory());
  });

  it('records a live move as one step back to the list from before the move', () => {
    const before = [label(1)];
    const moved = { ...emptyHistory([label(1, 50)]), redo: [[label(9)]] };
    const h = recordMove(moved, before);
    expect(h.redo).toEqual([]);
    expect((undoChange(h).objects[0] as { x: number }).x).toBe(1);
  });
});

describe('newPlanningObjectId', () => {
  it.each([
    [0, () => 0, 'o000000'],
    [1_700_000_000_000, () => 0.999, 'oloyw3v28zzzzz'],
  ])('at %i ms', (now, random, id) => {
    expect(newPlanningObjectId(now, random)).toBe(id);
  });
});
