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
 * Line endings unified, blanks collapsed, at most one empty line in a row,
 * dashes as "-" and the × sign as "x"; printable ASCII and letters of every
 * script are kept, bullets and other signs are gone before any recogniser
 * runs.
 */
export function normalizeReportText(report: string): string {
  return String(report ?? '')
    .replace(/\r\n?/g, '\n')
    .replace(/[^\S\n]+/g, ' ')
    .replace(/ ?\n ?/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/[‐‑‒–—―−]/g, '-')
    .replace(/×/g, 'x')
    // Letters of every script stay (names and eponyms keep their accents); other signs go.
    .replace(/[^\x20-\x7E\n\p{L}\p{M}]/gu, '')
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

/**
 * A header as surgeons write it: markdown marks allowed, then the words, an
 * optional "(s)", and a colon, a dash or "--", or nothing more on the line.
 */
const header = (words: string) => new RegExp(`^[#*_\\s]*(?:${words})(?:\\(s\\))?[*_]*\\s*(?::|--+|-\\s|$)[*_]*\\s*`, 'i');

const SECTION_HEADERS: readonly [SectionKind, RegExp][] = [
  ['procedure', header('description of (?:the )?procedure|operative procedure|procedure description|surgical procedure|procedures? performed|procedure|operation(?: performed)?|technique|description|operative technique|details of (?:the )?procedure')],
  ['positioning', header('positioning|patient positioning|position|setup|set.up|patient setup')],
  ['draping', header('draping|prep and drape|preparation and draping|skin prep|prep\\/drape')],
  ['closure', header('closure|wound closure|closing|wound closing')],
  ['implants', header('(?:(?:operative|surgical)\\s+)?(?:implants?(?:\\s+(?:used|placed))?|hardware|devices?|components?|prosthes[ie]s)')],
  // "Postoperative diagnosis" and "Post-op dx" are diagnoses, not the plan.
  ['postop', header('post.?op(?:erative)?(?! ?(?:diagnos|dx))(?: orders?| care| instructions?| plan)?|discharge instructions?|follow.?up|plan|disposition and plan')],
  ['findings', header('intraoperative findings?|operative findings?|findings?')],
  ['indications', header('indications?(?: for (?:the )?(?:procedure|surgery|operation))?|diagnosis|preop diagnosis|pre.op diagnosis')],
  ['complications', /^[#*_\s]*complications?[*_]*\s*:[*_]*\s*/i],
  ['approach', /^[#*_\s]*(?:\w+\s+)?approach[*_]*\s*:[*_]*\s*/i],
  ['technique', /^[#*_\s]*(?:\w+\s+)?technique[*_]*\s*:[*_]*\s*/i],
];

/** Kinds whose later sections add to the earlier ones ("Follow-up:" after "Post-op:"). */
const ADDING_KINDS: ReadonlySet<SectionKind | '_preamble'> = new Set(['postop', 'implants']);

/** The report cut at its recognised header lines; a later section of a kind replaces an earlier one. */
export function splitReportSections(text: string): ReportSections {
  const out: ReportSections = { _headerCount: 0 };
  const met = new Set<SectionKind>();
  let kind: SectionKind | '_preamble' = '_preamble';
  let lines: string[] = [];
  const store = () => {
    if (lines.length === 0) return;
    const body = lines.join('\n');
    const before = out[kind];
    out[kind] = before && ADDING_KINDS.has(kind) ? `${before}\n${body}` : body;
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

let lastSplit: { text: string; sentences: readonly string[] } | null = null;

/** Sentences longer than 15 characters (the last text's kept: several fields read one report). */
export function splitSentences(text: string): readonly string[] {
  if (lastSplit?.text !== text) {
    const sentences = text
      .replace(/([.!?])\s+(?=[A-Z])/g, '$1\n')
      .split('\n')
      .map((s) => s.trim())
      .filter((s) => s.length > 15);
    lastSplit = { text, sentences };
  }
  return lastSplit.sentences;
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
