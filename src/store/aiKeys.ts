/**
 * Reads the two AI keys of the open account's personal vault into the store.
 * The keys of whoever used the store before are dropped first, so a key that
 * cannot be read (no vault key yet, a failed read) stays empty rather than
 * another account's.
 */
import type { StoreGet, StoreSet } from './types';

export async function loadAiKeys(set: StoreSet, get: StoreGet): Promise<void> {
  set({ apiKey: '', geminiKey: '' });
  await get().loadAIKeys();
}
