import { createElement, type ReactElement } from 'react';
import type { Shape } from './shape';

/** A shape as a React SVG element; `extra` props go on its outermost element. */
export function renderShape(s: Shape, key?: string | number, extra?: object): ReactElement {
  const content = s.text ?? s.children?.map((c, i) => renderShape(c, i));
  return createElement(s.tag, { key, ...s.attrs, ...extra }, content);
}
