// @vitest-environment jsdom
// The evidence screens' figures, in a DOM: a keystroke in the procedure
// tab's search over 500 references and 200 papers (aim under 16 ms), the
// library home over 1,000 procedures, 5,000 references and 2,000 media rows
// mounted with every group opened (windowed, so jsdom draws no card; the
// drawn cards are timed in Chromium, bench/lists), and the home replaced by a
// procedure's view (aim under 100 ms). They print figures and assert nothing.
import { act } from 'react';
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import type { EvidenceLibraryRow, EvidenceRef, MediaItem } from '../../src/db';
import { mount, typeInto, unmountAll } from '../../src/ui/testing/dom';
import { resetStore } from '../../src/ui/testing/store';
import { EvidenceContentView, type EvidenceViewAdapter } from '../../src/research/evidence/EvidenceContentView';
import { EvidenceTab } from '../../src/research/evidence/EvidenceTab';
import { deriveLibraryHome } from '../../src/research/library/derive';
import { EvidenceLibraryHome } from '../../src/research/library/LibraryHome';
import { figure, measure } from '../text/input';

const LEVELS = ['RCT', '', 'Level II', 'Level IV', 'Meta-Analysis'];
const ref = (i: number): EvidenceRef => ({
  id: i,
  title: `Outcomes of revision arthroplasty, cohort ${i}`,
  authors: 'Kestrin J, Faddon B, et al.',
  journal: i % 3 ? 'J Bone Joint Surg Am' : 'Knee Surg Sports Traumatol',
  year: '2021',
  url: i % 2 ? `https://doi.org/10.1000/${i}` : '',
  level: LEVELS[i % LEVELS.length],
  notes: i % 4 ? '' : 'Long-term follow-up of a large cohort.',
});
const paper = (i: number, procedure_id = 'tka'): MediaItem =>
  ({ id: i, procedure_id, surgeon_id: null, file_name: `paper-${i}.${i % 3 ? 'pdf' : 'pptx'}`, file_path: `/m/selvane_media/${i}.pdf`, storage_path: null, created_at: '2024-03-05 10:00:00', context: 'evidence', media_type: 'document', custom_section_id: null }) as MediaItem;

function timeOnce(fn: () => void, runs = 20): { median: number; mean: number; best: number } {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    fn();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(runs / 2)], mean: times.reduce((a, b) => a + b, 0) / runs, best: times[0] };
}

it('prints the evidence screen figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);

  // The tab: 500 references in the store's shared content, 200 papers from the read.
  const refs = Array.from({ length: 500 }, (_, i) => ref(i));
  vi.spyOn(db, 'getMediaForProcedure').mockResolvedValue(Array.from({ length: 200 }, (_, i) => paper(i)));
  resetStore({ selectedProcId: 'tka', sharedContent: { procedure_id: 'tka', evidence: refs, evidence_notes: '' } as never });
  mount(<EvidenceTab />);
  await act(async () => undefined);
  const search = document.querySelector<HTMLInputElement>('input[aria-label="Search uploaded papers and references…"]')!;
  const queries = ['k', 'kn', 'kne', 'knee', 'knee ', 'kne', 'co', 'cohort 4', ''];
  let q = 0;
  figure('tab search keystroke (500 refs, 200 papers)', timeOnce(() => typeInto(search, queries[q++ % queries.length]), 45));
  unmountAll();

  // The home: 1,000 procedures in 20 subspecialties, 5,000 references, 2,000 media rows.
  const subspecialties = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, name: `Subspecialty ${i}`, sort_order: i }));
  const procedures = Array.from({ length: 1000 }, (_, i) => ({ id: `p${i}`, name: `Procedure ${i}`, subspecialty_id: `s${i % 20}` }));
  const libraryData: EvidenceLibraryRow[] = procedures.map((p, i) => ({
    procedure_id: p.id,
    evidence: refs.slice(0, 5).map((r, k) => ({ ...r, id: i * 10 + k })),
    evidence_notes: '',
    procedure_name: p.name,
    subspecialty_id: p.subspecialty_id,
  }));
  const media = Array.from({ length: 2000 }, (_, i) => paper(i, `p${i % 1000}`));
  const data = { subspecialties, procedures, libraryData, media, customSections: [] };
  figure('home figures (1,000 procs, 5,000 refs, 2,000 media)', measure(() => deriveLibraryHome(data, 'evidence', 'proc'), 30));
  const props = {
    subspecialties: subspecialties as never,
    procedures,
    libraryData,
    allEvidenceMedia: media,
    customSections: [],
    customSectionCounts: {},
    onSelectProc: () => undefined,
    onSelectCustomSection: () => undefined,
    setLibrarySearch: () => undefined,
  };
  // Every group opened. The open home is long enough to be windowed, and jsdom lays nothing out, so it draws no
  // card here: this times the mount and the opening. The cards drawn are timed in Chromium
  // (bench/lists, "evidence home, every group opened").
  let drawnCards = 0;
  const homeRender = timeOnce(() => {
    const view = mount(<EvidenceLibraryHome {...props} librarySearch="" />);
    act(() => document.querySelectorAll<HTMLElement>('[data-library-home] [aria-expanded]').forEach((g) => g.click()));
    drawnCards = document.querySelectorAll('[data-library-home] .lib-card').length;
    view.unmount();
  }, 8);
  figure(`home mounted, every group opened (${drawnCards} cards drawn)`, homeRender);

  const adapter: EvidenceViewAdapter = {
    target: { procId: 'p1' },
    breadcrumb: 'Procedure 1',
    pubmedTerm: 'x',
    pubmedTitle: 'Search PubMed for this procedure',
    readPapers: async () => [],
    write: async () => ({ evidence: [], notes: '', videoLinks: [] }),
    uploadTarget: { procedureId: 'p1', context: 'evidence' },
    formOnEveryTab: false,
    formVariant: 'library',
    notesHeading: 'Evidence Notes',
    notesPlaceholder: 'notes',
    unreadable: 'unreadable',
  };
  const content = { papers: media.slice(0, 40), references: refs.slice(0, 60), notes: '' };
  const toProcedure = timeOnce(() => {
    const view = mount(<EvidenceLibraryHome {...props} librarySearch="" />);
    view.rerender(<EvidenceContentView adapter={adapter} content={content} onBack={() => undefined} />);
    view.unmount();
  }, 10);
  figure('home → procedure view (40 papers) incl. home', toProcedure);
  unmountAll();
});
