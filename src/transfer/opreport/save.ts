/**
 * Appends a reviewed report to one surgeon's preferences for one procedure:
 * the vault first, then (signed in) the cloud pushes. Texts are joined to
 * what is already there, steps and implants are added after the existing
 * ones, so importing twice appends twice. Each step names its phase, so a
 * failure says how far the save got; what was written before it stays.
 */
import {
  addImplant,
  getImplants,
  getOverride,
  getSharedContentFull,
  getSteps,
  upsertOverride,
  upsertSharedContent,
  upsertSteps,
  type OverrideInput,
  type ProcedureOverride,
  type SharedContentInput,
} from '../../db';
import { enqueue } from '../../lib/outbox';
import type { ParsedOperativeReport } from './parse';
import { redactPatientIdentifiers } from './redact';

export class ReportSaveError extends Error {
  constructor(
    readonly phase: string,
    readonly cause: unknown,
  ) {
    super(`Save failed while ${phase}`);
  }
}

export interface ReportSaveTarget {
  procedureId: string;
  surgeonId: string;
  /** The signed-in account; null keeps the save in the local vault. */
  userId: string | null;
}

/** Joins a new text to a stored one, a blank line between them; a blank new text leaves the stored one. */
export function joinText(current: string | null | undefined, next: string | null | undefined): string {
  const cur = current ?? '';
  const add = next ?? '';
  if (!add.trim()) return cur;
  if (!cur.trim()) return add.trim();
  return `${cur.trim()}\n\n${add.trim()}`;
}

const SHARED_KEYS = ['overview', 'indications', 'contraindications', 'anatomy', 'general_notes', 'evidence', 'evidence_notes', 'video_links'] as const;

function overrideFields(row: ProcedureOverride | null): OverrideInput {
  if (!row) return {};
  const { id: _id, procedure_id: _p, surgeon_id: _s, updated_at: _u, ...fields } = row;
  return fields;
}

/** The preference row with the review's texts joined, its position, tourniquet and plan applied, and the report appended to the operative note. */
export function mergeReportIntoRow(current: OverrideInput, review: ParsedOperativeReport, reportText: string): OverrideInput {
  const row: OverrideInput = { ...current };
  for (const field of ['setup', 'draping', 'suture_preference', 'general_notes'] as const) {
    if (review[field]) row[field] = joinText(current[field], review[field]);
  }
  if (review.selected_position) row.selected_position = review.selected_position;
  row.tourniquet = review.tourniquet ? 1 : 0;
  if (review.tourniquet_sterile) row.tourniquet_sterile = review.tourniquet_sterile;
  if (Object.keys(review.postop).length > 0) {
    const stored = typeof current.postop === 'object' && current.postop ? current.postop : {};
    row.postop = { ...stored, ...review.postop };
  }
  row.operative_note = joinText(current.operative_note, reportText);
  return row;
}

/** The implant's detail: "×<n>" above one and the notes, joined by " — ". */
export function implantDetail(quantity: number, notes: string): string {
  return [quantity > 1 ? `×${quantity}` : '', notes.trim()].filter(Boolean).join(' — ');
}

/**
 * The report text for the operative note: plain text is de-identified here; a
 * text the user already reviewed in the dialog (removals restored or added)
 * is stored as reviewed.
 */
export type ReportNoteText = string | { reviewed: string };

export async function saveReportToProcedure(target: ReportSaveTarget, review: ParsedOperativeReport, report: ReportNoteText): Promise<void> {
  const { procedureId, surgeonId, userId } = target;
  let phase = 'reading the existing template';
  const step = async <T>(name: string, work: () => Promise<T>): Promise<T> => {
    phase = name;
    return work();
  };
  try {
    const current = overrideFields(await getOverride(procedureId, surgeonId));
    const noteText = typeof report === 'string' ? await redactPatientIdentifiers(report) : report.reviewed;
    const fields = mergeReportIntoRow(current, review, noteText);
    await step('saving positioning & notes', () => upsertOverride(procedureId, surgeonId, fields));
    if (userId) await step('queueing positioning & notes for sync', () => enqueue('procedure_overrides', 'push', { userId, procedureId, surgeonId, fields }));

    if (review.indications.trim()) {
      await step('saving indications', async () => {
        const shared = (await getSharedContentFull(procedureId)) ?? {};
        const sharedFields = Object.fromEntries(SHARED_KEYS.filter((k) => k in shared).map((k) => [k, (shared as Record<string, unknown>)[k]])) as SharedContentInput;
        sharedFields.indications = joinText(sharedFields.indications, review.indications);
        await upsertSharedContent(procedureId, sharedFields);
        if (userId) await enqueue('procedure_shared', 'push', { userId, procedureId, fields: sharedFields });
      });
    }

    if (review.steps.length > 0) {
      await step('saving surgical steps', async () => {
        const existing = await getSteps(procedureId, surgeonId);
        const added = review.steps
          .filter((s) => s.step_text.trim())
          .map((s) => ({ step_text: s.step_text.trim(), is_critical: s.is_critical ? 1 : 0, comment: '', is_highlighted: 0 }));
        const steps = [
          ...existing.map((s) => ({ step_text: s.step_text, is_critical: s.is_critical, comment: s.comment ?? '', is_highlighted: s.is_highlighted ?? 0 })),
          ...added,
        ].map((s, i) => ({ ...s, step_number: i + 1 }));
        await upsertSteps(procedureId, surgeonId, steps);
        if (userId) await enqueue('procedure_steps', 'push', { userId, procedureId, surgeonId, steps });
      });
    }

    if (review.implants.length > 0) {
      await step('saving implants', async () => {
        for (const implant of review.implants) {
          const name = implant.implant_name.trim();
          if (name.length < 2) continue;
          await addImplant(procedureId, surgeonId, { implant_name: name, size: implant.size.trim() || '', detail: implantDetail(implant.quantity, implant.notes) });
        }
        if (userId) await enqueue('implants', 'push', { userId, procedureId, surgeonId, implants: await getImplants(procedureId, surgeonId) });
      });
    }
  } catch (e) {
    throw new ReportSaveError(phase, e);
  }
}
