import type { SVGProps } from 'react';
import { planningObjectShapes } from './geometry';
import { renderShape } from './renderShape';
import type { PlanningObject } from './types';

/** Pointer handlers and style the editor puts on an object's hit area. */
export type PlanningHitProps = Omit<SVGProps<SVGElement>, 'ref'>;

/**
 * One object of a planning layer. With `hitProps`, an invisible hit area
 * carrying them lies on top of the drawing, so thin strokes stay easy to pick.
 */
export function PlanningObjectView({ o, hitProps }: { o: PlanningObject; hitProps?: PlanningHitProps }) {
  const shapes = planningObjectShapes(o);
  if (!shapes) return null;
  return (
    <g data-object-id={o.id}>
      {shapes.drawing.map((s, i) => renderShape(s, i))}
      {hitProps && renderShape(shapes.hit, 'hit', { ...hitProps, 'data-hit': '' })}
    </g>
  );
}
