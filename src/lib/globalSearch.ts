/**
 * The global search over one vault's library: which records a query finds
 * and the typed hits the command palette opens.
 *
 * Matching is a yes-or-no test on word beginnings; nothing is ranked. Hits
 * keep the order of their source lists; rows kept per procedure are taken
 * procedure by procedure in the catalogue's order. Rich text is tested as the
 * words a reader sees, never its markup, so "strong" or "nbsp" find nothing
 * that merely is formatted.
 */
import type {
  CustomSection,
  CustomSectionEvidence,
  CustomSectionVideoLinks,
  EvidenceLibraryRow,
  EvidenceRef,
  Implant,
  InstrumentSearchRow,
  MediaSearchRow,
  NotePage,
  NoteSection,
  OverrideSearchRow,
  Procedure,
  SharedTextRow,
  StepSearchRow,
  Subspecialty,
  Surgeon,
  VideoLibraryRow,
} from '../db';
import { htmlToPlainText } from './html';

export type GlobalSearchGroup = 'procedures' | 'surgeons' | 'videos' | 'notes' | 'evidence';
export type GlobalSearchResultType = 'procedure' | 'surgeon' | 'video' | 'note' | 'evidence';
/** The procedure tabs a hit can open. */
export type GlobalSearchTab = 'Setup' | 'Steps' | 'Xrays' | 'Post-Op' | 'Overview' | 'Pearls' | 'Implants' | 'Instruments';

/** One hit of the global search, with what the palette needs to open it. */
export interface GlobalSearchResult {
  type: GlobalSearchResultType;
  /** Unique within its type. */
  id: string;
  title: string;
  subtitle: string;
  procId: string | null;
  surgeonId: string | null;
  tab: GlobalSearchTab | null;
  customSectionId: string | null;
  sectionId: string | null;
  pageId: string | null;
}

export type GlobalSearchResults = Record<GlobalSearchGroup, GlobalSearchResult[]>;

/** The lists the store holds. */
export interface GlobalSearchLibrary {
  procedures: readonly Procedure[];
  subspecialties: readonly Subspecialty[];
  surgeons: readonly Surgeon[];
  customSections: readonly CustomSection[];
  noteSections: readonly NoteSection[];
  notePages: readonly NotePage[];
}

/** The lists read afresh from the vault for each search. */
export interface GlobalSearchReads {
  shared: readonly SharedTextRow[];
  steps: readonly StepSearchRow[];
  evidenceLibrary: readonly EvidenceLibraryRow[];
  videoLibrary: readonly VideoLibraryRow[];
  media: readonly MediaSearchRow[];
  customEvidence: readonly CustomSectionEvidence[];
  customVideos: readonly CustomSectionVideoLinks[];
  overrides: readonly OverrideSearchRow[];
  implants: readonly Implant[];
  instruments: readonly InstrumentSearchRow[];
}

type Text = string | null | undefined;

const WORD = /[a-z0-9]+/g;

/** The terms of a query: trimmed, lower-cased, split at white space; none for a blank query. */
export function searchTerms(query: string): string[] {
  const trimmed = query.trim().toLowerCase();
  return trimmed === '' ? [] : trimmed.split(/\s+/);
}

const CACHE_LIMIT = 300_000;

/**
 * The words of texts already met, as " word word …" (lower-cased, one blank
 * before each word): a term begins a word exactly when " term" is part of
 * it. Keyed by the text as given; rich texts have their own map, keyed by the
 * stored value and holding the words a reader sees. A library's texts repeat
 * from search to search, so each is cut into words once; the maps are
 * emptied when they outgrow any library, so edited texts do not pile up.
 */
const wordsOfPlain = new Map<string, string>();
const wordsOfRich = new Map<string, string>();

function wordsIn(text: string): string {
  const words = text.toLowerCase().match(WORD);
  return words ? ` ${words.join(' ')}` : '';
}

