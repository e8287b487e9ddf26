/**
 * Reads the two AI keys from the personal vault's settings into the store.
 * A key that cannot be read (no vault key yet, a failed read) stays empty.
 */
import { getSetting } from '../db';
import type { StoreSet } from './types';

export async function loadAiKeys(set: StoreSet): Promise<void> {
  const [anthropic, gemini] = await Promise.allSettled([getSetting('anthropic_api_key'), getSetting('gemini_api_key')]);
  set({
    apiKey: anthropic.status === 'fulfilled' ? (anthropic.value ?? '') : '',
    geminiKey: gemini.status === 'fulfilled' ? (gemini.value ?? '') : '',
  });
}
