/** Checks the steps of a save and turns each into a whole record, in list order. */
import { itemUidOf, newItemUid } from '../itemUid';
import type { StepInput } from '../types';

export interface StepRecord {
  step_number: number;
  step_text: string;
  is_critical: number;
  comment: string;
  is_highlighted: number;
  /** The step's shared id: the one it came with, else a new one. */
  uid: string;
}

function flagNumber(value: unknown): number {
  if (typeof value === 'boolean') return value ? 1 : 0;
  return Number(value ?? 0) || 0;
}

/** A bare text stands for its step text; a step without a text, or a comment that is not a text, refuses the whole save. */
export function normaliseSteps(steps: StepInput[]): StepRecord[] {
  if (!Array.isArray(steps)) throw new Error('The steps must be a list.');
  return steps.map((step, i) => {
    const rec = typeof step === 'string' ? { step_text: step } : step;
    if (!rec || typeof rec !== 'object' || typeof rec.step_text !== 'string') throw new Error(`Step ${i + 1} has no text.`);
    if (rec.comment !== undefined && rec.comment !== null && typeof rec.comment !== 'string') {
      throw new Error(`The comment of step ${i + 1} must be a text.`);
    }
    return {
      step_number: i + 1,
      step_text: rec.step_text,
      is_critical: flagNumber(rec.is_critical),
      comment: rec.comment ?? '',
      is_highlighted: flagNumber(rec.is_highlighted),
      uid: itemUidOf(rec) ?? newItemUid(),
    };
  });
}
