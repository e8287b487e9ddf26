// Names found through the report's word look-up are exactly those the name's
// own pattern finds, case-blind letters included.
import { describe, expect, it } from 'vitest';
import { foldLetter, nameMatches, namePattern, type NameForm } from './nameForms';

const TEXT = [
  'Halvard Quenneville agreed; HALVARD quenneville and halvard Quenneville; Quenneville, Halvard signed.',
  '[Halvard Quenneville] and Halvard,\tQuenneville and Halvard ,Quenneville and Halvard  Quenneville.',
  'Quenneville,Halvard and Quenneville ,  Halvard; QuennevilleHalvard; Halvardson Quenneville.',
  'Åkesson-Lindqvist, Lindqvist’s and O’Brien; Lindqvist-Åkesson; Zoë ZOË zoë.',
  'ΣΟΦΊΑ Σοφία σοφία; Σοφίας ΣΟΦΙΑΣ; ſteen Steen STEEN; İlhan ilhan Ilhan ılhan.',
  '𝐀𝐧𝐧𝐚 and 𝐀𝐧𝐧𝐚s; Weiß WEISS weiss WEIẞ.',
].join('\n');

const FORMS: NameForm[] = [
  { words: ['Halvard'], reversed: false },
  { words: ['Quenneville'], reversed: false },
  { words: ['Halvard', 'Quenneville'], reversed: false },
  { words: ['Quenneville', 'Halvard'], reversed: true },
  { words: ['Lindqvist'], reversed: false },
  { words: ['Åkesson-Lindqvist'], reversed: false },
  { words: ['O’Brien'], reversed: false },
  { words: ['Zoë'], reversed: false },
  { words: ['Σοφία'], reversed: false },
  { words: ['Σοφίας'], reversed: false },
  { words: ['Steen'], reversed: false },
  { words: ['Ilhan'], reversed: false },
  { words: ['İlhan'], reversed: false },
  { words: ['𝐀𝐧𝐧𝐚'], reversed: false },
  { words: ['Weiß'], reversed: false },
  { words: ["'Brien"], reversed: false },
];

describe('names in a text', () => {
  it.each(FORMS.map((form) => [form.words.join(form.reversed ? ', ' : ' '), form] as const))('%s', (_, form) => {
    for (const text of [TEXT, `${TEXT} ͅ`]) {
      const expected = [...text.matchAll(namePattern(form))].map((m) => ({ index: m.index, text: m[0] }));
      expect(nameMatches(text, form)).toEqual(expected);
    }
  });

  it('folds alike every two characters a case-blind pattern matches to each other', () => {
    // Characters linked through their upper and lower case, the only ones a case-blind pattern can join: each group in full.
    const root = new Map<string, string>();
    const find = (x: string): string => {
      const r = root.get(x);
      if (r === undefined || r === x) return x;
      const top = find(r);
      root.set(x, top);
      return top;
    };
    for (let c = 0; c <= 0x10ffff; c++) {
      if (c >= 0xd800 && c <= 0xdfff) continue;
      const s = String.fromCodePoint(c);
      for (const other of [s.toLowerCase(), s.toUpperCase()]) {
        if (other === s || [...other].length !== 1) continue;
        const [a, b] = [find(s), find(other)];
        root.set(a, a);
        root.set(b, b);
        if (a !== b) root.set(a, b);
      }
    }
    const linked = new Map<string, string[]>();
    for (const c of root.keys()) (linked.get(find(c)) ?? linked.set(find(c), []).get(find(c))!).push(c);
    const apart: string[] = [];
    for (const group of linked.values()) {
      for (const a of group) {
        const pattern = new RegExp(`^${a.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'iu');
        for (const b of group) if (pattern.test(b) && foldLetter(a) !== foldLetter(b)) apart.push(`${a}/${b}`);
      }
    }
    expect(linked.size).toBeGreaterThan(1000);
    expect(apart).toEqual([]);
  }, 60_000);
});
