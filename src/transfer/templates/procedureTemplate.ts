/** Reading and applying a single procedure template file (one surgeon's data for one procedure). */
import {
  addImplant,
  addInstrumentToProcedure,
  getImplants,
  getInstrumentsForProcedure,
  getSteps,
  upsertOverride,
  upsertSteps,
  type OverrideInput,
  type StepInput,
} from '../../db';
import { enqueue } from '../../lib/outbox';
import { useStore } from '../../store';
import type { ProcedureTemplateFile } from './format';

export const NOT_PROCEDURE_TEMPLATE = 'This file is not a procedure template export.';

export interface ProcedureTemplateCounts {
  steps: number;
  instruments: number;
  implants: number;
}

export interface ApplyResult extends ProcedureTemplateCounts {
  /** True when the preference row was written. */
  preferences: boolean;
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** The parsed file, or an error when it is not a procedure template export. */
export function parseProcedureTemplate(text: string): ProcedureTemplateFile {
  const file = JSON.parse(text) as unknown;
  if (!isObject(file) || file.type !== 'procedure_template' || !isObject(file.data)) throw new Error(NOT_PROCEDURE_TEMPLATE);
  return file as unknown as ProcedureTemplateFile;
}

export function procedureTemplateCounts(file: Pick<ProcedureTemplateFile, 'data'>): ProcedureTemplateCounts {
  return {
    steps: listOf(file.data.steps).length,
    instruments: listOf(file.data.instruments).length,
    implants: listOf(file.data.implants).length,
  };
}

const ROW_IDENTITY = ['id', 'procedure_id', 'surgeon_id', 'created_at', 'updated_at'];

/**
 * Writes the file's preferences, steps, instruments and implants for the
 * surgeon and procedure, and queues their cloud pushes when an account is
 * signed in. Steps replace the surgeon's list; instruments and implants are added.
 */
export async function applyProcedureTemplate(file: Pick<ProcedureTemplateFile, 'data'>, procId: string, surgeonId: string): Promise<ApplyResult> {
  const state = useStore.getState();
  const userId = state.authUser?.id ?? null;
  const { data } = file;
  const base = { procedureId: procId, surgeonId };

  let preferences = false;
  if (isObject(data.override) && Object.keys(data.override).length > 0) {
    const fields: Record<string, unknown> = { ...data.override };
    for (const key of ROW_IDENTITY) delete fields[key];
    await upsertOverride(procId, surgeonId, fields as OverrideInput);
    preferences = true;
    if (userId) await enqueue('procedure_overrides', 'push', { userId, ...base, fields });
  }

  const steps = listOf<StepInput>(data.steps);
  if (steps.length > 0) {
    await upsertSteps(procId, surgeonId, steps);
    if (userId) await enqueue('procedure_steps', 'push', { userId, ...base, steps: await getSteps(procId, surgeonId) });
  }

  const instruments = listOf<{ name?: string; category?: string | null }>(data.instruments);
  for (const inst of instruments) await addInstrumentToProcedure(procId, surgeonId, inst.name ?? '', inst.category ?? '');
  // The cart goes to the cloud as the case cart's own edits send it: the surgeon's whole cart read back.
  if (instruments.length > 0 && userId) {
    await enqueue('instruments', 'push', { userId, ...base, instruments: await getInstrumentsForProcedure(procId, surgeonId) });
  }

  const implants = listOf<{ implant_name?: string; size?: string | null; detail?: string | null }>(data.implants);
  for (const imp of implants) await addImplant(procId, surgeonId, { implant_name: imp.implant_name ?? '', size: imp.size ?? '', detail: imp.detail ?? '' });
  if (implants.length > 0 && userId) await enqueue('implants', 'push', { userId, ...base, implants: await getImplants(procId, surgeonId) });

  const now = useStore.getState();
  // Silent: a visible load shows the loading screen, which would close this dialog.
  if (now.selectedProcId === procId && now.activeSurgeonId === surgeonId) await now.loadProcedureData(procId, surgeonId, { silent: true });
  return { steps: steps.length, instruments: instruments.length, implants: implants.length, preferences };
}
