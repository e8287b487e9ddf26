/**
 * Loading the sample case: the compiled-in template goes through the same
 * import as a template file the user opens, then the catalogue is reloaded so
 * the sidebar shows the new specialty, procedure and surgeon.
 *
 * The import replaces a procedure it matches by id or name, so the sample
 * never meets one of the user's: it has an id of its own, is loaded under a
 * distinct name beside a procedure of its usual name, is not imported again
 * once it is in the library, and goes only into the personal library.
 */
import { getActiveScope, getProcedures } from '../../db';
import { getBrowserStorage } from '../../db/storage';
import { useStore } from '../../store';
import { importTemplates } from '../../transfer/templates';
import { SAMPLE_BESIDE_NAME, SAMPLE_CASE_TEMPLATE, SAMPLE_PROCEDURE_ID } from './sampleCaseTemplate';

export const SAMPLE_PERSONAL_ONLY = 'The sample case loads only into your personal library; switch to it first.';
export const SAMPLE_NAME_TAKEN = `Your library already has procedures named "${SAMPLE_CASE_TEMPLATE.procedures[0].name}" and "${SAMPLE_BESIDE_NAME}", so the sample was not added.`;

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The template to import, or none when the sample is in the library already. */
async function sampleToImport(): Promise<object | null> {
  if (getActiveScope().kind === 'workspace') throw new Error(SAMPLE_PERSONAL_ONLY);
  const procedures = await getProcedures();
  if (procedures.some((p) => p.id === SAMPLE_PROCEDURE_ID)) return null;
  const [record] = SAMPLE_CASE_TEMPLATE.procedures;
  const taken = (name: string) => procedures.some((p) => sameName(p.name ?? '', name));
  if (!taken(record.name)) return SAMPLE_CASE_TEMPLATE;
  if (taken(SAMPLE_BESIDE_NAME)) throw new Error(SAMPLE_NAME_TAKEN);
  return { ...SAMPLE_CASE_TEMPLATE, procedures: [{ ...record, name: SAMPLE_BESIDE_NAME }] };
}

export const SAMPLE_LOADED_KEY = 'brisdel_sample_loaded_v1';

export function isSampleLoaded(): boolean {
  try {
    return getBrowserStorage()?.getItem(SAMPLE_LOADED_KEY) === 'true';
  } catch {
    return false;
  }
}

export function markSampleLoaded(): void {
  try {
    getBrowserStorage()?.setItem(SAMPLE_LOADED_KEY, 'true');
  } catch {
    // the panel still shows the sample as added for this opening
  }
}

export type SamplePanelState = 'idle' | 'loading' | 'done' | 'error';

/**
 * Imports the sample unless it was loaded before; resolves to the panel's
 * next state. A failure is logged and leaves the flag unset, so the button
 * works again.
 */
export async function loadSampleCase(onLoading: () => void = () => undefined): Promise<SamplePanelState> {
  if (isSampleLoaded()) return 'done';
  onLoading();
  try {
    const file = await sampleToImport();
    if (file) {
      const result = await importTemplates([file]);
      if (result.errors.length) throw new Error(result.errors.join('; '));
    }
    await useStore.getState().refreshCatalog();
    markSampleLoaded();
    return 'done';
  } catch (e) {
    console.error('Sample data load failed:', e);
    return 'error';
  }
}
