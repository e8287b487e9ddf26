/**
 * Where a text writes a name: the name's words one after another, given name
 * first in any case after a capital, or "Surname, Given" as written. A
 * report's words are looked up once, so each name read costs a look-up and
 * a few comparisons, not a pattern built and run over the whole text; the
 * places found are those the name's pattern (`namePattern`) finds.
 */

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/**
 * A letter as the case-blind patterns compare it: two letters that match each
 * other fold alike (upper then lower case joins "ſ" with "s" and "ς" with "σ").
 */
const folded = new Map<string, string>();
export function foldLetter(c: string): string {
  let f = folded.get(c);
  if (f === undefined) {
    const upper = c.toUpperCase();
    f = [...upper].length === 1 ? upper.toLowerCase() : c.toLowerCase();
    folded.set(c, f);
  }
  return f;
}
const foldWord = (word: string): string => {
  let out = '';
  for (const c of word) out += foldLetter(c);
  return out;
};

/** A text's words (runs of letters): where each starts, by folded word (those not after a "[") and as written, and which offsets are letters. */
interface TextWords {
  folded: Map<string, number[]>;
  exact: Map<string, number[]>;
  letter: Uint8Array;
}

let lastWords: { text: string; words: TextWords | null } | null = null;

/**
 * The text's words, worked out once for the last text read (until `forgetWords`). None when the
 * text holds the one mark a case-blind letter matches (U+0345, read as "ι"),
 * where a name's letters need not stop where the text's do.
 */
function wordsOf(text: string): TextWords | null {
  if (lastWords?.text !== text) {
    let words: TextWords | null = null;
    if (!text.includes('\u0345')) {
      words = { folded: new Map(), exact: new Map(), letter: new Uint8Array(text.length) };
      const push = (map: Map<string, number[]>, key: string, at: number) => {
        const list = map.get(key);
        if (list) list.push(at);
        else map.set(key, [at]);
      };
      for (const m of text.matchAll(/\p{L}+/gu)) {
        push(words.exact, m[0], m.index);
        if (text[m.index - 1] !== '[') push(words.folded, foldWord(m[0]), m.index);
        words.letter.fill(1, m.index, m.index + m[0].length);
      }
    }
    lastWords = { text, words };
  }
  return lastWords.words;
}

/** Lets go of the last text's words: a report's own text is not kept once it has been read. */
export function forgetWords(): void {
  lastWords = null;
}

/** Whether two characters match in a case-blind pattern; letters that fold apart never do. */
const caseBlindSame = new Map<string, boolean>();
function sameCaseBlind(a: string, b: string): boolean {
  if (a === b) return true;
  if (foldLetter(a) !== foldLetter(b)) return false;
  const key = `${a}\u0000${b}`;
  let same = caseBlindSame.get(key);
  if (same === undefined) {
    same = new RegExp(`^${escape(a)}$`, 'iu').test(b);
    caseBlindSame.set(key, same);
  }
  return same;
}

/** Where the literal `word` ends when the text writes it at `at` (case-blind or as written); -1 when it does not. */
function literalEnd(text: string, at: number, word: string, caseBlind: boolean): number {
  let i = at;
  for (const c of word) {
    const cp = text.codePointAt(i);
    if (cp === undefined) return -1;
    const t = String.fromCodePoint(cp);
    if (t !== c && !(caseBlind && sameCaseBlind(c, t))) return -1;
    i += t.length;
  }
  return i;
}

/** A name's form: its words, and whether it is written given name first (case-blind, words apart by blanks or a comma) or "Surname, Given" (as written). */
export interface NameForm {
  words: readonly string[];
  reversed: boolean;
}

/** Where a match of the form starting at `at` ends, or -1: the words and what stands between them, then no letter (nor "]", given name first). */
function nameEnd(text: string, words: TextWords, at: number, form: NameForm): number {
  const blank = (i: number) => text[i] === ' ' || text[i] === '\t';
  const caseBlind = !form.reversed;
  let i = literalEnd(text, at, form.words[0], caseBlind);
  for (let k = 1; k < form.words.length && i >= 0; k++) {
    if (form.reversed) {
      if (text[i] === ',') i++;
      if (!blank(i)) return -1;
    } else if (text[i] === ',') i++;
    else if (!blank(i)) return -1;
    while (blank(i)) i++;
    i = literalEnd(text, i, form.words[k], caseBlind);
  }
  if (i < 0) return -1;
  return i < text.length && (words.letter[i] === 1 || (caseBlind && text[i] === ']')) ? -1 : i;
}

/** The pattern a name's form stands for, for a text the word look-up cannot serve. */
export function namePattern(form: NameForm): RegExp {
  const words = form.words.map(escape);
  return form.reversed
    ? new RegExp(`(?<![\\p{L}])${words.join(',?[ \\t]+')}(?![\\p{L}])`, 'gu')
    : new RegExp(`(?<![\\p{L}\\[])${words.join('(?:[ \\t]+|,[ \\t]*)')}(?![\\p{L}\\]])`, 'giu');
}

/**
 * Every place the text writes a name in the form, as a left-to-right scan
 * finds them (none overlapping): after no letter, and after no "[" given
 * name first. Only the words that can match the name's first letters are
 * tried.
 */
export function nameMatches(text: string, form: NameForm): { index: number; text: string }[] {
  const words = wordsOf(text);
  const head = /^\p{L}+/u.exec(form.words[0])?.[0];
  if (!words || !head || form.words.some((w) => !w)) return [...text.matchAll(namePattern(form))].map((m) => ({ index: m.index, text: m[0] }));
  const found: { index: number; text: string }[] = [];
  let free = 0;
  for (const at of (form.reversed ? words.exact.get(head) : words.folded.get(foldWord(head))) ?? []) {
    if (at < free) continue;
    const end = nameEnd(text, words, at, form);
    if (end < 0) continue;
    found.push({ index: at, text: text.slice(at, end) });
    free = end;
  }
  return found;
}

/** Where the text writes a full name: its words in order after a capital (any case after), or "Surname, Given". */
export function fullNameMatches(text: string, name: readonly string[]): { index: number; text: string }[] {
  const found = nameMatches(text, { words: name, reversed: false }).filter((m) => /^\p{Lu}/u.test(m.text));
  if (name.length < 2) return found;
  return [...found, ...nameMatches(text, { words: [name[name.length - 1], name[0]], reversed: true })];
}
