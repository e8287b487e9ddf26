/**
 * The global search over one vault's library: which records a query finds
 * and the typed hits the command palette opens.
 *
 * Matching is a yes-or-no test on word beginnings; hits keep the order of
 * their source lists and nothing is ranked or indexed. Rich text is tested
 * as the words a reader sees, never its markup, so "strong" or "nbsp" find
 * nothing that merely is formatted.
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

/** Whether every term begins at least one word (a run of a–z and 0–9) of the text. */
export function matchesAllTerms(text: Text, terms: readonly string[]): boolean {
  const lower = (text ?? '').toLowerCase();
  // A term that begins a word is a part of the text: most texts fail here, before they are cut into words.
  for (const t of terms) if (!lower.includes(t)) return false;
  const words = lower.match(WORD) ?? [];
  return terms.every((t) => words.some((w) => w.startsWith(t)));
}

/** At least one non-empty field holds every term by itself. */
function anyField(fields: readonly Text[], terms: readonly string[]): boolean {
  return fields.some((f) => !!f && matchesAllTerms(f, terms));
}

/** The non-empty fields read as one text, so the terms may spread over them. */
function joined(fields: readonly Text[], terms: readonly string[]): boolean {
  return matchesAllTerms(fields.filter((f) => !!f).join(' '), terms);
}

// The plain texts of the rich texts the last search met, kept for the next one:
// between two keystrokes the library rarely changes, and a text's plain form
// never does. Only the texts of the last search stay, so this stays the size
// of the library.
let plainLast = new Map<string, string>();
let plainNext = new Map<string, string>();

/** The words of a rich-text value; plain values pass unchanged. */
function plain(text: Text): string {
  if (!text) return '';
  if (!text.includes('<') && !text.includes('&')) return text;
  let out = plainNext.get(text) ?? plainLast.get(text);
  if (out === undefined) out = htmlToPlainText(text);
  plainNext.set(text, out);
  return out;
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

function groupBy<T>(rows: readonly T[], key: (row: T) => string): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const row of rows) {
    const k = key(row);
    const list = out.get(k);
    if (list) list.push(row);
    else out.set(k, [row]);
  }
  return out;
}

/** Lookups shared by the groups. */
class Names {
  readonly procedures: Map<string, Procedure>;
  private readonly specialties: Map<string, string>;
  private readonly surgeons: Map<string, string>;
  private readonly sections: Map<string, string>;

