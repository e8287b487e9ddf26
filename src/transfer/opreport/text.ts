/**
 * Text helpers of the operative-report reader: normalisation, the split into
 * headed sections, sentences, numbered lists and the containment dedupe.
 */

/** Every run of white space as one blank, trimmed. */
export const collapse = (text: string): string => text.replace(/\s+/g, ' ').trim();

/** A literal text as a pattern source. */
export const escapeRegExp = (text: string): string => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A pattern matching any of the phrases as whole words, their special characters taken literally. */
export const wordChoice = (phrases: readonly string[], flags: string): RegExp =>
  new RegExp(`\\b(${phrases.map(escapeRegExp).join('|')})\\b`, flags);

/** Every match of a global pattern (its state is not touched). */
export function allMatches(pattern: RegExp, text: string): RegExpExecArray[] {
  const flags = pattern.flags.includes('g') ? pattern.flags : `${pattern.flags}g`;
  return [...text.matchAll(new RegExp(pattern.source, flags))];
}

/**
 * Line endings unified, blanks collapsed, at most one empty line in a row and
 * only printable ASCII kept: dashes, bullets and the × and ° signs are gone
 * before any recogniser runs.
 */
export function normalizeReportText(report: string): string {
  return String(report ?? '')
    .replace(/\r\n?/g, '\n')
    .replace(/[^\S\n]+/g, ' ')
    .replace(/ ?\n ?/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/[^\x20-\x7E\n]/g, '')
    .trim();
}

export type SectionKind =
  | 'procedure'
  | 'positioning'
  | 'draping'
  | 'closure'
  | 'implants'
  | 'postop'
  | 'findings'
  | 'indications'
  | 'complications'
  | 'approach'
  | 'technique';

export type ReportSections = Partial<Record<SectionKind | '_preamble', string>> & { _headerCount: number };

const SECTION_HEADERS: readonly [SectionKind, RegExp][] = [
  ['procedure', /^(?:description of procedure|operative procedure|procedure description|surgical procedure|procedure|operation|technique|description)[\s:]+/im],
  ['positioning', /^(?:positioning|patient positioning|position|setup|set.up|patient setup)[\s:]+/im],
  ['draping', /^(?:draping|prep and drape|preparation and draping|skin prep|prep\/drape)[\s:]+/im],
  ['closure', /^(?:closure|wound closure|closing|wound closing)[\s:]+/im],
  ['implants', /^(?:(?:operative|surgical)\s+)?(?:implants?(?:\s+(?:used|placed))?|hardware|devices?|components?|prosthes[ie]s)[\s:]+/im],
  ['postop', /^(?:post.?op(?:erative)?(?: orders?| care| instructions?| plan)?|discharge instructions?|follow.up|followup)[\s:]+/im],
  ['findings', /^(?:intraoperative findings?|operative findings?|findings?)[\s:]+/im],
  ['indications', /^(?:indications?|diagnosis|preop diagnosis|pre.op diagnosis)[\s:]+/im],
  ['complications', /^complications?\s*:/im],
  ['approach', /^(?:\w+\s+)?approach\s*:/im],
  ['technique', /^(?:\w+\s+)?technique\s*:/im],
];

/** The report cut at its recognised header lines; a later section of a kind replaces an earlier one. */
export function splitReportSections(text: string): ReportSections {
  const out: ReportSections = { _headerCount: 0 };
  const met = new Set<SectionKind>();
  let kind: SectionKind | '_preamble' = '_preamble';
  let lines: string[] = [];
  const store = () => {
    if (lines.length > 0) out[kind] = lines.join('\n');
  };
  for (const line of text.split('\n')) {
    const trimmed = line.trim();
    const header = SECTION_HEADERS.find(([, pattern]) => pattern.test(trimmed));
    if (!header) {
      lines.push(line);
      continue;
    }
    const [next, pattern] = header;
    met.add(next);
    store();
    kind = next;
    lines = [trimmed.replace(pattern, '').trim()];
  }
  store();
  out._headerCount = met.size;
  return out;
}

/** Sentences longer than 15 characters. */
export function splitSentences(text: string): string[] {
  return text
    .replace(/([.!?])\s+(?=[A-Z])/g, '$1\n')
    .split('\n')
    .map((s) => s.trim())
    .filter((s) => s.length > 15);
}

/** The items of a numbered list starting at `start` (within 2,000 characters); any other line ends it. */
export function readNumberedList(text: string, start: number): string[] {
  const items: string[] = [];
  for (const raw of text.slice(start, start + 2000).split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    const mark = /^\(?\d{1,2}[).]\s+/.exec(line);
    if (!mark) break;
    items.push(line.slice(mark[0].length));
  }
  return items;
}

/**
 * Keeps the items whose key (case ignored) is not contained in the key of a
 * longer kept item; `merge` hears of every dropped item with the one that
 * contains it. The kept items stay in their first order.
 */
export function dedupeContained<T>(items: readonly T[], key: (item: T) => string, merge?: (kept: T, dropped: T) => void): T[] {
  const order = items.map((item, index) => ({ item, index, key: key(item).toLowerCase() }));
  const byLength = [...order].sort((a, b) => b.key.length - a.key.length);
  const kept: typeof order = [];
  for (const entry of byLength) {
    const container = kept.find((k) => k.key.includes(entry.key));
    if (container) merge?.(container.item, entry.item);
    else kept.push(entry);
  }
  return kept.sort((a, b) => a.index - b.index).map((k) => k.item);
}