function cached(map: Map<string, string>, text: string, make: (t: string) => string): string {
  let out = map.get(text);
  if (out === undefined) {
    if (map.size >= CACHE_LIMIT) map.clear();
    out = make(text);
    map.set(text, out);
  }
  return out;
}

/** The words of a plain text. */
function words(text: Text): string {
  return text ? cached(wordsOfPlain, text, wordsIn) : '';
}

/** The words a reader sees in a rich-text value (a plain value reads as itself). */
function richWords(text: Text): string {
  if (!text) return '';
  if (!text.includes('<') && !text.includes('&')) return words(text);
  return cached(wordsOfRich, text, (t) => wordsIn(htmlToPlainText(t)));
}

/** The terms as searched: each with the blank that marks a word beginning. */
type Needles = readonly string[];

const needlesOf = (terms: readonly string[]): Needles => terms.map((t) => ` ${t}`);

/** Whether every term begins at least one word (a run of a–z and 0–9) of the text. */
export function matchesAllTerms(text: Text, terms: readonly string[]): boolean {
  return hasAll(words(text), needlesOf(terms));
}

const hasAll = (w: string, needles: Needles) => needles.every((n) => w.includes(n));

/** At least one field holds every term by itself (fields given as their words). */
function anyField(fields: readonly string[], needles: Needles): boolean {
  return fields.some((f) => f !== '' && hasAll(f, needles));
}

/**
 * The fields read as one text, so the terms may spread over them: a word
 * never spans two fields, so each term needs only to begin a word of one.
 */
function joined(fields: readonly string[], needles: Needles): boolean {
  return needles.every((n) => fields.some((f) => f.includes(n)));
}

const MEDIA_EXTENSION = /\.(pdf|docx?|jpe?g|png|gif|webp|mp4|mov|avi|m4v|mkv|wmv)$/i;

/** The file name without one trailing extension of a kind the media library holds. */
export function stripMediaExtension(fileName: string): string {
  return (fileName ?? '').replace(MEDIA_EXTENSION, '');
}

interface DocNode {
  type?: unknown;
  text?: unknown;
  content?: unknown;
}

/**
 * The words of a note document (its JSON text or the parsed document): text
 * nodes give their text, other nodes their children's texts joined by blanks.
 * An unreadable document reads as no text.
 */
export function noteDocumentText(content: unknown): string {
  let doc = content;
  if (typeof content === 'string') {
    try {
      doc = JSON.parse(content);
    } catch {
      return '';
    }
  }
  const walk = (node: unknown): string => {
    if (!node || typeof node !== 'object') return '';
    const n = node as DocNode;
    if (n.type === 'text') return typeof n.text === 'string' ? n.text : '';
    return Array.isArray(n.content) ? n.content.map(walk).join(' ') : '';
  };
  return walk(doc).replace(/\s+/g, ' ').trim();
}

