/**
 * Look-ups over the built-in CPT reference: the codes of a built-in procedure, the descriptor of one code,
 * and the codes whose procedure a typed name describes (run on every keystroke of a new procedure's name).
 */
import type { CptCode } from '../db';
import { CPT_CODES_BY_PROCEDURE } from './cptCatalogue';

export { CPT_CODES_BY_PROCEDURE };

export interface CptAliasEntry {
  key: string;
  /** Normalised names the procedure is known by: its id read as words, then the descriptors' common names. */
  aliases: ReadonlySet<string>;
}

/** Lower-case, every character other than a–z, 0–9 and white space made a blank, blanks collapsed, trimmed. */
export function normalizeCptText(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

const MIN_COMMON_NAME_LENGTH = 4;
const PARENTHESISED = /\(([^)]*)\)/g;
const LEADING_EXAMPLE = /^\s*e\.g\.,?\s*/i;

/**
 * The aliases of one procedure: its key with "_" read as blanks, and each parenthesised part of its descriptors
 * (a leading "e.g." dropped) long enough to be a name rather than an abbreviation of a few letters.
 */
export function buildCptAliases(key: string, entries: readonly CptCode[]): Set<string> {
  const aliases = new Set([normalizeCptText(key.replace(/_/g, ' '))]);
  for (const { name } of entries) {
    for (const [, part] of name.matchAll(PARENTHESISED)) {
      const alias = normalizeCptText(part.replace(LEADING_EXAMPLE, ''));
      if (alias.length >= MIN_COMMON_NAME_LENGTH) aliases.add(alias);
    }
  }
  return aliases;
}

export const CPT_ALIAS_INDEX: readonly CptAliasEntry[] = Object.freeze(
  Object.entries(CPT_CODES_BY_PROCEDURE).map(([key, entries]) =>
    Object.freeze({ key, aliases: buildCptAliases(key, entries ?? []) }),
  ),
);

// The same aliases split into words once, so a keystroke only compares sets.
interface SplitAlias {
  text: string;
  words: readonly string[];
  wordSet: ReadonlySet<string>;
}
const SPLIT_INDEX: ReadonlyArray<{ key: string; aliases: readonly SplitAlias[] }> = CPT_ALIAS_INDEX.map(({ key, aliases }) => ({
  key,
  aliases: [...aliases].map((text) => {
    const words = text.split(' ');
    return { text, words, wordSet: new Set(words) };
  }),
}));

let nameByCode: Map<string, string> | null = null;

/** The descriptor of a code, from its first entry in catalogue order; null for a code of no entry. */
export function cptNameForCode(code: string): string | null {
  if (!nameByCode) {
    nameByCode = new Map();
    for (const entries of Object.values(CPT_CODES_BY_PROCEDURE)) {
      for (const entry of entries ?? []) if (!nameByCode.has(entry.code)) nameByCode.set(entry.code, entry.name);
    }
  }
  return nameByCode.get(code) ?? null;
}

function aliasMatches(alias: SplitAlias, name: string, nameWords: readonly string[], nameWordSet: ReadonlySet<string>): boolean {
  if (alias.text === name) return true;
  if (alias.words.length >= 2 && alias.words.every((w) => nameWordSet.has(w))) return true;
  return nameWords.length >= 2 && nameWords.every((w) => alias.wordSet.has(w));
}

/**
 * The codes a typed name names exactly, to be ticked among its matches: every code of a procedure whose id
 * (read as words) is the name, and each code whose own descriptor gives the name as its common name. A code
 * that only shares words with the name (a revision or removal beside a primary operation) is left out.
 */
export function exactCptCodesForName(typedName: string): Set<string> {
  const name = normalizeCptText(typedName);
  const exact = new Set<string>();
  if (name === '') return exact;
  for (const [key, entries] of Object.entries(CPT_CODES_BY_PROCEDURE)) {
    const byKey = normalizeCptText(key.replace(/_/g, ' ')) === name;
    for (const entry of entries ?? []) {
      if (byKey || buildCptAliases('', [entry]).has(name)) exact.add(entry.code);
    }
  }
  return exact;
}

/**
 * The codes of every procedure the typed name describes, in catalogue order, each code once (with the entry
 * of the first procedure that lists it). A one-word name only finds a procedure known by exactly that word.
 */
export function matchCptCodesForName(typedName: string): CptCode[] {
  const name = normalizeCptText(typedName);
  if (name === '') return [];
  const nameWords = name.split(' ');
  const nameWordSet = new Set(nameWords);
  const seen = new Set<string>();
  const result: CptCode[] = [];
  for (const { key, aliases } of SPLIT_INDEX) {
    if (!aliases.some((a) => aliasMatches(a, name, nameWords, nameWordSet))) continue;
    for (const entry of CPT_CODES_BY_PROCEDURE[key] ?? []) {
      if (seen.has(entry.code)) continue;
      seen.add(entry.code);
      result.push({ code: entry.code, name: entry.name });
    }
  }
  return result;
}
