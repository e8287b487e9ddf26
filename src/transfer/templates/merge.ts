/**
 * The two merges of a surgeon's preference row used by imports (fill the
 * empty fields; append the incoming values to the existing ones) and the list
 * of fields where two rows disagree, asked before a publish.
 */

export const TEMPLATE_LONG_TEXT_FIELDS = [
  'setup',
  'draping',
  'general_notes',
  'operative_note',
  'xray_preop_notes',
  'xray_intraop_notes',
  'xray_postop_notes',
  'positioning_extras',
  'imaging_notes',
] as const;

export const TEMPLATE_SHORT_FIELDS = [
  'glove_size',
  'gown_size',
  'music',
  'suture_preference',
  'table_type',
  'bump_type',
  'selected_position',
  'tourniquet_sterile',
  'fluoroscopy',
] as const;

export const TEMPLATE_FLAG_FIELDS = ['tourniquet', 'txa_used', 'txa_predose', 'txa_enddose'] as const;

export type PreferenceRow = Record<string, unknown>;

/** A value as text with surrounding white space removed; null and absent give "". */
export function trimmedText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'object') return JSON.stringify(value).trim();
  return String(value).trim();
}

/**
 * A JSON field (`pearls`, `postop`, `custom_cpt`) that may come as text or
 * value: null, absent or "" give the default, text is parsed (unparsable text
 * gives the default), any other value is taken unchanged.
 */
export function readJsonField<T>(value: unknown, fallback: T): T {
  if (value === null || value === undefined || value === '') return fallback;
  if (typeof value !== 'string') return value as T;
  try {
    return (JSON.parse(value) ?? fallback) as T;
  } catch {
    return fallback;
  }
}

/** Blank: null, absent, a text that trims to nothing, an empty list or an object without members. */
export function isBlank(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value === 'object') return Object.keys(value).length === 0;
  return String(value).trim() === '';
}

const sameValue = (a: unknown, b: unknown) => trimmedText(a) === trimmedText(b);

/**
 * The incoming fields to write over an existing row: all of them without a
 * row, else only those whose existing value is blank. With a tally, each
 * incoming value that is left out although it would have changed the row
 * counts one in `tally.kept` (an incoming blank or an equal value changes
 * nothing, so it is not counted).
 */
export function fillEmptyFields(incoming: PreferenceRow, existing: PreferenceRow | null | undefined, tally?: { kept: number }): PreferenceRow {
  if (!existing) return { ...incoming };
  const fields: PreferenceRow = {};
  for (const [key, value] of Object.entries(incoming)) {
    if (isBlank(existing[key])) fields[key] = value;
    else if (tally && !isBlank(value) && !sameValue(value, existing[key])) tally.kept++;
  }
  return fields;
}

const HTML_TAG = /<[A-Za-z][^>]*>/;

function joinLongText(existing: unknown, incoming: unknown): unknown {
  const mine = trimmedText(existing);
  const theirs = trimmedText(incoming);
  if (!theirs) return existing;
  if (!mine) return incoming;
  // A value already contained (an earlier append of the same text) is not joined again.
  if (mine === theirs || mine.includes(theirs)) return existing;
  if (HTML_TAG.test(mine + theirs)) return `${existing as string}<hr>${incoming as string}`;
  return `${existing as string}\n\n———\n\n${incoming as string}`;
}

function joinShort(existing: unknown, incoming: unknown): unknown {
  const mine = trimmedText(existing);
  const theirs = trimmedText(incoming);
  if (!theirs) return existing;
  if (!mine) return incoming;
  return containsPart(mine, theirs) ? existing : `${mine} / ${theirs}`;
}

/** True when `theirs` is `mine` or one of the " / "-joined parts an earlier append made of it. */
function containsPart(mine: string, theirs: string): boolean {
  return mine === theirs || mine.split(' / ').some((part) => part.trim() === theirs);
}

type PearlLike = { text?: unknown };
type CptLike = { code?: unknown };

const pearlKey = (p: PearlLike) => trimmedText(p?.text).toLowerCase();

/**
 * The existing row with the incoming values added: texts joined, flags kept,
 * pearls, post-op topics and custom codes merged. `pearls`, `postop` and
 * `custom_cpt` come back as JSON text.
 */
