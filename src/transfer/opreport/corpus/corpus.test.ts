// The reader and the redaction over the invented corpus: no patient or relative
// survives, words that only look like names stay, and the per-field figures.
import { describe, expect, it } from 'vitest';
import { formatScore, scoreCorpus } from './score';

describe('invented operative-report corpus', () => {
  it('leaves no patient or relative, keeps eponyms, months and modal verbs, and extracts the fields', async () => {
    const score = await scoreCorpus();
    console.log(`[corpus]\n${formatScore(score)}`);
    expect(score.leaks.filter((l) => l.kind !== 'staff/date/other')).toEqual([]);
    expect(score.removedKeeps).toEqual([]);
    expect(score.personAndDateSurviving / score.personAndDateTotal).toBeLessThanOrEqual(0.01);
    const rate = ([a, b]: [number, number]) => a / b;
    expect(rate(score.implantsFound)).toBeGreaterThanOrEqual(0.95);
    expect(rate(score.implantsSpurious)).toBeLessThan(0.05);
    expect(rate(score.steps)).toBeGreaterThanOrEqual(0.9);
    expect(rate(score.tourniquet)).toBeGreaterThanOrEqual(23 / 24);
    for (const field of Object.values(score.postop)) expect(rate(field)).toBeGreaterThanOrEqual(21 / 24);
  }, 60_000);
});
