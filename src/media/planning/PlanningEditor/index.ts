export {
  IMPLANT_STAMPS, INITIAL_PLANNING_COLOR, LENGTH_KINDS, PLANNING_COLORS, PLANNING_TOOLS, UNKNOWN_STAMP_LENGTH_FACTOR,
  stampLengthFactor, type ImplantStamp, type PlanningTool, type PlanningToolId,
} from './tools';
export {
  labelFontSizeRange, newStampLength, planningSizes, suggestedStroke, type PictureSize, type PlanningSizes, type Range,
} from './sizes';
export {
  HISTORY_LIMIT, applyChange, emptyHistory, recordMove, redoChange, undoChange, type PlanningHistory,
} from './history';
export { newPlanningObjectId } from './objectId';
export { planningLayerSvg } from './layerSvg';
export { StampIcon } from './StampIcon';
export { planPictureName, planningDisplayName, plannedExportName, saveFailedText } from './names';
export { extendDraft, finishDraft, type PlanningDraft } from './draft';
export { PlanningEditor, type PlanningEditorProps } from './PlanningEditor';
export { flattenPlanningLayer, pictureBytesUrl, IMAGE_NOT_READY } from './flatten';
