export type { ImageAnnotation, ImplantObject, LineObject, PlanningObject, Point, TextObject } from './types';
export type { Shape } from './shape';
export {
  SELECTION_COLOR, arrowHeadEnds, framedBoxContains, implantHitBox, planningObjectShapes, polylinePath, textHitBox,
  translatePlanningObject,
} from './geometry';
export {
  drawBoneClamp, drawKwire, drawNail, drawPlate, drawPointedClamp, drawScrew, drawVerbruggeClamp, plateHoleYs,
  stampShapes,
} from './stamps';
export { PlanningObjectView, type PlanningHitProps } from './PlanningObjectView';
export { SelectionHalo } from './SelectionHalo';
export { renderImplantStamp } from './renderImplantStamp';
export { renderShape } from './renderShape';
