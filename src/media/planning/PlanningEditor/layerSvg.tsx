import { renderToStaticMarkup } from 'react-dom/server';
import { PlanningObjectView } from '../objects/PlanningObjectView';
import type { PlanningObject } from '../objects/types';

/**
 * The drawn objects (no halo, no draft, no hit areas) as a standalone SVG
 * document of the picture's size, to be painted over the picture when a layer
 * is flattened.
 */
export function planningLayerSvg(objects: PlanningObject[], w: number, h: number): string {
  return renderToStaticMarkup(
    <svg xmlns="http://www.w3.org/2000/svg" width={w} height={h} viewBox={`0 0 ${w} ${h}`}>
      {objects.map((o) => <PlanningObjectView key={o.id} o={o} />)}
    </svg>,
  );
}
