/** Implants of an operative report, with sizes and quantities, from five sources merged by name. */
import { allMatches, collapse, dedupeContained, escapeRegExp, wordChoice, type ReportSections } from './text';

export interface ReportImplant {
  implant_name: string;
  size: string;
  quantity: number;
  notes: string;
}

export const MAX_REPORT_IMPLANTS = 20;

const MAKERS = [
  'Stryker', 'Zimmer', 'ZimmerBiomet', 'Zimmer Biomet', 'Biomet', 'DePuy', 'Synthes', 'DePuy Synthes', 'Smith & Nephew', 'Smith and Nephew',
  'Arthrex', 'Exactech', 'MicroPort', 'Conformis', 'Wright Medical', 'Wright', 'Tornier', 'Globus', 'NuVasive', 'Medtronic',
  'Alphatec', 'Integra', 'OrthoFix', 'Orthofix', 'Acumed', 'Ambi', 'Bioventus', 'Conmed', 'Mitek', 'Linvatec', 'Smith+Nephew',
];

const TERMS = [
  'tibial tray', 'tibial baseplate', 'tibial component', 'tibial insert', 'tibial polyethylene', 'tibial stem', 'femoral component',
  'femoral stem', 'femoral head', 'femoral prosthesis', 'acetabular cup', 'acetabular liner', 'acetabular shell', 'acetabular component',
  'humeral stem', 'humeral component', 'humeral head', 'glenoid component', 'patellar component', 'patellar button', 'patella button',
  'polyethylene insert', 'polyethylene liner', 'poly insert', 'intramedullary nail', 'IM nail', 'IMN', 'femoral nail', 'tibial nail',
  'cephalomedullary nail', 'gamma nail', 'PFNA', 'TFN', 'dynamic hip screw', 'DHS', 'locking plate', 'non-locking plate', 'anatomic plate',
  'bridge plate', 'proximal humerus plate', 'distal radius plate', 'tibial plateau plate', 'screw', 'cancellous screw', 'cortical screw',
  'lag screw', 'headless screw', 'suture anchor', 'interference screw', 'bioabsorbable anchor', 'cage', 'interbody cage', 'PEEK cage',
  'TLIF cage', 'ALIF cage', 'pedicle screw', 'rod', 'crosslink', 'cervical plate', 'external fixator', 'ex-fix', 'spanning plate', 'anchor',
  'toggle', 'button', 'endobutton', 'graft', 'allograft', 'autograft', 'BTB graft', 'hamstring graft', 'tendon graft', 'patellar tendon graft',
  'quadriceps tendon graft', 'cement', 'bone cement', 'PMMA', 'spacer', 'antibiotic spacer', 'static spacer', 'articulating spacer', 'liner',
  'bearing surface', 'insert',
];

const TENDONS = [
  'BTB', 'bone-tendon-bone', 'bone tendon bone', 'patellar tendon', 'hamstring', 'quadriceps tendon', 'quad tendon', 'semitendinosus',
  'gracilis', 'tibialis anterior', 'tibialis posterior', 'peroneus longus', 'peroneus brevis', 'Achilles', 'iliotibial band', 'IT band',
  'fascia lata', 'flexor hallucis longus', 'FHL', 'pectoralis major', 'latissimus dorsi', 'palmaris longus', 'plantaris',
];

