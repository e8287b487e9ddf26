// Undo and redo keep whole object lists: a layer is small, and a whole list
// restores any change (move, recolour, delete, clear) the same way.
import type { PlanningObject } from '../objects/types';

export const HISTORY_LIMIT = 60;

export interface PlanningHistory {
  objects: PlanningObject[];
  undo: PlanningObject[][];
  redo: PlanningObject[][];
}

const keepNewest = (lists: PlanningObject[][]) => lists.slice(-HISTORY_LIMIT);

export const emptyHistory = (objects: PlanningObject[] = []): PlanningHistory => ({ objects, undo: [], redo: [] });

/** One change of the list: the current list becomes an undo step. */
export const applyChange = (h: PlanningHistory, next: PlanningObject[]): PlanningHistory =>
  ({ objects: next, undo: keepNewest([...h.undo, h.objects]), redo: [] });

/** After a live move: the list from before the move becomes the undo step; the moved list stays. */
export const recordMove = (h: PlanningHistory, before: PlanningObject[]): PlanningHistory =>
  ({ objects: h.objects, undo: keepNewest([...h.undo, before]), redo: [] });

export function undoChange(h: PlanningHistory): PlanningHistory {
  if (h.undo.length === 0) return h;
  return { objects: h.undo[h.undo.length - 1], undo: h.undo.slice(0, -1), redo: [h.objects, ...h.redo].slice(0, HISTORY_LIMIT) };
}

export function redoChange(h: PlanningHistory): PlanningHistory {
  if (h.redo.length === 0) return h;
  return { objects: h.redo[0], undo: keepNewest([...h.undo, h.objects]), redo: h.redo.slice(1) };
}
