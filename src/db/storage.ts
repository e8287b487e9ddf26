/**
 * The page's browser storage (localStorage), or null where there is none or
 * it can't be read (then nothing persists, and key lookups find nothing).
 */
export function getBrowserStorage(): Storage | null {
  try {
    const s = (globalThis as { localStorage?: Storage }).localStorage;
    return s ?? null;
  } catch {
    return null;
  }
}

/** Every key of the browser storage; an empty list when it can't be read. */
export function browserStorageKeys(): string[] {
  try {
    const s = getBrowserStorage();
    if (!s) return [];
    const out: string[] = [];
    for (let k = 0; k < s.length; k++) {
      const key = s.key(k);
      if (key !== null) out.push(key);
    }
    return out;
  } catch {
    return [];
  }
}
