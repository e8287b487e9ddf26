import { describe, expect, it, vi } from 'vitest';
import {
  buildGlobalSearchResults,
  cutKeptRows,
  emptyProcedureRows,
  noteDocumentText,
  searchLibrary,
  searchRowsOf,
  stripMediaExtension,
  type GlobalSearchLibrary,
  type GlobalSearchResults,
  type SearchRows,
} from './globalSearch';
import { SEARCH_LIBRARY, SEARCH_READS } from './testing/searchLibrary';

type Ids = Partial<Record<keyof GlobalSearchResults, string[]>>;

const search = (query: string) => buildGlobalSearchResults(query, SEARCH_LIBRARY, SEARCH_READS);

/** The ids of every non-empty group. */
function idsOf(results: GlobalSearchResults | null): Ids | null {
  if (!results) return null;
  return Object.fromEntries(Object.entries(results).flatMap(([group, hits]) => (hits.length ? [[group, hits.map((h) => h.id)]] : [])));
}

const TKA_PLACES = {
  videos: ['link_1', 'link_2', 'media_1'],
  evidence: ['tka_7', 'tka_9', 'media_3'],
};

const FINDS: [string, Ids][] = [
  // Terms begin words, in any order; the guides and the library rows name their procedure.
  ['tot kn', { procedures: ['tka', 'docmedia_4', 'docmedia_5'], ...TKA_PLACES }],
  ['knee total', { procedures: ['tka', 'docmedia_4', 'docmedia_5'], ...TKA_PLACES }],
  ['  TOT   Kn ', { procedures: ['tka', 'docmedia_4', 'docmedia_5'], ...TKA_PLACES }],
  ['otal', {}],
  // Words are runs of a–z and 0–9: a hyphen, a dot or an accent in a term matches nothing.
  ['total-knee', {}],
  ['v.example', {}],
  ['café', {}],
  ['caf', { notes: ['np_3'] }],
  // Any-field: "Knee Scope" holds knee in its name and arthroplasty in its overview, so it is not found;
  // joined: the spacer's name and size together hold both words.
  ['knee arthroplasty', { procedures: ['tka', 'implant_2', 'docmedia_4', 'docmedia_5'], ...TKA_PLACES }],
  // One override gives a hit per part; the second CPT entry and the override of a removed procedure do not.
  [
    'cement',
    {
      procedures: [
        'pos_tka_dr_a',
        'opnote_tka_dr_a',
        'xray_tka_dr_a',
        'postop_tka_dr_a',
        'cpt_tka_dr_a_0',
        'pearl_tka_dr_a_0',
        'pearl_tka_dr_a_1',
        'implant_1',
      ],
      evidence: ['tka_7'],
    },
  ],
  // Markup and entities are not words of the text.
  ['strong', {}],
  ['span', {}],
  ['nbsp', {}],
  ['color red', {}],
  ['b', { procedures: ['pearl_tka_dr_a_0'], surgeons: ['dr_b'], videos: ['link_2', 'media_1'], notes: ['np_1'] }],
  // Step texts of any surgeon, as their words.
  ['mcl carefully', { procedures: ['tka'] }],
  ['locked meniscus', { procedures: ['kscope'] }],
  ['portal', { procedures: ['kscope'] }],
  ['lateral', { procedures: ['pos_thr_dr_gone'] }],
  ['power saw', { procedures: ['instrument_1_tka_dr_a'] }],
  ['rehab', { procedures: ['docmedia_5'] }],
  // Surgeons by name and specialties (the junction's, else the primary).
  ['ortiz hip', { surgeons: ['dr_a'] }],
  ['hip', { procedures: ['thr'], surgeons: ['dr_a', 'dr_b'] }],
  ['doe', { surgeons: ['dr_c'] }],
  // A custom section by name, its links and its media by the section's name.
  ['trauma', { videos: ['vsection_cs_v', 'csvlink_3', 'media_2'] }],
  // Note pages by title, document text and attachment names.
  ['call', { notes: ['nsection_ns_1', 'np_1'] }],
  ['hyperkalemia check', { notes: ['np_1'] }],
  ['sepsis bundle', { notes: ['np_1'] }],
  // References by their plain-text notes, custom sections by name and notes.
  ['registry', { evidence: ['tka_7', 'esection_cs_e', 'csref_8', 'media_3'] }],
  ['national joint', { evidence: ['esection_cs_e'] }],
  ['lancet lee', { evidence: ['csref_8'] }],
];

