/** Proposals of the import: the surgeon and the procedure a report names, matched loosely against the library; error texts. */

interface Named {
  name: string;
}

function nameTokens(name: string): string[] {
  return name
    .replace(/(?:,\s*)?\b(?:MD|DO|DDS|DPM|MBBS|PhD|FAAOS|FACS|PA-?C|NP|MS\d?)\.?\s*$/i, '')
    .replace(/\bdr\.?\s+/i, '')
    .toLowerCase()
    .replace(/[^a-z\s'-]/g, ' ')
    .split(/\s+/)
    .filter((t) => t.length > 1);
}

function nameScore(a: string[], b: string[]): number {
  if (b.length === 0) return 0;
  if (a.length === b.length && a.every((t, i) => t === b[i])) return 4;
  const firstSame = a[0] === b[0];
  const lastSame = a[a.length - 1] === b[b.length - 1];
  if (firstSame && lastSame) return 3;
  if (lastSame) return 2;
  if (firstSame) return 1;
  return 0;
}

/** The surgeon whose name fits the detected one best (credentials and "Dr." ignored); the earlier on a tie. */
export function matchSurgeonByName<T extends Named>(surgeons: readonly T[], detected: string): T | null {
  const wanted = nameTokens(detected ?? '');
  if (wanted.length === 0) return null;
  let best: T | null = null;
  let bestScore = 0;
  for (const s of surgeons) {
    const score = nameScore(wanted, nameTokens(s.name ?? ''));
    if (score > bestScore) {
      best = s;
      bestScore = score;
    }
  }
  return best;
}

const STOP_WORDS = new Set(['left', 'right', 'bilateral', 'the', 'and', 'with', 'for', 'attempted', 'displaced', 'nondisplaced', 'acute', 'chronic']);

function wordSet(text: string): Set<string> {
  const words = text
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .split(/\s+/)
    .map((w) => w.replace(/s$/, ''))
    .filter((w) => w.length > 2 && !STOP_WORDS.has(w));
  return new Set(words);
}

/**
 * The procedure a text names: an exact name first (texts in order), else the
 * best word overlap of at least 0.6 of the procedure's words.
 */
export function matchProcedureByText<T extends Named>(procedures: readonly T[], ...texts: (string | null | undefined)[]): T | null {
  for (const text of texts) {
    const wanted = (text ?? '').trim().toLowerCase();
    if (!wanted) continue;
    const exact = procedures.find((p) => (p.name ?? '').trim().toLowerCase() === wanted);
    if (exact) return exact;
  }
  const procedureWords = procedures.map((p) => ({ p, words: wordSet(p.name ?? '') }));
  for (const text of texts) {
    if (!text) continue;
    const words = wordSet(text);
    let best: T | null = null;
    let bestRatio = 0;
    for (const { p, words: own } of procedureWords) {
      if (own.size === 0) continue;
      const overlap = [...own].filter((w) => words.has(w)).length;
      if (overlap < Math.min(2, own.size)) continue;
      const ratio = overlap / own.size;
      if (ratio >= 0.6 && ratio > bestRatio) {
        best = p;
        bestRatio = ratio;
      }
    }
    if (best) return best;
  }
  return null;
}

/** A readable text of anything thrown: a text, an error's message, a service error's details, hint and code. */
export function formatErrorText(error: unknown, fallback = 'Unknown error'): string {
  if (error == null) return fallback;
  if (typeof error === 'string') return error.trim() || fallback;
  if (typeof error === 'object') {
    const e = error as { message?: unknown; details?: unknown; hint?: unknown; code?: unknown };
    if (typeof e.message === 'string' && e.message.trim()) return e.message.trim();
    const parts = [e.details, e.hint, e.code].filter((v): v is string => typeof v === 'string' && v.trim() !== '').map((v) => v.trim());
    if (parts.length) return parts.join(' — ');
  }
  const text = String(error);
  return text === '[object Object]' ? fallback : text;
}