const MAKER = wordChoice(MAKERS, 'gi');
// Plurals too: "suture anchors", "cortical screws".
const TERM = new RegExp(`\\b(${TERMS.map(escapeRegExp).join('|')})(?:e?s)?\\b`, 'gi');
/** A sentence that takes a device out or leaves it in place: no implant of this case. */
const NOT_IMPLANTED = /\b(?:remov(?:ed|al)|explant(?:ed)?|retained|retrieved|extracted|excess|previous(?:ly)?|existing|old|provisional(?:ly)?|temporar(?:y|ily)|trials?)\b/i;
const sentenceAt = (text: string, index: number) => {
  const start = Math.max(text.lastIndexOf('. ', index) + 1, text.lastIndexOf('\n', index) + 1, 0);
  const endDot = text.indexOf('. ', index);
  const endLine = text.indexOf('\n', index);
  const end = Math.min(endDot < 0 ? text.length : endDot, endLine < 0 ? text.length : endLine);
  return text.slice(start, end);
};
const SIZE = /\b(?:\d+(?:\.\d+)?(?:\s*[x×]\s*\d+(?:\.\d+)?)?\s*mm|size\s+(?:[A-Z]\d*|\d+[A-Z]?(?:\.\d+)?)|(?:extra\s+)?(?:small|medium|large|x-?large))\b/gi;
const INSTRUMENT =
  /\b(?:trial(?:ed|ing)?|provisional|alignment\s+rod|spacer\s+block|cutting\s+(?:block|guide)|sizing\s+(?:guide|block)|broach|rasp|reamer|awl|template|jig|impactor|inserter|harvest|\bguide\b)\b/i;
const TENDON_CHOICE = TENDONS.map((t) => escapeRegExp(t).replace(/(?:\\\.|[-. ])/g, '[\\s-]?')).join('|');
const GRAFT = new RegExp(`(${TENDON_CHOICE})[\\s-]*(?:tendon[\\s-])?(?:auto|allo)?graft|(auto|allo)graft\\s+(?:using\\s+)?(${TENDON_CHOICE})`, 'gi');
const WIRE = /(?:(\d\.\d{2,3}|\d(?:\.\d)?\s*mm)\s*(?:inch\s+)?)?\b(K[- ]?wires?|Kirschner\s+wires?|Steinmann\s+pins?|olive\s+wires?)\b/gi;

const sizesIn = (text: string, joiner = ', ') => allMatches(SIZE, text).map((m) => m[0]).join(joiner);
const withoutSizes = (text: string) => text.replace(new RegExp(SIZE.source, 'gi'), '');

/** Cuts a window at the first stop that lies more than `after` characters in. */
function cutAt(window: string, stop: RegExp, after = 0): string {
  const m = new RegExp(stop.source, stop.flags.replace('g', '') + 'g');
  for (let hit = m.exec(window); hit; hit = m.exec(window)) {
    if (hit.index > after) return window.slice(0, hit.index);
    if (hit[0] === '') m.lastIndex++;
  }
  return window;
}

/**
 * The `n` characters before `index`, without a word cut in two at the start:
 * the tail of a lot number ("…12345") is no count of the next item.
 */
function textBefore(text: string, index: number, n: number): string {
  const start = Math.max(0, index - n);
  const window = text.slice(start, index);
  return start > 0 && /\w/.test(text[start - 1]) ? window.replace(/^\w+/, '') : window;
}

const NUMBER_WORDS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten', 'eleven', 'twelve'];