export function appendMergeOverride(existing: PreferenceRow | null | undefined, incoming: PreferenceRow): PreferenceRow {
  const out: PreferenceRow = { ...(existing ?? {}) };
  for (const f of TEMPLATE_LONG_TEXT_FIELDS) {
    if (trimmedText(incoming[f])) out[f] = joinLongText(out[f], incoming[f]);
  }
  for (const f of TEMPLATE_SHORT_FIELDS) {
    if (trimmedText(incoming[f])) out[f] = joinShort(out[f], incoming[f]);
  }
  for (const f of TEMPLATE_FLAG_FIELDS) {
    if (!(f in out) && f in incoming) out[f] = incoming[f];
  }

  const myPearls = readJsonField<PearlLike[]>(out.pearls, []);
  const theirPearls = readJsonField<PearlLike[]>(incoming.pearls, []);
  let pearls = Array.isArray(myPearls) ? [...myPearls] : [];
  if (Array.isArray(theirPearls) && theirPearls.length > 0) {
    const known = new Set(pearls.map(pearlKey));
    for (const p of theirPearls) {
      const key = pearlKey(p);
      if (!known.has(key)) {
        pearls.push(p);
        known.add(key);
      }
    }
  } else {
    pearls = Array.isArray(myPearls) ? myPearls : [];
  }

  const myPostop = readJsonField<Record<string, unknown>>(out.postop, {});
  const theirPostop = readJsonField<Record<string, unknown>>(incoming.postop, {});
  const postop: Record<string, unknown> = { ...(myPostop && typeof myPostop === 'object' ? myPostop : {}) };
  if (theirPostop && typeof theirPostop === 'object' && !Array.isArray(theirPostop)) {
    for (const [key, value] of Object.entries(theirPostop)) {
      const theirs = trimmedText(value);
      if (!theirs) continue;
      const mine = trimmedText(postop[key]);
      if (!mine) postop[key] = value;
      else if (!containsPart(mine, theirs)) postop[key] = `${mine} / ${theirs}`;
    }
  }

  const myCpt = readJsonField<CptLike[]>(out.custom_cpt, []);
  const theirCpt = readJsonField<CptLike[]>(incoming.custom_cpt, []);
  const cpt = Array.isArray(myCpt) ? [...myCpt] : [];
  if (Array.isArray(theirCpt)) {
    const codes = new Set(cpt.map((c) => trimmedText(c?.code)));
    for (const c of theirCpt) {
      const code = trimmedText(c?.code);
      if (!codes.has(code)) {
        cpt.push(c);
        codes.add(code);
      }
    }
  }

  out.pearls = JSON.stringify(pearls);
  out.postop = JSON.stringify(postop);
  out.custom_cpt = JSON.stringify(cpt);
  return out;
}

function pearlTexts(value: unknown): string[] {
  const list = readJsonField<PearlLike[]>(value, []);
  return (Array.isArray(list) ? list : [])
    .map((p) => trimmedText(p?.text))
    .filter((t) => t !== '')
    .sort();
}

/** The fields where both rows hold a value and the values differ, in field order. */
export function conflictingPreferenceFields(mine: PreferenceRow | null | undefined, theirs: PreferenceRow | null | undefined): string[] {
  const a = mine ?? {};
  const b = theirs ?? {};
  const out: string[] = [];
  for (const f of [...TEMPLATE_LONG_TEXT_FIELDS, ...TEMPLATE_SHORT_FIELDS]) {
    const x = trimmedText(a[f]);
    const y = trimmedText(b[f]);
    if (x && y && x !== y) out.push(f);
  }
  const myPearls = pearlTexts(a.pearls);
  const theirPearls = pearlTexts(b.pearls);
  if (myPearls.length > 0 && theirPearls.length > 0 && JSON.stringify(myPearls) !== JSON.stringify(theirPearls)) out.push('pearls');
  const myPostop = readJsonField<Record<string, unknown>>(a.postop, {});
  const theirPostop = readJsonField<Record<string, unknown>>(b.postop, {});
  if (myPostop && typeof myPostop === 'object' && theirPostop && typeof theirPostop === 'object') {
    const differs = Object.keys(myPostop).some((key) => {
      const x = trimmedText(myPostop[key]);
      const y = trimmedText((theirPostop as Record<string, unknown>)[key]);
      return x && y && x !== y;
    });
    if (differs) out.push('postop');
  }
  return out;
}