  constructor(lib: GlobalSearchLibrary, reads: GlobalSearchReads) {
    this.procedures = new Map(lib.procedures.map((p) => [p.id, p]));
    this.specialties = new Map(lib.subspecialties.map((s) => [s.id, s.name]));
    this.surgeons = new Map(lib.surgeons.map((s) => [s.id, s.name]));
    this.sections = new Map<string, string>([
      ...lib.customSections.map((s): [string, string] => [s.id, s.name]),
      ...reads.customEvidence.map((s): [string, string] => [s.id, s.name]),
      ...reads.customVideos.map((s): [string, string] => [s.id, s.name]),
    ]);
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

function procedureHits(lib: GlobalSearchLibrary, reads: GlobalSearchReads, names: Names, terms: readonly string[]): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  const sharedByProc = new Map(reads.shared.map((s) => [s.procedure_id, s]));
  const stepsByProc = groupBy(reads.steps, (s) => s.procedure_id);

  for (const p of lib.procedures) {
    const s = sharedByProc.get(p.id);
    const fields: Text[] = [p.name];
    if (s) fields.push(plain(s.overview), plain(s.indications), plain(s.contraindications), plain(s.anatomy), plain(s.general_notes));
    const subtitle = names.specialty(p.subspecialty_id) || p.subspecialty_name || '';
    if (anyField(fields, terms)) {
      out.push(searchHit('procedure', p.id, p.name, subtitle, { procId: p.id }));
      continue;
    }
    // Found only in a step: the hit opens that surgeon's steps, where the text is.
    const step = (stepsByProc.get(p.id) ?? []).find((st) => anyField([plain(st.step_text)], terms));
    if (step) out.push(searchHit('procedure', p.id, p.name, subtitle, { procId: p.id, surgeonId: step.surgeon_id, tab: 'Steps' }));
  }

  for (const o of reads.overrides) {
    const procedure = names.procedures.get(o.procedure_id);
    if (!procedure) continue;
    const surgeon = names.surgeon(o.surgeon_id);
    const key = `${o.procedure_id}_${o.surgeon_id}`;
    const at = { procId: o.procedure_id, surgeonId: o.surgeon_id };
    const perSurgeon = (id: string, subtitle: string, tab: GlobalSearchTab) =>
      out.push(searchHit('procedure', id, procedure.name, subtitle, { ...at, tab }));

    const positioning = [o.setup, o.draping, o.positioning_extras, o.fluoroscopy, o.table_type, o.bump_type, o.selected_position];
    if (anyField(positioning.map(plain), terms)) perSurgeon(`pos_${key}`, `Positioning · ${surgeon}`, 'Setup');
    if (matchesAllTerms(plain(o.operative_note), terms)) perSurgeon(`opnote_${key}`, `Operative Note · ${surgeon}`, 'Steps');
    if (anyField([o.xray_preop_notes, o.xray_intraop_notes, o.xray_postop_notes].map(plain), terms)) {
      perSurgeon(`xray_${key}`, `X-Ray Notes · ${surgeon}`, 'Xrays');
    }
    const postop = Object.values(o.postop ?? {}).map((v) => (typeof v === 'string' ? plain(v) : ''));
    if (anyField(postop, terms)) perSurgeon(`postop_${key}`, `Post-Op Plan · ${surgeon}`, 'Post-Op');
    (o.custom_cpt ?? []).forEach((c, i) => {
      if (anyField([c?.code, c?.name], terms)) perSurgeon(`cpt_${key}_${i}`, `Custom CPT Code · ${surgeon}`, 'Overview');
    });
    (o.pearls ?? []).forEach((pearl, i) => {
      const text = plain(pearl?.text);
      if (!matchesAllTerms(text, terms)) return;
      const label = pearl.type === 'pitfall' ? 'Pitfall' : 'Pearl';
      out.push(searchHit('procedure', `pearl_${key}_${i}`, pearlTitle(text), `${label} · ${procedure.name} · ${surgeon}`, { ...at, tab: 'Pearls' }));
    });
  }

  for (const im of reads.implants) {
    const procId = im.procedure_id ?? '';
    if (!names.procedures.has(procId)) continue;
    if (!joined([im.implant_name, im.size, im.detail], terms)) continue;
    const id = im.id != null ? `implant_${im.id}` : `${procId}_${im.surgeon_id}_${im.implant_name}`;
    const subtitle = `Implant · ${names.procedure(procId)} · ${names.surgeon(im.surgeon_id)}`;
    out.push(searchHit('procedure', id, im.implant_name, subtitle, { procId, surgeonId: im.surgeon_id ?? null, tab: 'Implants' }));
  }

  for (const ins of reads.instruments) {
    if (!names.procedures.has(ins.procedure_id)) continue;
    if (!joined([ins.name, ins.category, ins.vendor, ins.notes], terms)) continue;
    const id = `instrument_${ins.instrument_id ?? ins.name}_${ins.procedure_id}_${ins.surgeon_id}`;
    const subtitle = `Instrument · ${names.procedure(ins.procedure_id)} · ${names.surgeon(ins.surgeon_id)}`;
    out.push(searchHit('procedure', id, ins.name, subtitle, { procId: ins.procedure_id, surgeonId: ins.surgeon_id, tab: 'Instruments' }));
  }

  for (const m of reads.media) {
    if (m.media_type !== 'document' || !m.procedure_id || !names.procedures.has(m.procedure_id)) continue;
    const guide = m.context === 'technique_guide';
    if (!guide && m.context !== 'postop_protocol') continue;
    const procedure = names.procedure(m.procedure_id);
    if (!joined([m.file_name, m.caption, procedure], terms)) continue;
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

function surgeonHits(lib: GlobalSearchLibrary, names: Names, terms: readonly string[]): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const s of lib.surgeons) {
    const ids = s.subspecialty_ids?.length ? s.subspecialty_ids : s.primary_specialty_id ? [s.primary_specialty_id] : [];
    const specialties = ids.map((id) => names.specialty(id)).filter((n) => n !== '');
    if (!joined([s.name, specialties.join(' ')], terms)) continue;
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

function videoHits(reads: GlobalSearchReads, names: Names, terms: readonly string[]): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const row of reads.videoLibrary) {
    const procedure = row.procedure_name ?? '';
    for (const link of row.video_links ?? []) {
      if (!joined([link.title, link.url, procedure], terms)) continue;
      out.push(searchHit('video', `link_${link.id}`, link.title || link.url, procedure, { procId: row.procedure_id }));
    }
  }
  for (const section of reads.customVideos) {
    const at = { customSectionId: section.id };
    if (matchesAllTerms(section.name, terms)) out.push(searchHit('video', `vsection_${section.id}`, section.name, 'Custom Video Section', at));
    for (const link of section.video_links ?? []) {
      if (!joined([link.title, link.url, section.name], terms)) continue;
      out.push(searchHit('video', `csvlink_${link.id}`, link.title || link.url, section.name, at));
    }
  }
  for (const m of reads.media) {
    if (m.media_type === 'video' && joined([m.file_name, m.caption, names.place(m)], terms)) out.push(mediaHit('video', m, names));
  }
  return out;
}

function noteHits(lib: GlobalSearchLibrary, terms: readonly string[]): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const s of lib.noteSections) {
    if (matchesAllTerms(s.name, terms)) out.push(searchHit('note', `nsection_${s.id}`, s.name, 'Note Section', { sectionId: s.id }));
  }
  const sectionNames = new Map(lib.noteSections.map((s) => [s.id, s.name]));
  for (const page of lib.notePages) {
    if (!joined([page.title, noteDocumentText(page.content), ...attachmentNames(page.attachments)], terms)) continue;
    out.push(
      searchHit('note', page.id, page.title || 'Untitled Page', sectionNames.get(page.section_id) ?? '', {
        sectionId: page.section_id,
        pageId: page.id,
      }),
    );
  }
  return out;
}