describe('buildGlobalSearchResults: which records a query finds', () => {
  it.each(FINDS)('%j', (query, expected) => {
    expect(idsOf(search(query))).toEqual(expected);
  });

  it.each(['', '   ', '\t\n'])('gives null for the blank query %j', (query) => {
    expect(search(query)).toBeNull();
  });
});

describe('cutKeptRows: an index cut into words ahead of the first search', () => {
  it('answers every query as rows read for one search do, between any two slices and once cut', async () => {
    const kept = { ...searchRowsOf(SEARCH_READS), kept: true };
    const expectSameAnswers = () => {
      for (const [query] of FINDS) expect(searchLibrary(query, SEARCH_LIBRARY, kept), query).toEqual(search(query));
    };
    let pauses = 0;
    // A slice of no time: a pause after every procedure, with a search in it.
    await cutKeptRows(kept, async () => (pauses++, expectSameAnswers(), true), 0);
    expect(pauses).toBe(kept.byProcedure.size);
    expectSameAnswers();
  });

  it('stops at the first pause that answers false', async () => {
    let pauses = 0;
    await cutKeptRows({ ...searchRowsOf(SEARCH_READS), kept: true }, async () => (pauses++, false), 0);
    expect(pauses).toBe(1);
  });
  it('tests no step of a procedure whose steps hold not every term, once its rows are cut', async () => {
    // 200 procedures of 20 steps; "procedure 1" is in each overview and each first step, "procedure" in no step.
    const procedures = Array.from({ length: 200 }, (_, i) => ({ id: `p${i}`, subspecialty_id: 's', name: `Case ${i}` }));
    const byProcedure = new Map(
      procedures.map((p) => [
        p.id,
        {
          ...emptyProcedureRows(),
          shared: { procedure_id: p.id, overview: `Overview of procedure ${p.id}` } as never,
          steps: Array.from({ length: 20 }, (_, k) => ({ procedure_id: p.id, surgeon_id: 'dr', step_number: k + 1, step_text: `Step ${k + 1} expose`, is_critical: 0 })),
        },
      ]),
    );
    const lib: GlobalSearchLibrary = { procedures, subspecialties: [], surgeons: [], customSections: [], noteSections: [], notePages: [] };
    const rows: SearchRows = { kept: true, byProcedure, media: [], customEvidence: [], customVideos: [] };
    await cutKeptRows(rows, async () => true);
    const includes = vi.spyOn(String.prototype, 'includes');
    try {
      const results = searchLibrary('procedure 1', lib, rows);
      expect(results?.procedures).toEqual([]);
      // A few tests per procedure, fewer than its 20 steps.
      expect(includes.mock.calls.length).toBeLessThan(procedures.length * 20);
    } finally {
      includes.mockRestore();
    }
  });
});