/** File names of a page's attachments (the list or its JSON text); unreadable reads as none. */
function attachmentNames(attachments: unknown): string[] {
  let list = attachments;
  if (typeof attachments === 'string') {
    try {
      list = JSON.parse(attachments);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(list)) return [];
  return list.flatMap((a) => {
    const name = a && typeof a === 'object' ? (a as { fileName?: unknown }).fileName : undefined;
    return typeof name === 'string' ? [name] : [];
  });
}

const PEARL_TITLE_LENGTH = 80;

function pearlTitle(text: string): string {
  return text.length > PEARL_TITLE_LENGTH ? `${text.slice(0, PEARL_TITLE_LENGTH)}…` : text;
}

const dotJoined = (parts: readonly Text[]) => parts.filter((p) => !!p).join(' · ');

/** The words of a rich-text value as a reader sees them (for a title). */
const plain = (text: Text): string => (!text ? '' : !text.includes('<') && !text.includes('&') ? text : htmlToPlainText(text));

/** A hit with nothing to open but what `rest` names. */
export function searchHit(
  type: GlobalSearchResultType,
  id: string,
  title: string,
  subtitle: string,
  rest: Partial<GlobalSearchResult> = {},
): GlobalSearchResult {
  return {
    type,
    id,
    title,
    subtitle,
    procId: null,
    surgeonId: null,
    tab: null,
    customSectionId: null,
    sectionId: null,
    pageId: null,
    ...rest,
  };
}

/** The rows of one procedure that the search reads from the vault. */
export interface ProcedureSearchRows {
  shared: SharedTextRow | null;
  steps: StepSearchRow[];
  evidence: EvidenceLibraryRow[];
  videos: VideoLibraryRow[];
  overrides: OverrideSearchRow[];
  implants: Implant[];
  instruments: InstrumentSearchRow[];
}

/** The vault's searchable rows: those kept per procedure, and the library-wide ones. */
export interface SearchRows {
  /** Whether the same row objects are searched again (an index keeps them until they change). */
  kept?: boolean;
  byProcedure: ReadonlyMap<string, ProcedureSearchRows>;
  media: readonly MediaSearchRow[];
  customEvidence: readonly CustomSectionEvidence[];
  customVideos: readonly CustomSectionVideoLinks[];
}

export const emptyProcedureRows = (): ProcedureSearchRows => ({
  shared: null,
  steps: [],
  evidence: [],
  videos: [],
  overrides: [],
  implants: [],
  instruments: [],
});

/** Sorts the per-procedure reads into one entry per procedure, each list in its read order. */
export function groupByProcedure(
  reads: Pick<GlobalSearchReads, 'shared' | 'steps' | 'evidenceLibrary' | 'videoLibrary' | 'overrides' | 'implants' | 'instruments'>,
): Map<string, ProcedureSearchRows> {
  const out = new Map<string, ProcedureSearchRows>();
  const entry = (procId: string | null | undefined) => {
    const id = procId ?? '';
    let e = out.get(id);
    if (!e) out.set(id, (e = emptyProcedureRows()));
    return e;
  };
  for (const r of reads.shared) entry(r.procedure_id).shared ??= r;
  for (const r of reads.steps) entry(r.procedure_id).steps.push(r);
  for (const r of reads.evidenceLibrary) entry(r.procedure_id).evidence.push(r);
  for (const r of reads.videoLibrary) entry(r.procedure_id).videos.push(r);
  for (const r of reads.overrides) entry(r.procedure_id).overrides.push(r);
  for (const r of reads.implants) entry(r.procedure_id).implants.push(r);
  for (const r of reads.instruments) entry(r.procedure_id).instruments.push(r);
  return out;
}

/** The reads of one search as the search takes them. */
export function searchRowsOf(reads: GlobalSearchReads): SearchRows {
  return { byProcedure: groupByProcedure(reads), media: reads.media, customEvidence: reads.customEvidence, customVideos: reads.customVideos };
}

/** The kinds of row a procedure's hits come from, after its own texts. */
const ROW_KINDS = ['overrides', 'implants', 'instruments', 'videos', 'evidence'] as const;
type RowKind = 'text' | 'steps' | (typeof ROW_KINDS)[number];

/** One override row's fields as the tests read them. */
interface OverrideWords {
  /** The distinct words of all its fields (null until the row is searched a second time). */
  all: string | null;
  positioning: string[];
  operativeNote: string;
  xray: string[];
  postop: string[];
  cpt: string[][];
  pearls: string[];
}

/**
 * A procedure's rows cut into words once (the index keeps its rows until they
 * change, so a search after the first reads these): each field as its test
 * reads it, and, from the second search over the same rows on, the distinct
 * words of each kind of row. Rows read afresh for one search (outside the
 * desktop shell) are searched once and never pay for the distinct words.
 */
interface ProcedureWords {
  /**
   * The distinct words of each kind of row, as " word word …": the shared
   * texts with the steps, the steps alone, the overrides, the implants, the
   * instruments, the video links and the references. A query that does not
   * find each term in a kind has no hit there. Null while the rows were
   * searched only once.
   */
  kinds: Record<RowKind, string> | null;
  /** The search that cut the rows into words. */
  search: number;
  shared: string[];
  steps: string[];
  overrides: OverrideWords[];
  implants: string[][];
  instruments: string[][];
  /** Per video library row, per link: title, URL, procedure name. */
  videos: string[][][];
  /** Per evidence library row, per reference: its fields and the procedure name. */
  evidence: string[][][];
}

/** Where a search finds the words of rows it cut before. */
interface WordsCache {
  get(rows: ProcedureSearchRows): ProcedureWords | undefined;
  set(rows: ProcedureSearchRows, words: ProcedureWords): unknown;
}

/** The words of rows an index keeps, for as long as it keeps them. */
const wordsOfKeptRows = new WeakMap<ProcedureSearchRows, ProcedureWords>();

function distinctWords(fields: readonly (string | readonly unknown[])[]): string {
  const seen = new Set<string>();
  const visit = (f: string | readonly unknown[]) => {
    if (typeof f !== 'string') return f.forEach((g) => visit(g as string | readonly unknown[]));
    for (const w of f.split(' ')) if (w !== '') seen.add(w);
  };
  fields.forEach(visit);
  return seen.size ? ` ${[...seen].join(' ')}` : '';
}

/** Counts the searches, so rows cut into words by one search get their kinds at the next. */
let searches = 0;

function procedureWords(rows: ProcedureSearchRows, cache: WordsCache, search: number): ProcedureWords {
  let out = cache.get(rows);
  if (out) {
    if (!out.kinds && out.search !== search) out.kinds = kindsOf(out);
    return out;
  }
  const s = rows.shared;
  const shared = s ? [s.overview, s.indications, s.contraindications, s.anatomy, s.general_notes].map(richWords) : [];
  const steps = rows.steps.map((st) => richWords(st.step_text));
  const overrides = rows.overrides.map((o): OverrideWords => {
    const fields = {
      positioning: [o.setup, o.draping, o.positioning_extras, o.fluoroscopy, o.table_type, o.bump_type, o.selected_position].map(richWords),
      operativeNote: richWords(o.operative_note),
      xray: [o.xray_preop_notes, o.xray_intraop_notes, o.xray_postop_notes].map(richWords),
      postop: Object.values(o.postop ?? {}).map((v) => (typeof v === 'string' ? richWords(v) : '')),
      cpt: (o.custom_cpt ?? []).map((c) => [words(c?.code), words(c?.name)]),
      pearls: (o.pearls ?? []).map((pearl) => richWords(pearl?.text)),
    };
    return { all: null, ...fields };
  });
  const implants = rows.implants.map((im) => [words(im.implant_name), words(im.size), words(im.detail)]);
  const instruments = rows.instruments.map((ins) => [words(ins.name), words(ins.category), words(ins.vendor), words(ins.notes)]);
  const videos = rows.videos.map((row) => (row.video_links ?? []).map((link) => [words(link.title), words(link.url), words(row.procedure_name ?? '')]));
  const evidence = rows.evidence.map((row) => (row.evidence ?? []).map((r) => referenceFields(r, row.procedure_name ?? '')));
  out = { search, kinds: null, shared, steps, overrides, implants, instruments, videos, evidence };
  cache.set(rows, out);
  return out;
}

/**
 * Cuts the rows an index keeps into words ahead of the first search (the
 * distinct words of each kind included), a slice at a time: between slices
 * it waits for `pause`, so the page stays responsive, and stops when that
 * answers false. A search meanwhile
 * finds the procedures done so far and cuts the others itself.
 */
export async function cutKeptRows(rows: SearchRows, pause: () => Promise<boolean>, sliceMs = 8): Promise<void> {
  let sliceStart = performance.now();
  for (const own of [...rows.byProcedure.values()]) {
    const w = procedureWords(own, wordsOfKeptRows, 0);
    w.kinds ??= kindsOf(w);
    if (performance.now() - sliceStart >= sliceMs) {
      if (!(await pause())) return;
      sliceStart = performance.now();
    }
  }
}

function kindsOf(w: ProcedureWords): Record<RowKind, string> {
  for (const o of w.overrides) o.all = distinctWords([o.positioning, o.operativeNote, o.xray, o.postop, o.cpt, o.pearls]);
  return {
    text: distinctWords([w.shared, w.steps]),
    steps: distinctWords(w.steps),
    overrides: distinctWords(w.overrides.map((o) => o.all!)),
    implants: distinctWords(w.implants),
    instruments: distinctWords(w.instruments),
    videos: distinctWords(w.videos),
    evidence: distinctWords(w.evidence),
  };
}

/**
 * Whether each term begins a word of one of these texts: without it, no test
 * over them can pass. A text not yet known (null) may hold anything.
 */
const mayMatch = (needles: Needles, ...texts: (string | null)[]) =>
  texts.includes(null) || needles.every((n) => texts.some((t) => t!.includes(n)));

/** mayMatch for one text, without the lists (it runs for every kind of every procedure). */
function mayHold(needles: Needles, text: string | null): boolean {
  if (text === null) return true;
  for (const n of needles) if (!text.includes(n)) return false;
  return true;
}

/** Lookups shared by the groups. */
class Names {
  readonly procedures: Map<string, Procedure>;
  private readonly specialties: Map<string, string>;
  private readonly surgeons: Map<string, string>;
  private readonly sections: Map<string, string>;
  /** The procedures that have rows: the catalogue's order, then the others by id. */
  readonly order: ProcedureSearchRows[];
  /** Per kind of row, the procedures (in that order) whose rows of the kind may match the query. */
  readonly candidates: Record<(typeof ROW_KINDS)[number], { own: ProcedureSearchRows; w: ProcedureWords }[]>;

  /** Rows read for this search alone are cut into words for this search only. */
  private readonly words: WordsCache;
  private readonly search = ++searches;

  constructor(lib: GlobalSearchLibrary, rows: SearchRows, n: Needles) {
    this.words = rows.kept ? wordsOfKeptRows : new Map();
    this.procedures = new Map(lib.procedures.map((p) => [p.id, p]));
    this.specialties = new Map(lib.subspecialties.map((s) => [s.id, s.name]));
    this.surgeons = new Map(lib.surgeons.map((s) => [s.id, s.name]));
    this.sections = new Map<string, string>([
      ...lib.customSections.map((s): [string, string] => [s.id, s.name]),
      ...rows.customEvidence.map((s): [string, string] => [s.id, s.name]),
      ...rows.customVideos.map((s): [string, string] => [s.id, s.name]),
    ]);
    const known = lib.procedures.flatMap((p) => rows.byProcedure.get(p.id) ?? []);
    const others = [...rows.byProcedure.keys()].filter((id) => !this.procedures.has(id)).sort();
    this.order = [...new Set(known), ...others.map((id) => rows.byProcedure.get(id)!)];
    this.candidates = { overrides: [], implants: [], instruments: [], videos: [], evidence: [] };
    for (const own of this.order) {
      const w = this.wordsOf(own);
      const kinds = w.kinds;
      for (const kind of ROW_KINDS) if (mayHold(n, kinds ? kinds[kind] : null)) this.candidates[kind].push({ own, w });
    }
  }

  wordsOf(own: ProcedureSearchRows): ProcedureWords {
    return procedureWords(own, this.words, this.search);
  }

  specialty(id: string | null | undefined): string {
    return (id && this.specialties.get(id)) || '';
  }
  /** An unknown surgeon has the empty name. */
  surgeon(id: string | null | undefined): string {
    return (id && this.surgeons.get(id)) || '';
  }
  procedure(id: string | null | undefined): string {
    return (id && this.procedures.get(id)?.name) || '';
  }
  /** Where a media row lives: its custom section, else its procedure. */
  place(m: MediaSearchRow): string {
    return (m.custom_section_id && this.sections.get(m.custom_section_id)) || this.procedure(m.procedure_id);
  }
}

function procedureHits(lib: GlobalSearchLibrary, rows: SearchRows, names: Names, n: Needles): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];

  for (const p of lib.procedures) {
    const own = rows.byProcedure.get(p.id);
    const w = own ? names.wordsOf(own) : null;
    const name = words(p.name);
    if (w && !mayMatch(n, name, w.kinds?.text ?? null)) continue;
    const subtitle = names.specialty(p.subspecialty_id) || p.subspecialty_name || '';
    if (anyField(own?.shared ? [name, ...w!.shared] : [name], n)) {
      out.push(searchHit('procedure', p.id, p.name, subtitle, { procId: p.id }));
      continue;
    }
    // Found only in a step: the hit opens that surgeon's steps, where the text is.
    const step = w && mayHold(n, w.kinds?.steps ?? null) ? w.steps.findIndex((st) => hasAll(st, n)) : -1;
    if (step >= 0) out.push(searchHit('procedure', p.id, p.name, subtitle, { procId: p.id, surgeonId: own!.steps[step].surgeon_id, tab: 'Steps' }));
  }

  for (const { own, w } of names.candidates.overrides) {
    own.overrides.forEach((o, k) => {
      const procedure = names.procedures.get(o.procedure_id);
      const ow = w.overrides[k];
      if (!procedure || !mayHold(n, ow.all)) return;
      const surgeon = names.surgeon(o.surgeon_id);
      const key = `${o.procedure_id}_${o.surgeon_id}`;
      const at = { procId: o.procedure_id, surgeonId: o.surgeon_id };
      const perSurgeon = (id: string, subtitle: string, tab: GlobalSearchTab) =>
        out.push(searchHit('procedure', id, procedure.name, subtitle, { ...at, tab }));

      if (anyField(ow.positioning, n)) perSurgeon(`pos_${key}`, `Positioning · ${surgeon}`, 'Setup');
      if (hasAll(ow.operativeNote, n)) perSurgeon(`opnote_${key}`, `Operative Note · ${surgeon}`, 'Steps');
      if (anyField(ow.xray, n)) perSurgeon(`xray_${key}`, `X-Ray Notes · ${surgeon}`, 'Xrays');
      if (anyField(ow.postop, n)) perSurgeon(`postop_${key}`, `Post-Op Plan · ${surgeon}`, 'Post-Op');
      ow.cpt.forEach((fields, i) => {
        if (anyField(fields, n)) perSurgeon(`cpt_${key}_${i}`, `Custom CPT Code · ${surgeon}`, 'Overview');
      });
      ow.pearls.forEach((text, i) => {
        if (!hasAll(text, n)) return;
        const pearl = o.pearls![i];
        const label = pearl.type === 'pitfall' ? 'Pitfall' : 'Pearl';
        const title = pearlTitle(plain(pearl.text));
        out.push(searchHit('procedure', `pearl_${key}_${i}`, title, `${label} · ${procedure.name} · ${surgeon}`, { ...at, tab: 'Pearls' }));
      });
    });
  }

  for (const { own, w } of names.candidates.implants) {
    own.implants.forEach((im, k) => {
      const procId = im.procedure_id ?? '';
      if (!names.procedures.has(procId) || !joined(w.implants[k], n)) return;
      const id = im.id != null ? `implant_${im.id}` : `${procId}_${im.surgeon_id}_${im.implant_name}`;
      const subtitle = `Implant · ${names.procedure(procId)} · ${names.surgeon(im.surgeon_id)}`;
      out.push(searchHit('procedure', id, im.implant_name, subtitle, { procId, surgeonId: im.surgeon_id ?? null, tab: 'Implants' }));
    });
  }

  for (const { own, w } of names.candidates.instruments) {
    own.instruments.forEach((ins, k) => {
      if (!names.procedures.has(ins.procedure_id) || !joined(w.instruments[k], n)) return;
      const id = `instrument_${ins.instrument_id ?? ins.name}_${ins.procedure_id}_${ins.surgeon_id}`;
      const subtitle = `Instrument · ${names.procedure(ins.procedure_id)} · ${names.surgeon(ins.surgeon_id)}`;
      out.push(searchHit('procedure', id, ins.name, subtitle, { procId: ins.procedure_id, surgeonId: ins.surgeon_id, tab: 'Instruments' }));
    });
  }

  for (const m of rows.media) {
    if (m.media_type !== 'document' || !m.procedure_id || !names.procedures.has(m.procedure_id)) continue;
    const guide = m.context === 'technique_guide';
    if (!guide && m.context !== 'postop_protocol') continue;
    const procedure = names.procedure(m.procedure_id);
    if (!joined([words(m.file_name), words(m.caption), words(procedure)], n)) continue;
    // A guide kept for the procedure as a whole has no surgeon to name.
    const subtitle = dotJoined([guide ? 'Technique Guide' : 'Post-Op Protocol', procedure, names.surgeon(m.surgeon_id)]);
    out.push(
      searchHit('procedure', `docmedia_${m.id}`, stripMediaExtension(m.file_name), subtitle, {
        procId: m.procedure_id,
        surgeonId: m.surgeon_id ?? null,
        tab: guide ? 'Implants' : 'Post-Op',
      }),
    );
  }
  return out;
}

