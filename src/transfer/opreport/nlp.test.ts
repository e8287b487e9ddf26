// The name tagger's shortcuts change no name it finds: the sentences it
// leaves out could give no name the redaction keeps, and its faster pattern
// look-up sets the same tags as the library's own.
import nlp from 'compromise';
import { describe, expect, it } from 'vitest';
import { CORPUS } from './corpus/reports';
import { findPersonNamesWithNlp } from './nlp';
import { installSweep } from './nlpSweep';
import { mayHoldTaggedName, taggedNameWords } from './redact';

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
  it.each([
    ['Halvard agreed.', true],
    ['(Solveig) waited.', true],
    ['seen by O’Brien today', true],
    ['Dr.Ashgrove was present.', true],
    ['The X-ray was taken.', true],
    ['The patient was brought to the operating room.', false],
    ['he was prepped and draped in the usual sterile fashion.', false],
    ['Patient: none.', false],
    ['No.', false],
  ])('%s', (sentence, kept) => {
    expect(mayHoldTaggedName(sentence)).toBe(kept);
  });

  it('over the corpus, the names the redaction keeps are the same as when every sentence is tagged', async () => {
    const kept = (names: string[]) => names.filter((name) => taggedNameWords(name));
    let names = 0;
    for (const text of texts) {
      const all = kept(await findPersonNamesWithNlp(text));
      names += all.length;
      expect(kept(await findPersonNamesWithNlp(text, mayHoldTaggedName))).toEqual(all);
    }
    expect(names).toBeGreaterThan(20);
  });
});
