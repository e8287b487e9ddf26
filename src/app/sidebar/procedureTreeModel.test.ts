// The procedure tree's rows as plain data.
import { describe, expect, it } from 'vitest';
import type { Procedure, Subspecialty } from '../../db';
import { buildTree, markRows, treeRows } from './procedureTreeModel';

const subs = [{ id: 'knee', name: 'Knee' }, { id: 'hand', name: 'Hand' }] as Subspecialty[];
const procs = ['a', 'b', 'c'].map((id) => ({ id, name: `Proc ${id}`, subspecialty_id: id === 'c' ? 'hand' : 'knee' })) as Procedure[];
const rows = treeRows(buildTree(subs, procs, ''), { knee: true, hand: true }, {});

describe('marking the tree rows', () => {
  it('copies only the rows a mark lands on and passes every other row through as the same object', () => {
    const shown = markRows(rows, 'a', { dragged: 'hand', procMarker: 'c', subMarker: 'knee' });
    expect(shown.map((r) => r.key)).toEqual(rows.map((r) => r.key));
    const marks = shown.map((r, i) => (r === rows[i] ? 'same' : [r.selected, r.dragging, r.marked].join(' ')));
    // s:knee, p:a, p:b, s:hand, p:c
    expect(marks).toEqual(['false false true', 'true false false', 'same', 'false true false', 'false false true']);
    expect(markRows(rows, null, { dragged: null, procMarker: null, subMarker: null }).every((r, i) => r === rows[i])).toBe(true);
  });
});
