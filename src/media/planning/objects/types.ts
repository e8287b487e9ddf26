// The objects of a planning layer. Coordinates and lengths are pixels of the
// source picture, origin at its top-left.

export type Point = [number, number];

interface Base {
  id: string;
  color: string;
}

export interface PenObject extends Base {
  type: 'pen';
  pts: Point[];
  w: number;
}

export interface OutlineObject extends Base {
  type: 'outline';
  pts: Point[];
  w: number;
}

export interface LineObject extends Base {
  type: 'line';
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  w: number;
  arrow: boolean;
}

export interface TextObject extends Base {
  type: 'text';
  x: number;
  y: number;
  text: string;
  size: number;
  rot: number;
}

export interface ImplantObject extends Base {
  type: 'implant';
  /** A stamp kind; layers of older versions also hold "screw" and "plate", and unknown kinds are kept as they are. */
  kind: string;
  x: number;
  y: number;
  rot: number;
  len: number;
  w: number;
}

export type PlanningObject = PenObject | OutlineObject | LineObject | TextObject | ImplantObject;

export interface ImageAnnotation {
  version: 1;
  w: number | null;
  h: number | null;
  objects: PlanningObject[];
  planMediaId: number | null;
}
