/**
 * Every person and every identifier out of an operative report before it is
 * parsed, shown or stored. The report is read into a list of spans (what
 * goes, and why) so the import dialog can mark each one and let the user
 * restore a wrong one or add a missed one; `applyRedactions` writes the text.
 *
 * Names come from labelled lines (patient, staff, relatives), titles, staff
 * credentials, relatives' words, "<Name> is a 64-year-old" narratives and an
 * English NLP tagger; every harvested name and each of its parts is then
 * removed wherever the text writes it with a capital letter. Parts that are
 * also common words (Will, May, Grant, April…) go only where they stand in a
 * full name. Eponyms, facility names, months and modal verbs stay.
 */
import { findPersonNamesWithNlp } from './nlp';
import { forgetWords, fullNameMatches, nameMatches } from './nameForms';
import { COMMON_WORDS, EPONYMS, EPONYM_FOLLOWERS, NOT_NAME_WORDS, PLAIN_WORDS } from './nameWords';

export type RedactionKind = 'name' | 'date' | 'age' | 'id' | 'phone' | 'email' | 'address';

export interface Redaction {
  start: number;
  end: number;
  kind: RedactionKind;
}

export const REDACTION_TEXT: Record<RedactionKind, string> = {
  name: '[REDACTED]',
  date: '[REDACTED-DATE]',
  age: '[REDACTED-AGE]',
  id: '[REDACTED-ID]',
  phone: '[REDACTED-PHONE]',
  email: '[REDACTED-EMAIL]',
  address: '[REDACTED-ADDRESS]',
};

// ---- building blocks

const L = '\\p{L}';
/** One name word: a capital and letters (apostrophes inside), or an initial. */
const WORD = `\\p{Lu}[\\p{L}'’]*(?:-\\p{Lu}[\\p{L}'’]*)*`;
const INITIAL = '\\p{Lu}\\.?';
const TOKEN = new RegExp(`(?<![${L}\\[])(?:${WORD}|\\p{Lu}\\.)(?![${L}\\]])`, 'gu');
const PLACEHOLDER = /\[REDACTED(?:-[A-Z]+)?\]/g;

const MONTHS = 'Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|Aug(?:ust)?|Sep(?:t(?:ember)?)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?';
const DAY = '(?:[0-3]?\\d)(?:st|nd|rd|th)?';

const PERSON_LABELS = [
  'patient(?:\\s+name)?', 'pt\\.?(?:\\s+name)?', 'name', 'full\\s+name', '(?:last|first|middle|given|family)\\s+name', 'middle\\s+initial', 'alias',
  '(?:primary|attending|operating|assistant|assisting|co-?)?\\s*surgeons?', '(?:first|second)?\\s*assistants?', 'assisted\\s+by', 'residents?',
  'fellows?', 'attending(?:\\s+physician)?', 'anesthesia\\s+(?:provider|staff|attending|resident)', 'anesthesiologists?', 'anaesthetists?',
  'anesthetists?', 'crna', 'nurses?', 'rn', 'scrub(?:\\s+(?:nurse|tech(?:nician)?|person))?', 'circulat(?:or|ing(?:\\s+nurse)?)', 'surgical\\s+tech(?:nician)?',
  '(?:emergency\\s+)?contact(?:\\s+person)?', 'next\\s+of\\s+kin', 'parents?', 'guardian', 'mother', 'father', 'spouse', 'wife', 'husband', 'partner',
  'son', 'daughter', 'sibling', 'brother', 'sister', 'relative', 'family(?:\\s+member)?', 'caregiver', 'pcp', 'primary\\s+care(?:\\s+(?:physician|provider|doctor))?',
  'referring(?:\\s+(?:physician|provider|doctor|surgeon))?', 'referred\\s+by', 'dictated\\s+by', '(?:electronically\\s+)?signed\\s+by', 'cc', 'copy\\s+to',
  'guarantor(?:\\s+name)?', 'subscriber', 'interpreter', 'witness', 'provider', 'physician', 'proxy', 'representative',
];
const ID_LABELS = [
  'mrn', 'm\\.r\\.n\\.?', 'mr\\s*#', 'med(?:ical)?\\s+rec(?:ord)?(?:\\s+(?:number|no\\.?|#))?', 'record\\s+(?:number|no\\.?|#)', 'chart\\s+(?:number|no\\.?|#)',
  'fin(?:\\s+(?:number|no\\.?|#))?', 'acct\\.?(?:\\s+(?:number|no\\.?|#))?', 'account(?:\\s+(?:number|no\\.?|#))?', 'encounter(?:\\s+(?:number|no\\.?|#|id))?',
  'csn', 'visit\\s+(?:number|no\\.?|#|id)', 'hospital\\s+(?:number|no\\.?|#)', 'patient\\s+(?:id|number|no\\.?|#|acct)', 'case\\s+(?:number|no\\.?|#|id)',
  'accession(?:\\s+(?:number|no\\.?|#))?', 'ssn', 's\\.s\\.n\\.?', 'social\\s+security(?:\\s+number)?', 'member\\s+(?:id|number)', 'policy\\s+(?:number|no\\.?|#)',
  'group\\s+(?:number|no\\.?|#)', 'plan\\s+(?:id|number|no\\.?|#)', 'subscriber\\s+id', 'insurance(?:\\s+id)?', 'health\\s+plan', 'payer', 'carrier',
];
const DOB_LABELS = ['date\\s+of\\s+birth', 'd\\.?o\\.?b\\.?', 'birth\\s*date', 'born'];
const ADDRESS_LABELS = ['(?:home\\s+|mailing\\s+|street\\s+)?address', 'addr\\.?', 'street', 'city', 'state', 'zip(?:\\s+code)?', 'postal\\s+code', 'room', 'bed'];
const PHONE_LABELS = ['phone', 'tel\\.?', 'telephone', 'cell(?:\\s+phone)?', 'mobile', '(?:home|work)\\s+phone', 'contact\\s+number', 'fax(?:\\s+number)?', 'pager'];
const EMAIL_LABELS = ['e-?mail(?:\\s+address)?'];
const AGE_LABELS = ['age'];

