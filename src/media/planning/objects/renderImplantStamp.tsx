import type { ReactElement } from 'react';
import { renderShape } from './renderShape';
import { stampShapes } from './stamps';

/** A stamp in its own frame (centre at the origin); nothing for an unknown kind. */
export function renderImplantStamp(kind: string, len: number, weight: number, color: string): ReactElement | null {
  const shapes = stampShapes(kind, len, weight, color);
  return shapes.length ? <g>{shapes.map((s, i) => renderShape(s, i))}</g> : null;
}
