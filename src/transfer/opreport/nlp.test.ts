// The name tagger's shortcuts change nothing the redaction removes: the
// sentences it leaves out could give no name the rules have not found, and its
// faster pattern look-up sets the same tags as the library's own.
import nlp from 'compromise';
import { describe, expect, it } from 'vitest';
import { CORPUS } from './corpus/reports';
import { installSweep } from './nlpSweep';
import { COMMON_WORDS, EPONYMS, PLAIN_WORDS } from './nameWords';
import { findPatientIdentifiers, mayHoldNewTaggedName } from './redact';

const texts = CORPUS.map((r) => r.text);

describe('faster pattern look-up', () => {
  it('tags every word of the corpus as the library does', () => {
    const methods = (nlp as unknown as { methods(): { one: { bulkMatch: unknown } } }).methods().one;
    const library = methods.bulkMatch;
    const tags = () =>
      texts.map((t) =>
        nlp(t.replace(/\r?\n/g, '.\n'))
          .json({ terms: { tags: true } })
          .map((s: { terms: { text: string; tags: string[] }[] }) => s.terms.map((term) => `${term.text} ${term.tags.join(',')}`)),
      );
    const before = tags();
    expect(installSweep(nlp as unknown as Parameters<typeof installSweep>[0])).toBe(true);
    expect(methods.bulkMatch).not.toBe(library);
    expect(tags()).toEqual(before);
  });
});

describe('sentences the tagger leaves out', () => {
  const known = { full: new Set(['Will Thackeray', 'Leonie Farrant', 'Theodora Vassilakis-Brun']), parts: new Set(['Thackeray', 'Leonie', 'Farrant', 'Theodora', 'Vassilakis', 'Brun', 'Åkesson', 'Lindqvist']) };
  it.each([
    // Tagged: a capitalised word only the tagger can read, or names side by side not yet found whole.
    ['Halvard agreed.', true],
    ['(Solveig) waited.', true],
    ['seen by O’Brien today', true],
    ['Dr.Ashgrove was present.', true],
    ['Rose Summer waited in the lounge.', true],
    ['Will Farrant waited.', true],
    ['Thackeray Farrant waited.', true],
    ['A Smith-Robinson approach was used.', true],
    ['The Thompson-type stem was cemented.', true],
    ['Wounds were closed using Allgöwer–Donati sutures.', true],
    // Left out: words that are never names, names already found, common words and initials alone.
    ['The patient was brought to the operating room.', false],
    ['he was prepped and draped in the usual sterile fashion.', false],
    ['Flexion and extension gaps were checked and balanced.', false],
    ['Aspirin 81 mg daily for DVT prophylaxis. Follow-up in 2 weeks with X-ray.', false],
    ['The A1 pulley and the C5-C6 disc.', false],
    ['Grant assisted with closure.', false],
    ['Mr. Thackeray will call in May.', false],
    ['Will Thackeray is a 61-year-old man.', false],
    ['Leonie Farrant, PA-C, assisted.', false],
    ['Patient: Theodora Vassilakis-Brun.', false],
    ['Mrs. Åkesson-Lindqvist was seen.', false],
    ['**Closure:** Layered.', false],
    ['Patient: none.', false],
    ['No.', false],
  ])('%s', (sentence, tagged) => {
    expect(mayHoldNewTaggedName(sentence, `${sentence}\nWill Thackeray. Leonie Farrant. Theodora Vassilakis-Brun.`, known)).toBe(tagged);
  });

  it('gives the same removals as tagging every sentence, over every report, paragraph, line and run of sentences of the corpus', async () => {
    const inputs = new Set<string>();
    for (const text of texts) {
      inputs.add(text);
      for (const part of [...text.split(/\r?\n\s*\r?\n/), ...text.split(/\r?\n/)]) if (part.trim()) inputs.add(part);
      const sentences = text.split(/(?<=[.!?])\s+|\r?\n+/).filter((s) => s.trim());
      for (const n of [1, 3]) for (let i = 0; i + n <= sentences.length; i++) inputs.add(sentences.slice(i, i + n).join(' '));
    }
    const differing: string[] = [];
    for (const text of inputs) {
      const some = await findPatientIdentifiers(text);
      const every = await findPatientIdentifiers(text, { tagEverySentence: true });
      if (JSON.stringify(some) !== JSON.stringify(every)) differing.push(text);
    }
    expect(inputs.size).toBeGreaterThan(400);
    expect(differing).toEqual([]);
  }, 120_000);
});

describe('words that are no one\'s name', () => {
  it('hold no name the tagger knows, no common word that is a name and no eponym, and are never read as a person', () => {
    const lexicon = (nlp as unknown as { world(): { model: { one: { lexicon: Record<string, string | string[]> } } } }).world().model.one.lexicon;
    const named = [...PLAIN_WORDS].filter((w) => {
      const tags = ([] as string[]).concat(lexicon[w] ?? []);
      return tags.some((t) => /Name|Person|Honorific/.test(t)) || COMMON_WORDS.has(w) || EPONYMS.has(w);
    });
    expect(named).toEqual([]);
    const read: string[] = [];
    for (const w of PLAIN_WORDS) {
      const W = w[0].toUpperCase() + w.slice(1);
      for (const s of [`${W} was placed in the room.`, `${W} agreed with the plan.`, `He saw ${W} today.`, `${W} ${W} tolerated it.`]) {
        if (nlp(s).people().out('array').length) read.push(s);
      }
    }
    expect(read).toEqual([]);
  }, 60_000);
});
