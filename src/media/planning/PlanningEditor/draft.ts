// The object being drawn, from press to release.
import type { LineObject, OutlineObject, PenObject, Point } from '../objects/types';

export type PlanningDraft = PenObject | OutlineObject | LineObject;

/** The next freehand point, unless it lies closer than 0.6 × stroke to the last one (keeps strokes light). */
export function extendDraft(draft: PlanningDraft, p: Point, stroke: number): PlanningDraft {
  if (draft.type === 'line') return { ...draft, x2: p[0], y2: p[1] };
  const last = draft.pts[draft.pts.length - 1];
  if (last && Math.hypot(p[0] - last[0], p[1] - last[1]) < 0.6 * stroke) return draft;
  return { ...draft, pts: [...draft.pts, p] };
}

/** The object a released draft adds: a freehand stroke needs two points, a line more than 4 px. */
export function finishDraft(draft: PlanningDraft): PlanningDraft | null {
  if (draft.type === 'line') return Math.hypot(draft.x2 - draft.x1, draft.y2 - draft.y1) > 4 ? draft : null;
  return draft.pts.length > 1 ? draft : null;
}
