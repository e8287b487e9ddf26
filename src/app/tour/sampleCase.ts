/**
 * Loading the sample case: the compiled-in template goes through the same
 * import as a template file the user opens, then the catalogue is reloaded so
 * the sidebar shows the new specialty, procedure and surgeon.
 */
import { getBrowserStorage } from '../../db/storage';
import { useStore } from '../../store';
import { importTemplates } from '../../transfer/templates';
import { SAMPLE_CASE_TEMPLATE } from './sampleCaseTemplate';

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
    const result = await importTemplates([SAMPLE_CASE_TEMPLATE]);
    if (result.errors.length) throw new Error(result.errors.join('; '));
    await useStore.getState().refreshCatalog();
    markSampleLoaded();
    return 'done';
  } catch (e) {
    console.error('Sample data load failed:', e);
    return 'error';
  }
}