describe('buildGlobalSearchResults: what each hit shows and opens', () => {
  const at = (procId: string | null, surgeonId: string | null, tab: string | null) => ({ procId, surgeonId, tab });

  it.each([
    ['found only in a step: that surgeon\'s steps', 'mcl carefully', 'tka', at('tka', 'dr_a', 'Steps')],
    ['found only in another surgeon\'s step', 'portal', 'kscope', at('kscope', 'dr_b', 'Steps')],
    ['found by its name: the procedure alone', 'total knee', 'tka', at('tka', null, null)],
  ])('a procedure %s', (_, query, id, opens) => {
    const found = search(query)!.procedures.find((h) => h.id === id)!;
    expect({ procId: found.procId, surgeonId: found.surgeonId, tab: found.tab }).toEqual(opens);
  });

  it('names the per-surgeon parts of a procedure with their tabs; pearls by their plain text, cut at 80', () => {
    const hits = search('cement')!.procedures.map(({ id, title, subtitle, procId, surgeonId, tab }) => ({ id, title, subtitle, ...at(procId, surgeonId, tab) }));
    const tka = 'Total Knee Arthroplasty';
    expect(hits).toEqual([
      { id: 'pos_tka_dr_a', title: tka, subtitle: 'Positioning · Ana Ortiz', ...at('tka', 'dr_a', 'Setup') },
      { id: 'opnote_tka_dr_a', title: tka, subtitle: 'Operative Note · Ana Ortiz', ...at('tka', 'dr_a', 'Steps') },
      { id: 'xray_tka_dr_a', title: tka, subtitle: 'X-Ray Notes · Ana Ortiz', ...at('tka', 'dr_a', 'Xrays') },
      { id: 'postop_tka_dr_a', title: tka, subtitle: 'Post-Op Plan · Ana Ortiz', ...at('tka', 'dr_a', 'Post-Op') },
      { id: 'cpt_tka_dr_a_0', title: tka, subtitle: 'Custom CPT Code · Ana Ortiz', ...at('tka', 'dr_a', 'Overview') },
      {
        id: 'pearl_tka_dr_a_0',
        title: 'Cemented keel: pressurise the tibial canal before seating, and clear the posteri…',
        subtitle: `Pearl · ${tka} · Ana Ortiz`,
        ...at('tka', 'dr_a', 'Pearls'),
      },
      { id: 'pearl_tka_dr_a_1', title: 'Cemented too early', subtitle: `Pitfall · ${tka} · Ana Ortiz`, ...at('tka', 'dr_a', 'Pearls') },
      { id: 'implant_1', title: 'Persona Femur', subtitle: `Implant · ${tka} · Ana Ortiz`, ...at('tka', 'dr_a', 'Implants') },
    ]);
    expect(hits[5].title).toHaveLength(81);
  });

  it.each([
    ['knee scope', 'kscope', 'Knee Scope', 'Knee', at('kscope', null, null)],
    ['lateral', 'pos_thr_dr_gone', 'Hip Replacement', 'Positioning · ', at('thr', 'dr_gone', 'Setup')],
    ['power', 'instrument_1_tka_dr_a', 'Oscillating saw', 'Instrument · Total Knee Arthroplasty · Ana Ortiz', at('tka', 'dr_a', 'Instruments')],
    ['persona technique', 'docmedia_4', 'Persona Surgical Technique', 'Technique Guide · Total Knee Arthroplasty · Ana Ortiz', at('tka', 'dr_a', 'Implants')],
    ['rehab', 'docmedia_5', 'Rehab protocol', 'Post-Op Protocol · Total Knee Arthroplasty', at('tka', null, 'Post-Op')],
  ])('%j → %s', (query, id, title, subtitle, target) => {
    expect(search(query)!.procedures).toEqual([expect.objectContaining({ type: 'procedure', id, title, subtitle, ...target })]);
  });

  it('builds the id of an implant saved without a row id from its procedure, surgeon and name', () => {
    const reads = { ...SEARCH_READS, implants: [{ procedure_id: 'tka', surgeon_id: 'dr_a', implant_name: 'Patella button', size: '32', detail: null } as never] };
    expect(buildGlobalSearchResults('patella 32', SEARCH_LIBRARY, reads)!.procedures.map((h) => h.id)).toEqual(['tka_dr_a_Patella button']);
  });

  it('gives surgeons their specialties, the primary one when the list is empty, or "No specialty set"', () => {
    expect(search('a')!.surgeons.concat(search('bo')!.surgeons, search('cy')!.surgeons).map((h) => [h.id, h.subtitle, h.surgeonId])).toEqual([
      ['dr_a', 'Knee, Hip', 'dr_a'],
      ['dr_b', 'Hip', 'dr_b'],
      ['dr_c', 'No specialty set', 'dr_c'],
    ]);
  });

  it('opens videos on their procedure or custom section, links titled by their URL when untitled', () => {
    const pick = (q: string) => search(q)!.videos.map(({ id, title, subtitle, procId, customSectionId }) => [id, title, subtitle, procId, customSectionId]);
    expect(pick('balanc')).toEqual([
      ['link_2', 'https://v.example/balance', 'Total Knee Arthroplasty', 'tka', null],
      ['media_1', 'Knee balancing', 'Total Knee Arthroplasty', 'tka', null],
    ]);
    expect(pick('trauma')).toEqual([
      ['vsection_cs_v', 'Trauma Cases', 'Custom Video Section', null, 'cs_v'],
      ['csvlink_3', 'Femoral nail', 'Trauma Cases', null, 'cs_v'],
      ['media_2', 'Nail entry', 'Trauma Cases', null, 'cs_v'],
    ]);
  });

  it('opens notes on their section and page; a page without a title is "Untitled Page"', () => {
    const library = { ...SEARCH_LIBRARY, notePages: SEARCH_LIBRARY.notePages.map((p) => (p.id === 'np_2' ? { ...p, content: '{"type":"doc","content":[{"type":"text","text":"orphan"}]}' } : p)) };
    const hits = [...search('call')!.notes, ...buildGlobalSearchResults('orphan', library, SEARCH_READS)!.notes];
    expect(hits.map(({ id, title, subtitle, sectionId, pageId }) => [id, title, subtitle, sectionId, pageId])).toEqual([
      ['nsection_ns_1', 'Call Notes', 'Note Section', 'ns_1', null],
      ['np_1', 'Night call', 'Call Notes', 'ns_1', 'np_1'],
      ['np_2', 'Untitled Page', 'Call Notes', 'ns_1', 'np_2'],
    ]);
  });

  it('shows references with the non-empty of authors and place; untitled ones as "Untitled reference"', () => {
    const pick = (q: string) => search(q)!.evidence.map(({ id, title, subtitle, procId, customSectionId }) => [id, title, subtitle, procId, customSectionId]);
    expect(pick('registry')).toEqual([
      ['tka_7', 'Cemented versus uncemented fixation', 'Smith J · Total Knee Arthroplasty', 'tka', null],
      ['esection_cs_e', 'Registry Reviews', 'Custom Evidence Section', null, 'cs_e'],
      ['csref_8', 'Untitled reference', 'Lee K · Registry Reviews', null, 'cs_e'],
      ['media_3', 'Registry report', 'Total Knee Arthroplasty', 'tka', null],
    ]);
    expect(pick('knee surg')).toEqual([['tka_9', 'Untitled reference', 'Total Knee Arthroplasty', 'tka', null]]);
  });
});

describe('noteDocumentText', () => {
  it.each<[unknown, string]>([
    ['{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a  b"},{"type":"text","text":"c"}]},{"type":"paragraph"}]}', 'a b c'],
    [{ type: 'doc', content: [{ type: 'heading', content: [{ type: 'text', text: ' Title\n' }] }, { type: 'image' }] }, 'Title'],
    ['not json', ''],
    [null, ''],
    ['"just text"', ''],
  ])('%j → %j', (content, text) => {
    expect(noteDocumentText(content)).toBe(text);
  });
});

describe('stripMediaExtension', () => {
  it.each([
    ['Guide.PDF', 'Guide'],
    ['scan.final.jpeg', 'scan.final'],
    ['clip.m4v', 'clip'],
    ['notes.txt', 'notes.txt'],
    ['archive.pdf.zip', 'archive.pdf.zip'],
    ['two.mp4.mov', 'two.mp4'],
  ])('%s → %s', (name, stripped) => {
    expect(stripMediaExtension(name)).toBe(stripped);
  });
});