function surgeonHits(lib: GlobalSearchLibrary, names: Names, n: Needles): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const s of lib.surgeons) {
    const ids = s.subspecialty_ids?.length ? s.subspecialty_ids : s.primary_specialty_id ? [s.primary_specialty_id] : [];
    const specialties = ids.map((id) => names.specialty(id)).filter((name) => name !== '');
    if (!joined([words(s.name), ...specialties.map(words)], n)) continue;
    out.push(searchHit('surgeon', s.id, s.name, specialties.length ? specialties.join(', ') : 'No specialty set', { surgeonId: s.id }));
  }
  return out;
}

function mediaHit(type: 'video' | 'evidence', m: MediaSearchRow, names: Names): GlobalSearchResult {
  return searchHit(type, `media_${m.id}`, stripMediaExtension(m.file_name), names.place(m), {
    procId: m.procedure_id ?? null,
    customSectionId: m.custom_section_id ?? null,
  });
}

const mediaFields = (m: MediaSearchRow, names: Names) => [words(m.file_name), words(m.caption), words(names.place(m))];

function videoHits(rows: SearchRows, names: Names, n: Needles): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const { own, w } of names.candidates.videos) {
    own.videos.forEach((row, r) => {
      const procedure = row.procedure_name ?? '';
      (row.video_links ?? []).forEach((link, k) => {
        if (!joined(w.videos[r][k], n)) return;
        out.push(searchHit('video', `link_${link.id}`, link.title || link.url, procedure, { procId: row.procedure_id }));
      });
    });
  }
  for (const section of rows.customVideos) {
    const at = { customSectionId: section.id };
    if (hasAll(words(section.name), n)) out.push(searchHit('video', `vsection_${section.id}`, section.name, 'Custom Video Section', at));
    for (const link of section.video_links ?? []) {
      if (!joined([words(link.title), words(link.url), words(section.name)], n)) continue;
      out.push(searchHit('video', `csvlink_${link.id}`, link.title || link.url, section.name, at));
    }
  }
  for (const m of rows.media) {
    if (m.media_type === 'video' && joined(mediaFields(m, names), n)) out.push(mediaHit('video', m, names));
  }
  return out;
}