type LabelKind = 'person' | 'id' | 'dob' | 'address' | 'phone' | 'email' | 'age';
const LABEL_GROUPS: readonly [LabelKind, string[]][] = [
  ['id', ID_LABELS],
  ['dob', DOB_LABELS],
  ['address', ADDRESS_LABELS],
  ['phone', PHONE_LABELS],
  ['email', EMAIL_LABELS],
  ['age', AGE_LABELS],
  ['person', PERSON_LABELS],
];

/** A label at a line start, after a pipe or after a wide gap, with a colon, a dash or dotted leaders. */
const LABEL_AT = (source: string) =>
  new RegExp(`(?:^|(?<=\\|)|(?<=\\s{2,})|(?<=\\t)|(?<=[;]\\s))[ \\t>*#_-]*\\**(?:${source})\\**[ \\t]*(?:\\.{2,}[ \\t]*:?|_{2,}[ \\t]*:?|[:#]|\\s[-–—]\\s|(?=\\s*\\|))[ \\t]*\\**`, 'gimu');
const ALL_LABELS = LABEL_AT(LABEL_GROUPS.flatMap(([, l]) => l).join('|'));
const LABEL_KIND = LABEL_GROUPS.map(([kind, labels]) => [kind, new RegExp(`^[ \\t>*#_|-]*\\**(?:${labels.join('|')})\\b`, 'iu')] as const);
/** Any "Word words:" label: a value never runs into the next field of the line. */
const ANY_LABEL = /(?:\s{2,}|\t|\|\s*|;\s+)(?=\**[A-Z][A-Za-z./# ]{1,30}\**\s*(?:\.{2,}|:))/g;

const TITLE = '(?:Dr|Drs|Mr|Mrs|Ms|Mx|Miss|Prof|Professor|Doctor|Sister|Nurse)';
const CREDENTIAL = '(?:MD|M\\.D\\.|DO|D\\.O\\.|PA-?C|PA|RN|BSN|CRNA|NP|APRN|CST|CSFA|LPN|PhD|MBBS|MBChB|FRCS(?:C|Ed)?|FAAOS|FACS|DPM|DDS|ARNP|RNFA|ATC|OTR|PT|DPT)';
const NAME_RUN = `(?:${WORD}|${INITIAL})(?:[ \\t]+(?:${WORD}|${INITIAL}))*`;

const RELATIVE_WORDS =
  "(?:husband|wife|spouse|partner|fianc[eé]e?|son|daughter|son-in-law|daughter-in-law|mother|father|mom|dad|brother|sister|sibling|parent|guardian|grandson|granddaughter|grandchild|grandmother|grandfather|niece|nephew|aunt|uncle|cousin|friend|neighbou?r|caregiver|roommate|next of kin|power of attorney|health care proxy)";

// ---- spans

function add(spans: Redaction[], start: number, end: number, kind: RedactionKind): void {
  if (end > start) spans.push({ start, end, kind });
}

/** Spans sorted, overlapping ones merged (the wider kind wins: a name inside an address is the address). */
function mergeSpans(spans: Redaction[]): Redaction[] {
  const sorted = [...spans].sort((a, b) => a.start - b.start || b.end - a.end);
  const out: Redaction[] = [];
  for (const s of sorted) {
    const last = out[out.length - 1];
    if (last && s.start <= last.end) {
      if (s.end > last.end) {
        if (s.end - s.start > last.end - last.start) last.kind = s.kind;
        last.end = s.end;
      }
    } else out.push({ ...s });
  }
  return out;
}

/** The text with every span replaced by its placeholder. */
export function applyRedactions(text: string, spans: readonly Redaction[]): string {
  let out = '';
  let at = 0;
  for (const s of mergeSpans([...spans])) {
    if (s.start < at) continue;
    out += text.slice(at, s.start) + REDACTION_TEXT[s.kind];
    at = s.end;
  }
  return out + text.slice(at);
}

// ---- names

const WHOLE_CREDENTIAL = new RegExp(`^${CREDENTIAL}$`, 'i');
const WHOLE_TITLE = new RegExp(`^${TITLE}$`, 'i');

const isNameWord = (word: string): boolean => {
  const bare = word.replace(/[.'’]+$/, '');
  if (bare.length < 2) return false;
  const lower = bare.toLowerCase();
  return !NOT_NAME_WORDS.has(lower) && !WHOLE_CREDENTIAL.test(bare) && !WHOLE_TITLE.test(bare);
};

/** The name words of a labelled value, with their offsets; stops before words that are plainly no name ("none", "who assisted"). */
function nameWordsIn(value: string, offset: number): { start: number; end: number; word: string }[] {
  const out: { start: number; end: number; word: string }[] = [];
  const placeholders = [...value.matchAll(PLACEHOLDER)].map((m) => [m.index, m.index + m[0].length]);
  for (const m of value.matchAll(TOKEN)) {
    if (placeholders.some(([a, b]) => m.index >= a && m.index < b)) continue;
    const word = m[0].replace(/[.]$/, '');
    if (word.length === 1) {
      out.push({ start: offset + m.index, end: offset + m.index + m[0].length, word: '' });
      continue;
    }
    if (isNameWord(word)) out.push({ start: offset + m.index, end: offset + m.index + word.length, word });
  }
  return out;
}

interface Harvest {
  spans: Redaction[];
  /** Full names as written (two or more words). */
  full: Set<string>;
  /** Single name parts. */
  parts: Set<string>;
}

function harvestName(h: Harvest, words: { start: number; end: number; word: string }[], strong: boolean): void {
  const real = words.filter((w) => w.word);
  if (!real.length) return;
  for (const w of words) add(h.spans, w.start, w.end, 'name');
  if (real.length > 1) h.full.add(real.map((w) => w.word).join(' '));
  for (const w of real) {
    for (const part of w.word.split(/-/)) if (part.length > 1 && (strong || !EPONYMS.has(part.toLowerCase()))) h.parts.add(part);
    if (w.word.includes('-')) h.parts.add(w.word);
  }
}

const NEXT_LABEL = new RegExp(ANY_LABEL.source);

/** Where the value of a label that starts at `from` ends: the line end, a pipe, or the next label of the line. */
function valueEnd(text: string, from: number): number {
  const lineEnd = text.indexOf('\n', from);
  const end = lineEnd < 0 ? text.length : lineEnd;
  const line = text.slice(from, end);
  const next = NEXT_LABEL.exec(line);
  const pipe = line.indexOf('|');
  const stops = [line.length, next ? next.index : line.length, pipe >= 0 ? pipe : line.length];
  return from + Math.min(...stops);
}

/** A value on the next line when the label stands alone on its line ("Surgeon:" then the name). */
function valueStart(text: string, from: number): number {
  const rest = text.slice(from);
  const m = /^[ \t]*\r?\n[ \t]*(?=\S)/.exec(rest);
  return m && !/^[ \t]*\r?\n[ \t]*[A-Z][A-Za-z ]{1,30}:/.test(rest) ? from + m[0].length : from;
}

const DATE_PATTERNS: readonly RegExp[] = [
  /\b\d{4}-\d{1,2}-\d{1,2}(?:[T ]\d{1,2}:\d{2}(?::\d{2})?)?\b/g,
  /\b\d{1,2}[/.-]\d{1,2}[/.-](?:\d{4}|\d{2})\b/g,
  new RegExp(`\\b(?:${MONTHS})\\.?[ \\t]+${DAY}(?:,?[ \\t]+\\d{4})?\\b`, 'g'),
  new RegExp(`\\b${DAY}(?:[ \\t]+of)?[ \\t]+(?:${MONTHS})\\.?,?(?:[ \\t]+\\d{4})?\\b`, 'g'),
];

function findDates(text: string, spans: Redaction[]): void {
  for (const pattern of DATE_PATTERNS) {
    for (const m of text.matchAll(pattern)) {
      // "May 5 mm" or "4 May" in a size, and "2 to 4" ranges are no dates; "June 2 weeks" neither.
      const after = text.slice(m.index + m[0].length, m.index + m[0].length + 8);
      if (/^\s*(?:mm|cm|weeks?|days?|months?|hours?|x\b)/i.test(after)) continue;
      if (/^\d{1,2}[/.-]\d{1,2}[/.-]\d{2}$/.test(m[0]) && /^\d+-\d+-\d+$/.test(m[0])) continue;
      if (/^[0-3]?\d(?:st|nd|rd|th)?$/.test(m[0])) continue;
      add(spans, m.index, m.index + m[0].length, 'date');
    }
  }
}

const EMAIL_LOCAL = /[\p{L}0-9._%+-]/u;
const EMAIL_DOMAIN = /[\p{L}0-9.-]+\.[A-Za-z]{2,}\b/uy;

/**
 * E-mail addresses, as a scan for `local@domain` (local: letters, digits and
 * ._%+-; domain: letters, digits, dots and dashes, then a dot and two letters)
 * finds them, read from each "@" back and forth instead of trying every place.
 */
function emails(text: string): [number, number][] {
  const found: [number, number][] = [];
  let free = 0;
  for (let at = text.indexOf('@'); at >= 0; at = text.indexOf('@', at + 1)) {
    if (at < free) continue;
    let start = at;
    while (start > free) {
      const low = text.charCodeAt(start - 1);
      const width = low >= 0xdc00 && low <= 0xdfff && start - 2 >= free && /[\ud800-\udbff]/.test(text[start - 2]) ? 2 : 1;
      if (!EMAIL_LOCAL.test(text.slice(start - width, start))) break;
      start -= width;
    }
    if (start === at) continue;
    EMAIL_DOMAIN.lastIndex = at + 1;
    const domain = EMAIL_DOMAIN.exec(text);
    if (!domain) continue;
    free = at + 1 + domain[0].length;
    found.push([start, free]);
  }
  return found;
}

/** A labelled number inside a sentence, in any spacing. */
const ID_INLINE = new RegExp(
    `\\b(?:${ID_LABELS.join('|')})(?![\\p{L}])[ \\t]*[:#]?[ \\t]*(?:no\\.?|number)?[ \\t]*[:#]?[ \\t]*((?:[A-Z]{1,3}[ -]?)?\\d+(?:[ -]?\\d+)*(?:-?[A-Z]\\b)?)(?![\\p{L}\\d])`,
    'giu',
);

function findOtherIdentifiers(text: string, spans: Redaction[]): void {
  for (const [start, end] of emails(text)) add(spans, start, end, 'email');
  for (const m of text.matchAll(/(?<![\w.])(?:\+?1[-.\s]?)?\(?\d{3}\)?[-.\s]?\d{3}[-.\s]\d{4}(?:\s*(?:x|ext\.?)\s*\d{1,5})?\b/g)) {
    add(spans, m.index, m.index + m[0].length, 'phone');
  }
  // Social security numbers, with dashes or blanks.
  for (const m of text.matchAll(/\b\d{3}[- \t]\d{2}[- \t]\d{4}\b/g)) add(spans, m.index, m.index + m[0].length, 'id');
  const street =
    /\b\d{1,6}[ \t]+(?:[NSEW]\.?[ \t]+)?(?:\p{Lu}[\p{L}'-]*[ \t]+){1,4}(?:Street|St|Avenue|Ave|Road|Rd|Boulevard|Blvd|Lane|Ln|Drive|Dr|Court|Ct|Way|Place|Pl|Terrace|Ter|Circle|Cir|Parkway|Pkwy|Highway|Hwy|Square|Sq|Crescent|Close|Row)\b\.?(?:,?[ \t]+(?:Apt|Apartment|Suite|Ste|Unit|#)\.?[ \t]*\w+)?(?:,[ \t]*(?:\p{Lu}[\p{L}'-]*[ \t]?){1,3})?(?:,?[ \t]+[A-Z]{2})?(?:[ \t]+\d{5}(?:-\d{4})?)?/gu;
  for (const m of text.matchAll(street)) add(spans, m.index, m.index + m[0].length, 'address');
  for (const m of text.matchAll(/\b[A-Z]{2}[ \t]+\d{5}(?:-\d{4})?\b/g)) add(spans, m.index, m.index + m[0].length, 'address');
  // Ages over 89 (the number only); younger ages stay.
  for (const m of text.matchAll(/\b(9\d|1[0-2]\d)(?=[ \t]*-?[ \t]*(?:years?|yrs?|y\.?\s?o\.?\b|y\/o|yo\b|-year))/gi)) add(spans, m.index, m.index + m[1].length, 'age');
  for (const m of text.matchAll(/\b(?:aged?|age:)[ \t]*:?[ \t]*(9\d|1[0-2]\d)\b/gi)) add(spans, m.index + m[0].length - m[1].length, m.index + m[0].length, 'age');
  // Labelled numbers in any spacing, inside a sentence as well.
  for (const m of text.matchAll(ID_INLINE)) add(spans, m.index + m[0].length - m[1].length, m.index + m[0].length, 'id');
  // A trauma alias is the patient's name for the day.
  for (const m of text.matchAll(/\b(?:[Tt]rauma|TRAUMA)[ \t,]+(?:(?:alias|ALIAS)[ \t:]+)?((?:\p{Lu}[\p{L}]+)(?:[ \t,]+\p{Lu}[\p{L}]+)?(?:[ \t]+\d+)?)/gu)) {
    add(spans, m.index + m[0].length - m[1].length, m.index + m[0].length, 'name');
  }
}

function labelledValues(text: string, h: Harvest): void {
  for (const m of text.matchAll(ALL_LABELS)) {
    const label = m[0];
    const kind = LABEL_KIND.find(([, p]) => p.test(label))?.[0];
    if (!kind) continue;
    let from = m.index + label.length;
    // A table's label cell: the value is the next cell.
    const cell = /^[ \t]*\|/.exec(text.slice(from));
    if (cell) from += cell[0].length;
    const start = valueStart(text, from);
    const end = valueEnd(text, start);
    const value = text.slice(start, end);
    if (!value.trim() || /^\s*(?:none|n\/a|na|unknown|not applicable|\[REDACTED[^\]]*\])\s*\.?\s*$/i.test(value)) continue;
    const trimStart = start + (value.length - value.trimStart().length);
    const trimEnd = end - (value.length - value.trimEnd().length);
    if (kind === 'person') {
      // The anesthesia line may name the technique; only name words go. "LAST, FIRST M." reads as it is written.
      const words = nameWordsIn(value, start);
      const groups = splitPeople(text, words);
      for (const g of groups) harvestName(h, g, true);
    } else if (kind === 'age') {
      const n = /\b(9\d|1[0-2]\d)\b/.exec(value);
      if (n) add(h.spans, start + n.index, start + n.index + n[1].length, 'age');
    } else {
      add(h.spans, trimStart, trimEnd, kind === 'dob' ? 'date' : kind);
    }
  }
}

const CREDENTIAL_WORD = new RegExp(`\\b${CREDENTIAL}\\b`);

/** Name words grouped into people: a group ends at a ";", "/", "&", " and " or a credential between them. */
function splitPeople(text: string, words: { start: number; end: number; word: string }[]) {
  const groups: (typeof words)[] = [];
  let current: typeof words = [];
  for (const w of words) {
    const prev = current[current.length - 1];
    if (prev) {
      const between = text.slice(prev.end, w.start);
      if (/[;/&|]|\band\b|\n|\(|\)/.test(between) || CREDENTIAL_WORD.test(between) || between.length > 4 && !/^,\s*$/.test(between)) {
        groups.push(current);
        current = [];
      }
    }
    current.push(w);
  }
  if (current.length) groups.push(current);
  return groups;
}

const RUN_FIRST = new RegExp(`^[ \\t]*(${WORD}|${INITIAL})`, 'u');

/** Name words of a run, offsets kept; stops at the first word that is no name. */
function runWords(run: string, offset: number, max = 4) {
  const out: { start: number; end: number; word: string }[] = [];
  for (const w of nameWordsIn(run, offset)) {
    if (out.length && w.start - out[out.length - 1].end > 2) break;
    out.push(w);
    if (out.filter((x) => x.word).length >= max) break;
  }
  // A run that starts with a word that is no name has none.
  const first = RUN_FIRST.exec(run);
  if (first && !isNameWord(first[1]) && first[1].length > 1) return [];
  return out;
}

const AGE_LEAD = `(?:is|was)[ \\t]+(?:an?[ \\t]+)?\\d{1,3}[ \\t]*[- ]?(?:y\\.?o\\.?|yo\\b|y\\/o|years?|yrs?|-year)`;
const AFTER_TITLE = new RegExp(`\\b${TITLE}\\.?[ \\t]+(${NAME_RUN})`, 'gu');
const BEFORE_CREDENTIAL = new RegExp(`(?<![\\p{L}])(${WORD}(?:[ \\t]+(?:${WORD}|${INITIAL})){0,3}),?[ \\t]+${CREDENTIAL}\\b`, 'gu');
const AFTER_RELATIVE = new RegExp(`\\b${RELATIVE_WORDS}(?:'s)?[ \\t]*,?[ \\t]+(?:(?:is|was|named|called)[ \\t]+)?(${NAME_RUN})`, 'giu');
const BEFORE_AGE = new RegExp(`(${NAME_RUN})(?:'s)?[ \\t,]+${AGE_LEAD}`, 'gu');
const AFTER_BY = new RegExp(`\\b(?:assisted|seen|performed|dictated|signed|reviewed|accompanied|attended|consented)[ \\t]+by[ \\t]+(?:${TITLE}\\.?[ \\t]+)?(${NAME_RUN})`, 'gu');

function contextualNames(text: string, h: Harvest): void {
  // After a title: "Dr. Wójcik", "Mrs. Åkesson-Lindqvist's".
  for (const m of text.matchAll(AFTER_TITLE)) {
    harvestName(h, runWords(m[1], m.index + m[0].length - m[1].length, 3), false);
  }
  // Before a credential: "Leonie Farrant, PA-C".
  for (const m of text.matchAll(BEFORE_CREDENTIAL)) {
    const words = nameWordsIn(m[1], m.index);
    const tail = words.slice(-3).filter((w) => w.word && !EPONYMS.has(w.word.toLowerCase()));
    if (tail.length) harvestName(h, tail, false);
  }
  // A relative's word and the name: "his daughter Solveig", "son, Fitzgerald Abernethy".
  for (const m of text.matchAll(AFTER_RELATIVE)) {
    harvestName(h, runWords(m[1], m.index + m[0].length - m[1].length, 3), true);
  }
  // "<Name> is a 64-year-old", "<Name>, a 64 yo".
  for (const m of text.matchAll(BEFORE_AGE)) {
    harvestName(h, runWords(m[1], m.index, 4).slice(-4), true);
  }
  // "assisted by", "with the assistance of", "seen by", "performed by".
  for (const m of text.matchAll(AFTER_BY)) {
    harvestName(h, runWords(m[1], m.index + m[0].length - m[1].length, 3), false);
  }
}

/** A capitalised word that can be someone's name: no common word, report word or eponym. */
const mayBeNamePart = (word: string): boolean =>
  isNameWord(word) && word.split('-').every((p) => {
    const lower = p.toLowerCase();
    return p.length > 1 && !COMMON_WORDS.has(lower) && !PLAIN_WORDS.has(lower) && !EPONYMS.has(lower);
  });

const SURNAME_COMMA_NAME = new RegExp(`(?<![\\p{L}\\[])(${WORD}),[ \\t]+(${WORD})(?![\\p{L}\\]])`, 'gu');

/** "Quenneville, Ingrid": a surname written before a first name already found is a name too. */
function surnamesBeforeKnownNames(text: string, h: Harvest): void {
  for (const m of text.matchAll(SURNAME_COMMA_NAME)) {
    const [, surname, given] = m;
    if (!h.parts.has(given) || h.parts.has(surname) || !mayBeNamePart(surname)) continue;
    h.parts.add(surname);
    for (const p of surname.split('-')) h.parts.add(p);
  }
}

const EPONYM_FOLLOWED = new RegExp(`^(?:'s)?[ \\t-]*(?:\\p{Lu}[\\p{L}]+[ \\t-]+)?(?:${EPONYM_FOLLOWERS})\\b`, 'iu');

function isEponymUse(text: string, start: number, end: number): boolean {
  const after = text.slice(end, end + 40);
  const before = text.slice(Math.max(0, start - 2), start);
  return EPONYM_FOLLOWED.test(after) || /[-–]$/.test(before) && !/\s/.test(before);
}

/** A tagged word as `nlpNames` reads it: trailing stops, opening brackets and a possessive off. */
const bareTaggedWord = (w: string): string => w.replace(/[.,;:!?)(]+$|^[(]+/g, '').replace(/'s$/, '');
/** A tagged word `nlpNames` always turns down: not capitalised, or a word that is never a name. */
const refusedTaggedWord = (w: string): boolean => !/^\p{Lu}/u.test(w) || NOT_NAME_WORDS.has(w.toLowerCase()) || EPONYMS.has(w.toLowerCase());

/** How a capitalised word of a sentence can take part in a name the tagger gives `nlpNames`. */
type WordRole =
  /** Never in a kept name: no capital, or a word it turns down. */
  | 'none'
  /** Alone it adds nothing: a name already found, a common word (dropped alone) or an initial. */
  | 'known'
  /** A word that is no one's name. */
  | 'plain'
  /** Anything else: only the tagger can tell. */
  | 'open';

const DIGITS_AND_CAPITALS = /^[\p{Lu}\d]*\d[\p{Lu}\d]*$/u;

function pieceRole(piece: string, known: Pick<Harvest, 'parts'>): WordRole {
  const lower = piece.toLowerCase();
  if (NOT_NAME_WORDS.has(lower) || PLAIN_WORDS.has(lower) || DIGITS_AND_CAPITALS.test(piece)) return 'plain';
  return piece.length < 2 || COMMON_WORDS.has(lower) || known.parts.has(piece) ? 'known' : 'open';
}

function wordRole(chunk: string, known: Pick<Harvest, 'parts'>): WordRole {
  if (!/\p{Lu}/u.test(chunk)) return 'none';
  const bare = bareTaggedWord(chunk);
  // Without a dash the tagger reads the word whole, so a name holding it holds it as `nlpNames` reads it.
  if (!/[-–—]/.test(chunk)) {
    if (refusedTaggedWord(bare)) return 'none';
    if (/^\p{L}+$/u.test(bare)) return pieceRole(bare, known);
    return DIGITS_AND_CAPITALS.test(bare) ? 'plain' : 'open';
  }
  // Words joined by hyphens, which the tagger may read apart: the piece that says most counts.
  const pieces = bare.split('-');
  if (!pieces.every((p) => /^[\p{L}\d]+$/u.test(p))) return 'open';
  const roles = pieces.map((p) => pieceRole(p, known));
  return roles.includes('open') || pieces.some((p) => EPONYMS.has(p.toLowerCase())) ? 'open' : roles.includes('known') ? 'known' : 'plain';
}

/**
 * Whether tagging the sentence could give `nlpNames` a name it would not
 * already have from the rules' harvest `known`. No, when every capitalised
 * word is one it turns down, a name already found, a common word or an
 * initial (which alone it drops), or a word that is no one's name; and every
 * run of such words, side by side, that the text writes as one name is a
 * name already found whole or only words that are no one's name.
 */
export function mayHoldNewTaggedName(sentence: string, text: string, known: Pick<Harvest, 'full' | 'parts'>, seen = new Map<string, WordRole>()): boolean {
  const chunks = sentence.split(/\s+/).filter(Boolean);
  const roles = chunks.map((c) => {
    let role = seen.get(c);
    if (role === undefined) seen.set(c, (role = wordRole(c, known)));
    return role;
  });
  if (roles.includes('open')) return true;
  const words = chunks.map(bareTaggedWord);
  // The tagger may read a hyphenated word apart: a name may start inside the first word of a run ("Lindqvist") and end inside its last ("Åkesson-").
  const starts = (w: string) => w.split('-').map((_, k, pieces) => pieces.slice(k).join('-'));
  const ends = (w: string) => w.split('-').map((_, k, pieces) => pieces.slice(0, k + 1).join('-') + (k + 1 < pieces.length ? '-' : ''));
  for (let i = 0; i < roles.length; i++) {
    for (let j = i + 1; j < roles.length && roles[i] !== 'none' && roles[j] !== 'none'; j++) {
      if (roles.slice(i, j + 1).every((r) => r === 'plain')) continue;
      const middle = words.slice(i + 1, j);
      for (const first of starts(words[i])) {
        for (const last of ends(words[j])) {
          const phrase = [first, ...middle, last].join(' ');
          if (text.includes(phrase) && !known.full.has(phrase) && fullNameMatches(text, phrase.split(' ')).length) return true;
        }
      }
    }
  }
  return false;
}

/**
 * The words of a name the tagger found, title off, cut into runs at every word
 * `nlpNames` turns down ("Patient Maria Brekke", "Knee John Brekke" give "Maria
 * Brekke", "John Brekke"). A run left by a cut that holds only words that are
 * no one's name is no name.
 */
export function taggedNameRuns(candidate: string): string[][] {
  const words = candidate
    .replace(/^(?:Dr|Mr|Mrs|Ms|Miss|Prof)\.?\s+/, '')
    .split(/\s+/)
    .map(bareTaggedWord)
    .filter(Boolean);
  const runs: string[][] = [[]];
  for (const w of words) {
    if (refusedTaggedWord(w)) runs.push([]);
    else runs[runs.length - 1].push(w);
  }
  const cut = runs.length > 1;
  return runs.filter((run) => run.length && !(cut && run.every((w) => PLAIN_WORDS.has(w.toLowerCase()))));
}

/** Names the NLP tagger finds, kept only when they read as people where they stand. */
async function nlpNames(text: string, h: Harvest, everySentence: boolean): Promise<void> {
  // A word's role is the same in every sentence of the text (the harvest does not change while the sentences are chosen).
  const roles = new Map<string, WordRole>();
  const found = await findPersonNamesWithNlp(text, everySentence ? undefined : (sentence) => mayHoldNewTaggedName(sentence, text, h, roles));
  for (const words of found.flatMap(taggedNameRuns)) {
    if (words.length === 1 && COMMON_WORDS.has(words[0].toLowerCase())) continue;
    const phrase = words.join(' ');
    const at = text.indexOf(phrase);
    if (at < 0 || isEponymUse(text, at, at + phrase.length)) continue;
    if (words.length > 1) h.full.add(phrase);
    for (const w of words) for (const p of w.split('-')) if (p.length > 1 && !COMMON_WORDS.has(p.toLowerCase())) h.parts.add(p);
  }
}

/** Every occurrence of the harvested names and parts, in capitalised form, outside eponym use. */
function propagate(text: string, h: Harvest): void {
  for (const name of [...h.full].sort((a, b) => b.length - a.length)) {
    for (const m of fullNameMatches(text, name.split(' '))) add(h.spans, m.index, m.index + m.text.length, 'name');
  }
  const letters = runStarts(text, /\p{L}+/gu);
  const wordish = runStarts(text, /[\p{L}'’-]+/gu);
  const hyphenated = [...h.parts].filter((p) => p.includes('-'));
  for (const part of h.parts) {
    const lower = part.toLowerCase();
    if (COMMON_WORDS.has(lower) || NOT_NAME_WORDS.has(lower)) continue;
    for (const m of nameMatches(text, { words: [part], reversed: false })) {
      if (!/^\p{Lu}/u.test(m.text)) continue;
      if (EPONYMS.has(lower) && isEponymUse(text, m.index, m.index + m.text.length)) continue;
      // A hyphenated part glued to a word ("X-Ray") is part of that word.
      const before = text[m.index - 1] ?? '';
      const glued = before === '-' ? text.slice(letters()(m.index - 1), m.index - 1) : '';
      if (before === '-' && !h.parts.has(glued ? `${glued}-${part}` : part)) {
        const end = m.index + part.length;
        const whole = text.slice(wordish()(end), end);
        if (!hyphenated.some((p) => whole.endsWith(p))) continue;
      }
      add(h.spans, m.index, m.index + m.text.length, 'name');
    }
  }
}

/**
 * Where the run of `run` characters that ends at an offset starts, for any
 * offset (the offset itself when no such character stands before it). Worked
 * out once per text, on first use.
 */
function runStarts(text: string, run: RegExp): () => (end: number) => number {
  let starts: Int32Array | null = null;
  return () => {
    if (!starts) {
      const s = new Int32Array(text.length + 1);
      for (let i = 0; i <= text.length; i++) s[i] = i;
      for (const m of text.matchAll(run)) for (let i = m.index + 1; i <= m.index + m[0].length; i++) s[i] = m.index;
      starts = s;
    }
    const found = starts;
    return (end: number) => found[end];
  };
}

export interface RedactOptions {
  /** Leave out the NLP tagger (its names still come from the rules). */
  nlp?: boolean;
  /** Tag every sentence, also those that can give no name the rules have not found (to check that leaving them out changes nothing). */
  tagEverySentence?: boolean;
}

/** What the report's identifiers are, as spans of the text; nothing is replaced yet. */
export async function findPatientIdentifiers(text: string, opts: RedactOptions = {}): Promise<Redaction[]> {
  const source = String(text ?? '');
  const h: Harvest = { spans: [], full: new Set(), parts: new Set() };
  try {
    labelledValues(source, h);
    findDates(source, h.spans);
    findOtherIdentifiers(source, h.spans);
    contextualNames(source, h);
    if (opts.nlp !== false) await nlpNames(source, h, opts.tagEverySentence === true);
    surnamesBeforeKnownNames(source, h);
    propagate(source, h);
  } finally {
    forgetWords();
  }
  // Placeholders already in the text are never redacted again.
  const placeholders = [...source.matchAll(PLACEHOLDER)].map((m) => [m.index, m.index + m[0].length] as const);
  return mergeSpans(h.spans.filter((s) => !placeholders.some(([a, b]) => s.start < b && s.end > a)));
}

/** The report with every person and identifier replaced by a placeholder. */
export async function redactPatientIdentifiers(text: string, opts: RedactOptions = {}): Promise<string> {
  const source = String(text ?? '');
  return applyRedactions(source, await findPatientIdentifiers(source, opts));
}
