/**
 * What the OR checklist derives from the open procedure's content: the
 * progress line, the positioning rows and the post-op boxes. Kept apart from
 * the screen so the rules read (and test) as plain functions.
 */
import type { ProcedureOverride } from '../../db/types';
import { CUSTOM_POSITION_PREFIX } from '../positioning/positions';

export interface StepProgress {
  ticked: number;
  total: number;
  percent: number;
  complete: boolean;
}

/** Ticks over the current step list only: a tick left behind by a removed step does not count. */
export function stepProgress(checked: Readonly<Record<number, boolean>>, total: number): StepProgress {
  let ticked = 0;
  for (let i = 0; i < total; i++) if (checked[i]) ticked++;
  const percent = total === 0 ? 0 : Math.round((ticked / total) * 100);
  return { ticked, total, percent, complete: total > 0 && ticked === total };
}

export interface InfoRow {
  label: string;
  value: string;
  danger?: boolean;
}

type PositioningFields = Pick<
  ProcedureOverride,
  'selected_position' | 'table_type' | 'bump_type' | 'positioning_extras' | 'tourniquet' | 'tourniquet_sterile' | 'setup'
>;

const filled = (v: string | null | undefined): v is string => typeof v === 'string' && v.trim() !== '';

/** The label/value rows of the "Patient Positioning" card. Fluoroscopy is a study detail and never shows here. */
export function positioningRows(o: Partial<PositioningFields> | null | undefined): InfoRow[] {
  const rows: InfoRow[] = [];
  const position = o?.selected_position;
  if (filled(position)) rows.push({ label: 'Position', value: position.startsWith(CUSTOM_POSITION_PREFIX) ? 'Custom Position' : position });
  if (filled(o?.table_type)) rows.push({ label: 'Table', value: o.table_type });
  if (filled(o?.bump_type)) rows.push({ label: 'Bumps', value: o.bump_type });
  if (filled(o?.positioning_extras)) rows.push({ label: 'Extras', value: o.positioning_extras });
  const on = Boolean(o?.tourniquet);
  const sterility = o?.tourniquet_sterile;
  rows.push({
    label: 'Tourniquet',
    value: on ? (filled(sterility) ? `Tourniquet — ${sterility}` : 'Tourniquet') : 'No Tourniquet',
    danger: on,
  });
  return rows;
}

/** True when the card has nothing of its own to show (the tourniquet row alone does not count). */
export function positioningEmpty(o: Partial<PositioningFields> | null | undefined): boolean {
  return !filled(o?.selected_position) && !filled(o?.table_type) && !filled(o?.setup);
}

export const OR_POSTOP_LABELS: Readonly<Record<string, string>> = {
  weightbearing: 'Weight Bearing',
  brace: 'Brace',
  PT: 'Physical Therapy',
  DVT: 'DVT Prophylaxis',
  followup: 'Follow-up',
  Dressings: 'Dressings',
};

// One list of the plan's entries for both the checklist and the overview board.
export { dedupePostopEntries } from '../overview/layout';

export const postopLabel = (key: string) => OR_POSTOP_LABELS[key] ?? key;