const referenceFields = (r: EvidenceRef, place: string): Text[] => [r?.title, r?.authors, r?.journal, plain(r?.notes), place];

function evidenceHits(reads: GlobalSearchReads, names: Names, terms: readonly string[]): GlobalSearchResult[] {
  const out: GlobalSearchResult[] = [];
  for (const row of reads.evidenceLibrary) {
    const procedure = row.procedure_name ?? '';
    (row.evidence ?? []).forEach((r, i) => {
      if (!joined(referenceFields(r, procedure), terms)) return;
      // A reference saved without an id is told apart by its place in the list.
      const id = `${row.procedure_id}_${r.id ?? i}`;
      out.push(searchHit('evidence', id, r.title || 'Untitled reference', dotJoined([r.authors, procedure]), { procId: row.procedure_id }));
    });
  }
  for (const section of reads.customEvidence) {
    const at = { customSectionId: section.id };
    if (joined([section.name, plain(section.notes)], terms)) {
      out.push(searchHit('evidence', `esection_${section.id}`, section.name, 'Custom Evidence Section', at));
    }
    (section.evidence ?? []).forEach((r, i) => {
      if (!joined(referenceFields(r, section.name), terms)) return;
      out.push(searchHit('evidence', `csref_${r.id ?? `${section.id}_${i}`}`, r.title || 'Untitled reference', dotJoined([r.authors, section.name]), at));
    });
  }
  for (const m of reads.media) {
    if (m.media_type === 'document' && m.context === 'evidence' && joined([m.file_name, m.caption, names.place(m)], terms)) {
      out.push(mediaHit('evidence', m, names));
    }
  }
  return out;
}

/** The hits of a query in five groups, or null for a blank query. */
export function buildGlobalSearchResults(query: string, lib: GlobalSearchLibrary, reads: GlobalSearchReads): GlobalSearchResults | null {
  const terms = searchTerms(query);
  if (terms.length === 0) return null;
  plainLast = plainNext;
  plainNext = new Map();
  const names = new Names(lib, reads);
  return {
    procedures: procedureHits(lib, reads, names, terms),
    surgeons: surgeonHits(lib, names, terms),
    videos: videoHits(reads, names, terms),
    notes: noteHits(lib, terms),
    evidence: evidenceHits(reads, names, terms),
  };
}
