// A drawing as plain data: an SVG element name, its attributes (React's
// spelling) and its children. Geometry builds these without a page; one
// renderer turns them into React elements, so the editor, the flattened copy
// and the tests all see the same drawing.

export type ShapeTag = 'g' | 'path' | 'line' | 'circle' | 'ellipse' | 'rect' | 'polygon' | 'text';

export interface Shape {
  tag: ShapeTag;
  attrs: Record<string, string | number>;
  children?: Shape[];
  text?: string;
}

export const shape = (tag: ShapeTag, attrs: Shape['attrs'], children?: Shape[]): Shape =>
  children ? { tag, attrs, children } : { tag, attrs };

/** A number for a path or points text, short enough to keep flattened layers small. */
export const num = (n: number): string => String(Math.round(n * 1000) / 1000);

export const xy = (x: number, y: number): string => `${num(x)},${num(y)}`;

export const groupAt = (x: number, y: number, rot: number, children: Shape[]): Shape =>
  shape('g', { transform: `translate(${num(x)} ${num(y)}) rotate(${num(rot)})` }, children);