/** The words of a note page's document (its JSON text, met before, is cut into words once). */
function noteWords(content: unknown): string {
  return typeof content === 'string' ? cached(wordsOfNote, content, (c) => wordsIn(noteDocumentText(c))) : wordsIn(noteDocumentText(content));
}
const wordsOfNote = new Map<string, string>();

/** A note page's fields as its test reads them, cut once per page record (an edit makes a new one). */
const fieldsOfPage = new WeakMap<NotePage, string[]>();
function noteFields(page: NotePage): string[] {
  let out = fieldsOfPage.get(page);
  if (!out) fieldsOfPage.set(page, (out = [words(page.title), noteWords(page.content), ...attachmentNames(page.attachments).map(words)]));
  return out;
}

function noteHits(lib: GlobalSearchLibrary, n: Needles): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const s of lib.noteSections) {
    if (hasAll(words(s.name), n)) out.push(searchHit('note', `nsection_${s.id}`, s.name, 'Note Section', { sectionId: s.id }));
  }
  const sectionNames = new Map(lib.noteSections.map((s) => [s.id, s.name]));
  for (const page of lib.notePages) {
    if (!joined(noteFields(page), n)) continue;
    out.push(
      searchHit('note', page.id, page.title || 'Untitled Page', sectionNames.get(page.section_id) ?? '', {
        sectionId: page.section_id,
        pageId: page.id,
      }),
    );
  }
  return out;
}