/** How many of an item a text names (2x, x2, qty 2, (2), two, a leading count); 1 when it names none. */
export function quantityIn(text: string): number {
  const rest = text
    .replace(/\b\d+(?:\.\d+)?\s*[x×]\s*\d+(?:\.\d+)?\s*(?:mm|cm)?\b/gi, ' ')
    .replace(/\b\d+(?:\.\d+)?\s*(?:mm|cm|fr|french|ga(?:uge)?|degrees?|°)\b/gi, ' ')
    .replace(/\bsize\s+\S+/gi, ' ');
  for (const pattern of [/\b(\d{1,2})\s*[x×]\b/, /\b[x×]\s*(\d{1,2})\b/, /\bq(?:ty|uantity)\.?\s*[:#]?\s*(\d{1,2})\b/i, /\(\s*(\d{1,2})\s*\)/]) {
    const m = pattern.exec(rest);
    if (m) return Number(m[1]);
  }
  // "three-peg" and "one-third" describe the item; they count nothing.
  const word = /\b(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\b(?!-)/i.exec(rest);
  if (word) return NUMBER_WORDS.indexOf(word[1].toLowerCase()) + 1;
  const lead = /^\s*(\d{1,2})\s+[A-Za-z]/.exec(rest);
  return lead ? Number(lead[1]) : 1;
}

function cleanName(raw: string): string {
  let name = collapse(raw)
    .replace(/\b(?:lot|lot\s*#|lot\s*no\.?|l\/n)\s*[:#]?\s*[A-Z0-9][A-Z0-9-]{3,}/gi, '')
    .replace(/\b(?:serial|serial\s*#|s\/n|sn)\s*[:#]?\s*[A-Z0-9][A-Z0-9-]{3,}/gi, '')
    .replace(/\b(?:ref|cat\.?|catalog(?:ue)?)\s*[:#]?\s*[A-Z0-9][A-Z0-9-]{3,}/gi, '')
    .replace(/\b(?:exp(?:iry)?|expires?)\s*[:#]?\s*\d{2}[/-]\d{2,4}/gi, '');
  name = collapse(name)
    .replace(/\s+(?:was|were|is|are|had been|has been)\s+\w+.*$/i, '')
    .replace(/^[\s.,;:•*-]+|[\s.,;:]+$/g, '')
    .trim();
  return name;
}

class Candidates {
  readonly list: ReportImplant[] = [];
  private readonly byKey = new Map<string, ReportImplant>();

  add(rawName: string, size: string, quantity: number): void {
    const name = cleanName(rawName);
    if (name.length < 3 || /^(?:and|or|the|a|an|with|of|left|right|both|to|in|on)$/i.test(name) || /https?:|www\.|\.pdf|\.com|<<|>>/i.test(name)) return;
    const key = name.toLowerCase().slice(0, 50);
    const known = this.byKey.get(key);
    if (known) {
      known.quantity = Math.max(known.quantity, quantity);
      if (!known.size) known.size = size;
      return;
    }
    const entry = { implant_name: name, size: size || '', quantity, notes: '' };
    this.byKey.set(key, entry);
    this.list.push(entry);
  }
}

const LIST_HEADER = /^(?:(?:operative|surgical)\s+)?(?:implants?(?:\s+(?:used|placed))?|hardware|devices?|components?)\s*:/im;
const NEXT_HEADERS = [
  /\n[A-Z][A-Z\s/&-]{2,}:(?=\s|$)/,
  /\n\s*(?:indications?|diagnos[ei]s|procedure|operative|positioning|draping|closure|findings?|post.?op\w*|discharge|hardware|implants?|complications?)\b[^\n]{0,40}:/i,
];
const NOT_AN_IMPLANT_LINE =
  /^(?:\w+\s+)?(?:approach|technique|complications?|drains?|specimens?|disposition|ebl|estimated\s+blood\s+loss|tourniquet|anesthesia|assistant|primary\s+surgeon|fluids?|urine)\b/i;

function implantListText(text: string, sections: ReportSections): string {
  if (sections.implants) return sections.implants;
  // A table headed "Implant | Size | Qty" stands for the list.
  const table = /^[ \t]*\|[ \t]*(?:implants?|devices?|hardware|components?)[ \t]*\|.*(?:\n[ \t]*\|.*)+/im.exec(text);
  if (table) return table[0];
  const header = LIST_HEADER.exec(text);
  if (!header) return '';
  let rest = text.slice(header.index + header[0].length);
  const ends = NEXT_HEADERS.map((p) => p.exec(rest)?.index ?? -1).filter((i) => i > 0);
  if (ends.length) rest = rest.slice(0, Math.min(...ends));
  return rest.slice(0, 1500).trim();
}

const NO_IMPLANT = /^(?:none|nil|n\/a|na|no\s+(?:implants?|hardware)(?:\s+(?:used|placed))?)\.?$/i;
const TABLE_RULE = /^\|?\s*:?-{2,}/;

/** A pipe table: one implant per row, the name in the first cell, a size and a count in the others. */
function fromTable(out: Candidates, rows: string[]): void {
  for (const row of rows) {
    const cells = row.replace(/^\s*\||\|\s*$/g, '').split('|').map((c) => c.trim());
    if (TABLE_RULE.test(row.trim()) || !cells[0] || /^(?:implants?|item|device|description|name|component)$/i.test(cells[0])) continue;
    const rest = cells.slice(1);
    const qty = rest.map((c) => /^\d{1,2}$/.exec(c)).find(Boolean);
    const size = [sizesIn(cells[0]), ...rest.filter((c) => !/^\d{1,2}$/.test(c))].filter(Boolean).join(', ');
    out.add(collapse(withoutSizes(cells[0])), size, qty ? Number(qty[0]) : quantityIn(cells[0]));
  }
}

function fromList(out: Candidates, list: string): void {
  // A pipe table of implants right after the header.
  const tableRows = list.split('\n').filter((l) => /^\s*\|/.test(l));
  if (tableRows.length >= 2) return fromTable(out, tableRows);
  // The list ends at a blank line, a new header or prose.
  const lines: string[] = [];
  for (const line of list.split('\n')) {
    const t = line.trim();
    if (!t) {
      if (lines.length) break;
      continue;
    }
    if (lines.length && /^[A-Z][A-Za-z /&-]{2,30}:/.test(t)) break;
    if (lines.length && /^(?:the|a|an|we|i|after|then|at)\b.*\b(?:was|were)\b/i.test(t)) break;
    lines.push(t);
  }
  // A trailing empty line of the section is no line of its own.
  let parts = lines.join('\n').split(/[\n;]+/).filter((p) => p.trim());
  if (parts.length === 1 && NO_IMPLANT.test(parts[0].trim())) return;
  if (parts.length === 1) parts = parts[0].split(/[,:]+|\.\s+(?=[A-Z0-9(])/);
  for (const raw of parts) {
    const part = raw.trim();
    if (part.length < 3 || NOT_AN_IMPLANT_LINE.test(part) || NO_IMPLANT.test(part) || NOT_IMPLANTED.test(part)) continue;
    const name = collapse(
      withoutSizes(part)
        // A list mark needs a blank after it: "5.0 mm screw" keeps its 5.
        .replace(/^\s*(?:\(?\d{1,2}[.)](?=\s)|[-•*])\s*/, '')
        .replace(/\s*,\s*(?:and\s+)?$/, '')
        // The count is the quantity, not part of the name.
        .replace(/\s*(?:\b[x×]\s*\d{1,2}|\b\d{1,2}\s*[x×]|\(\s*\d{1,2}\s*\)|\bq(?:ty|uantity)\.?\s*[:#]?\s*\d{1,2})\b/gi, ' ')
        .replace(/\s+,/g, ','),
    );
    out.add(name, sizesIn(part), quantityIn(part));
  }
}

function fromMakers(out: Candidates, text: string): void {
  for (const m of allMatches(MAKER, text)) {
    const window = cutAt(text.slice(m.index, m.index + 90), /[;\n,]|\.(?=\s|$)/, 12);
    if (INSTRUMENT.test(window) || NOT_IMPLANTED.test(sentenceAt(text, m.index))) continue;
    out.add(collapse(withoutSizes(window)), sizesIn(window), quantityIn(textBefore(text, m.index, 25)));
  }
}

function fromTerms(out: Candidates, text: string): void {
  for (const m of allMatches(TERM, text)) {
    const end = m.index + m[0].length;
    const context = text.slice(Math.max(0, m.index - 16), end + 10);
    if (INSTRUMENT.test(context) || NOT_IMPLANTED.test(sentenceAt(text, m.index))) continue;
    if (/^spacers?$/i.test(m[0]) && !/\b(?:antibiotic|cement|articulating|static)\b/i.test(context)) continue;
    const window = cutAt(text.slice(m.index, m.index + 80), /[.;\n,]/);
    out.add(m[0], sizesIn(window), quantityIn(textBefore(text, m.index, 40)));
  }
}

// A decimal stays one unit: "A 3.5 mm lag screw was placed" is not a "5 mm" one.
const PLACED = /\b((?:\d+\.\d+|[\w\s-]){3,40}?)\s+(?:was|were)\s+(?:placed|inserted|implanted|cemented|press.fit|impacted|trialed|seated)\b/gi;

function fromPlacedPhrases(out: Candidates, text: string): void {
  for (const m of allMatches(PLACED, text)) {
    const object = m[1].trim().replace(/^(?:(?:and|then)\s+)?(?:a|an|the)\s+/i, '');
    if (object.length < 4) continue;
    if (/^(?:patient|limb|extremity|incision|skin|wound|drain|catheter|tourniquet|dressing|gown|field)\b/i.test(object) || INSTRUMENT.test(object) || NOT_IMPLANTED.test(sentenceAt(text, m.index))) continue;
    if (!/\b(?:screw|plate|nail|component|stem|head|cup|tray|insert|graft|anchor|cage|rod|fixator|prosthes\w*)\b/i.test(object)) continue;
    const window = cutAt(text.slice(m.index, m.index + 90), /[;\n,]|\.(?=\s|$)/);
    out.add(object, sizesIn(window), quantityIn(textBefore(text, m.index, 30)));
  }
}

function fromGraftsAndWires(out: Candidates, text: string): void {
  fromGrafts(out, text);
  fromWires(out, text);
}

function fromGrafts(out: Candidates, text: string): void {
  const taken = new Set<string>();
  for (const m of allMatches(GRAFT, text)) {
    const tendon = (m[1] ?? m[3] ?? '').trim();
    if (tendon.length <= 1) continue;
    const type = /allo/i.test(m[0]) ? 'Allograft' : 'Autograft';
    const around = text.slice(Math.max(0, m.index - 30), m.index + 100);
    const size = allMatches(/\b\d+(?:\.\d+)?\s*mm\b/gi, around)
      .map((s) => s[0])
      .join(' × ');
    const name = `${tendon} ${type}${size ? `, ${size}` : ''}`;
    const key = name.toLowerCase().slice(0, 50);
    if (taken.has(key)) continue;
    taken.add(key);
    out.add(name, size, 1);
  }
}

function fromWires(out: Candidates, text: string): void {
  for (const m of allMatches(WIRE, text)) {
    // Provisional and guide wires come out again.
    if (NOT_IMPLANTED.test(sentenceAt(text, m.index)) || /\bguide\b/i.test(textBefore(text, m.index, 20))) continue;
    const name = /steinmann/i.test(m[2]) ? 'Steinmann pin' : /olive/i.test(m[2]) ? 'Olive wire' : 'K-wire';
    out.add(name, (m[1] ?? '').trim(), quantityIn(textBefore(text, m.index, 30)));
  }
}

/** Sizes an addendum corrects: "the insert placed was 10 mm" sets the insert's size. */
function applyAddendum(list: ReportImplant[], text: string): void {
  const at = /^[#*_\s]*addendum\b/im.exec(text);
  if (!at) return;
  const CORRECTION = /\b(insert|liner|head|stem|tray|baseplate|component|screw|plate|cup|shell|nail|button|anchor|cage)\b[^.]{0,60}?\b(?:was|is|should read|corrected to|changed to)\b[^.\d]{0,30}?(\d+(?:\.\d+)?\s*mm|size\s+\w+)/gi;
  for (const m of allMatches(CORRECTION, text.slice(at.index))) {
    for (const item of list) if (item.implant_name.toLowerCase().includes(m[1].toLowerCase())) item.size = m[2];
  }
}

export function extractReportImplants(text: string, sections: ReportSections): ReportImplant[] {
  const out = new Candidates();
  const listText = implantListText(text, sections);
  fromList(out, listText);
  const listed = out.list.length > 0 || NO_IMPLANT.test(listText.split('\n')[0]?.trim() ?? '');
  // A report's own implant list is trusted; the narrative is searched only without one. Grafts come from the narrative either way.
  if (!listed) {
    fromMakers(out, text);
    fromTerms(out, text);
    fromPlacedPhrases(out, text);
    fromGraftsAndWires(out, text);
  } else fromGrafts(out, text);
  applyAddendum(out.list, text);
  const merged = dedupeContained(
    out.list,
    (i) => i.implant_name,
    (kept, dropped) => {
      kept.quantity = Math.max(kept.quantity, dropped.quantity);
      if (!kept.size) kept.size = dropped.size;
    },
  );
  return merged.slice(0, MAX_REPORT_IMPLANTS);
}
