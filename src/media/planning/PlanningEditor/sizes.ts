// Sizes that follow from the picture: with L its longer side, strokes, labels
// and stamps scale so they read the same on a small scan and a large film.
import { stampLengthFactor } from './tools';

export interface PictureSize {
  w: number;
  h: number;
}

export type Range = [min: number, max: number];

export interface PlanningSizes {
  defaultStroke: number;
  strokeRange: Range;
  newLabelSize: number;
  /** Null before the size is known: no stamp can be placed then. */
  newStampWeight: number | null;
  duplicateOffset: number;
  stampSizeRange: Range;
  stampWeightRange: Range;
  fontSizeRange: Range;
  lineWeightRange: Range;
  rotationRange: Range;
}

const ROTATION: Range = [-180, 180];

/** The stroke width a picture suggests before the user picks one. */
export const suggestedStroke = (size: PictureSize): number =>
  Math.max(2, Math.round(Math.max(size.w, size.h) / 320));

/**
 * `strokeSetting` is the width the user chose, if any; the editor also stores
 * the suggested width as that setting once the picture has loaded.
 */
export function planningSizes(size: PictureSize | null, strokeSetting?: number | null): PlanningSizes {
  if (!size) {
    return {
      defaultStroke: strokeSetting ?? 4,
      strokeRange: [1, 20],
      newLabelSize: 28,
      newStampWeight: null,
      duplicateOffset: 20,
      stampSizeRange: [20, 800],
      stampWeightRange: [1, 12],
      fontSizeRange: [12, 120],
      lineWeightRange: [1, 20],
      rotationRange: ROTATION,
    };
  }
  const L = Math.max(size.w, size.h);
  return {
    defaultStroke: strokeSetting ?? suggestedStroke(size),
    strokeRange: [1, Math.max(8, Math.round(L / 60))],
    newLabelSize: Math.max(12, Math.round(L * 0.05)),
    newStampWeight: Math.max(2, L / 380),
    duplicateOffset: L * 0.03,
    stampSizeRange: [Math.max(20, size.w * 0.03), L * 1.1],
    stampWeightRange: [1, Math.max(6, L / 100)],
    fontSizeRange: [Math.max(10, size.w * 0.015), size.w * 0.14],
    lineWeightRange: [1, Math.max(8, L / 60)],
    rotationRange: ROTATION,
  };
}

/** A new stamp's length on a picture of this size. */
export const newStampLength = (kind: string, size: PictureSize): number =>
  Math.max(size.w, size.h) * stampLengthFactor(kind);

/**
 * The "Font size" slider's range for a label of size `current`. The picture's
 * range alone can miss the label (a portrait picture's new labels start above
 * its maximum) or be upside down (below 72 px wide), so it is widened to hold
 * the current size and never has min above max.
 */
export function labelFontSizeRange(base: Range, current: number): Range {
  const min = Number.isFinite(current) ? Math.min(base[0], current) : base[0];
  const max = Number.isFinite(current) ? Math.max(base[1], current) : base[1];
  return [min, Math.max(min, max)];
}