const referenceFields = (r: EvidenceRef, place: string): string[] => [
  words(r?.title),
  words(r?.authors),
  words(r?.journal),
  richWords(r?.notes),
  words(place),
];

function evidenceHits(rows: SearchRows, names: Names, n: Needles): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const { own, w } of names.candidates.evidence) {
    own.evidence.forEach((row, e) => {
      const procedure = row.procedure_name ?? '';
      (row.evidence ?? []).forEach((r, i) => {
        if (!joined(w.evidence[e][i], n)) return;
        // A reference saved without an id is told apart by its place in the list.
        const id = `${row.procedure_id}_${r.id ?? i}`;
        out.push(searchHit('evidence', id, r.title || 'Untitled reference', dotJoined([r.authors, procedure]), { procId: row.procedure_id }));
      });
    });
  }
  for (const section of rows.customEvidence) {
    const at = { customSectionId: section.id };
    if (joined([words(section.name), richWords(section.notes)], n)) {
      out.push(searchHit('evidence', `esection_${section.id}`, section.name, 'Custom Evidence Section', at));
    }
    (section.evidence ?? []).forEach((r, i) => {
      if (!joined(referenceFields(r, section.name), n)) return;
      out.push(searchHit('evidence', `csref_${r.id ?? `${section.id}_${i}`}`, r.title || 'Untitled reference', dotJoined([r.authors, section.name]), at));
    });
  }
  for (const m of rows.media) {
    if (m.media_type === 'document' && m.context === 'evidence' && joined(mediaFields(m, names), n)) {
      out.push(mediaHit('evidence', m, names));
    }
  }
  return out;
}

/** The groups a search answers from the store's lists alone, before the vault's rows are at hand. */
export const STORE_GROUPS = ['surgeons', 'notes'] as const satisfies readonly GlobalSearchGroup[];

/** The hits of a query over the store's lists and the vault's rows, in five groups; null for a blank query. */
export function searchLibrary(query: string, lib: GlobalSearchLibrary, rows: SearchRows): GlobalSearchResults | null {
  const terms = searchTerms(query);
  if (terms.length === 0) return null;
  const n = needlesOf(terms);
  const names = new Names(lib, rows, n);
  return {
    procedures: procedureHits(lib, rows, names, n),
    surgeons: surgeonHits(lib, names, n),
    videos: videoHits(rows, names, n),
    notes: noteHits(lib, n),
    evidence: evidenceHits(rows, names, n),
  };
}

/** The hits of a query over the store's lists and one search's vault reads; null for a blank query. */
export function buildGlobalSearchResults(query: string, lib: GlobalSearchLibrary, reads: GlobalSearchReads): GlobalSearchResults | null {
  return searchLibrary(query, lib, searchRowsOf(reads));
}
