import { planningObjectShapes } from './geometry';
import { renderShape } from './renderShape';
import type { PlanningObject } from './types';

/** The halo of the selected object. */
export function SelectionHalo({ o }: { o: PlanningObject }) {
  const shapes = planningObjectShapes(o);
  return shapes ? renderShape(shapes.halo) : null;
}
