/**
 * The tour's rules apart from its drawing: the completion flag, what a
 * marker click leads to, and where labels and the explanation box sit.
 */
import { getBrowserStorage } from '../../db/storage';
import { TOUR_HOTSPOT_POSITIONS, type TourFrame, type TourMarker } from './tourSteps';

export const TOUR_DONE_KEY = 'brisdel_onboarded_v1';

export function isTourDone(): boolean {
  try {
    return getBrowserStorage()?.getItem(TOUR_DONE_KEY) === 'true';
  } catch {
    return false;
  }
}

export function markTourDone(): void {
  try {
    getBrowserStorage()?.setItem(TOUR_DONE_KEY, 'true');
  } catch {
    // a refused write leaves the tour to open again next time
  }
}

export function resetTour(): void {
  try {
    getBrowserStorage()?.removeItem(TOUR_DONE_KEY);
  } catch {
    // nothing stored to remove
  }
}

export const positionOf = (m: TourMarker) => TOUR_HOTSPOT_POSITIONS[m.position];

const advancingMarker = (f: TourFrame | undefined) => f?.markers.find((m) => m.advancing) ?? null;

export interface MarkerOutcome {
  /** The frame index to show after the click. */
  frameIndex: number;
  /** Whether the click moved on to another frame. */
  moved: boolean;
  /** The marker the user is pointed at next, if any. */
  next: TourMarker | null;
  /** The caption of the frame moved to, shown in the explanation. */
  movedCaption: string | null;
}

export function clickMarker(frames: readonly TourFrame[], frameIndex: number, clicked: TourMarker): MarkerOutcome {
  const nextFrame = clicked.advancing && frameIndex + 1 < frames.length ? frames[frameIndex + 1] : undefined;
  let next: TourMarker | null;
  if (nextFrame) next = advancingMarker(nextFrame);
  else if (clicked.advancing) next = null;
  else next = advancingMarker(frames[frameIndex]);
  return {
    frameIndex: nextFrame ? frameIndex + 1 : frameIndex,
    moved: !!nextFrame,
    next,
    movedCaption: nextFrame ? nextFrame.caption : null,
  };
}

/** How the label sits beside its marker. */
export function labelPlacement(x: number, y: number): { horizontal: 'left' | 'right' | 'center'; vertical: 'below' | 'above' } {
  return {
    horizontal: x < 25 ? 'left' : x > 75 ? 'right' : 'center',
    vertical: y < 50 ? 'below' : 'above',
  };
}

/** The corner of the screenshot for the explanation box, away from where the user clicks next. */
export function explanationCorner(reference: { x: number; y: number }): { vertical: 'top' | 'bottom'; horizontal: 'left' | 'right' } {
  return {
    vertical: reference.y < 50 ? 'bottom' : 'top',
    horizontal: reference.x < 50 ? 'right' : 'left',
  };
}

/** Splits a text into plain and emphasised runs, each emphasised phrase at its first place. */
export function emphasisRuns(text: string, phrases: readonly string[] = []): { text: string; strong: boolean }[] {
  const spans: [number, number][] = [];
  for (const p of phrases) {
    if (!p) continue;
    let from = 0;
    let at = text.indexOf(p, from);
    // Skip a place inside a longer word ("procedure" in "procedures") or one already taken.
    while (at >= 0 && (isWordChar(text[at - 1]) || isWordChar(text[at + p.length]) || spans.some(([s, e]) => at < e && at + p.length > s))) {
      from = at + 1;
      at = text.indexOf(p, from);
    }
    if (at >= 0) spans.push([at, at + p.length]);
  }
  spans.sort((a, b) => a[0] - b[0]);
  const runs: { text: string; strong: boolean }[] = [];
  let pos = 0;
  for (const [s, e] of spans) {
    if (s > pos) runs.push({ text: text.slice(pos, s), strong: false });
    runs.push({ text: text.slice(s, e), strong: true });
    pos = e;
  }
  if (pos < text.length) runs.push({ text: text.slice(pos), strong: false });
  return runs;
}

const isWordChar = (c: string | undefined) => !!c && /[A-Za-z0-9]/.test(c);
