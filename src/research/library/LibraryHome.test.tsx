// @vitest-environment jsdom
// The library home of both libraries: its figures on a small seeded library
// (one table: totals that ignore the search, plural forms, badges, the two
// empty-state rules), and the section steps (add, rename, a click told apart
// from a double-click, delete with its confirmation) with a failing store
// action leaving each step where it was.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { byRole, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import type { CustomSection, EvidenceRef, MediaItem, Subspecialty } from '../../db';
import { EvidenceLibraryHome, NAME_CLICK_DELAY_MS, VideosLibraryHome } from './LibraryHome';

const ref = (level: string): EvidenceRef => ({ id: 1, title: 't', authors: '', journal: '', year: '', url: '', level, notes: '' });
const media = (procedure_id: string) => ({ id: 1, procedure_id }) as MediaItem;
const subspecialties = [
  { id: 'knee', name: 'Knee', sort_order: 0 },
  { id: 'hip', name: 'Hip', sort_order: 1 },
  { id: 'hand', name: 'Hand', sort_order: 2 },
] as Subspecialty[];
const procedures = [
  { id: 'tka', name: 'Total Knee', subspecialty_id: 'knee' },
  { id: 'acl', name: 'ACL Repair', subspecialty_id: 'knee' },
  { id: 'tha', name: 'Total Hip', subspecialty_id: 'hip' },
];
const sections = [
  { id: 's1', name: 'Course Notes', sort_order: 0 },
  { id: 's2', name: 'Hip Research', sort_order: 1 },
] as CustomSection[];
const evidenceRows = [
  // Levelless references are skipped; only the first three are looked at.
  { procedure_id: 'tka', evidence: [ref('RCT'), ref(''), ref('Level II'), ref('Level IV')], evidence_notes: '', procedure_name: 'Total Knee', subspecialty_id: 'knee' },
  { procedure_id: 'tha', evidence: [ref(''), ref(''), ref(''), ref('RCT')], evidence_notes: '', procedure_name: 'Total Hip', subspecialty_id: 'hip' },
];
const videoRows = [{ procedure_id: 'tka', video_links: [{ id: 1, url: 'u', title: '' }], procedure_name: 'Total Knee', subspecialty_id: 'knee' }];

const chips = () => [...document.querySelectorAll<HTMLElement>('[data-stat]')].map((c) => c.textContent);
const groups = () => [...document.querySelectorAll<HTMLElement>('[aria-expanded]')].map((g) => g.getAttribute('aria-label'));
const emptyTitle = () => document.querySelector('[data-empty-state]')?.children[1]?.textContent ?? null;

interface Setup {
  library: 'evidence' | 'videos';
  search?: string;
  procs?: typeof procedures;
  secs?: CustomSection[];
}

const handlers = { onSelectProc: vi.fn(), onSelectCustomSection: vi.fn(), onRefresh: vi.fn() };

function show({ library, search = '', procs = procedures, secs = sections }: Setup) {
  const common = {
    subspecialties,
    procedures: procs,
    customSections: secs,
    customSectionCounts: { s1: 1 },
    librarySearch: search,
    setLibrarySearch: () => undefined,
    ...handlers,
  };
  return mount(
    library === 'evidence' ? (
      <EvidenceLibraryHome {...common} libraryData={evidenceRows} allEvidenceMedia={[media('tka'), media('acl')]} />
    ) : (
      <VideosLibraryHome {...common} libraryData={videoRows} allVideoMedia={[media('tha')]} />
    ),
  );
}

beforeEach(() => {
  resetStore();
  vi.clearAllMocks();
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the figures', () => {
  it.each<Setup & { chips: string[]; groups: string[]; empty: string | null; shownSections: string[] }>([
    {
      library: 'evidence',
      chips: ['8References', '2Uploaded Files', '3Procedures'],
      groups: ['Knee, 2 procedures', 'Hip, 1 procedure'],
      empty: null,
      shownSections: ['Course Notes', 'Hip Research'],
    },
    // Totals ignore the search; the search matches procedure and section names only (not "Knee").
    { library: 'evidence', search: 'hip', chips: ['8References', '2Uploaded Files', '3Procedures'], groups: ['Hip, 1 procedure'], empty: null, shownSections: ['Hip Research'] },
    // Only a section matches: the evidence home still says so above it.
    { library: 'evidence', search: 'course', chips: ['8References', '2Uploaded Files', '3Procedures'], groups: [], empty: 'No matching procedures', shownSections: ['Course Notes'] },
    { library: 'evidence', procs: [], chips: ['8References', '2Uploaded Files', '0Procedures'], groups: [], empty: 'No evidence added yet', shownSections: ['Course Notes', 'Hip Research'] },
    // Not trimmed: a trailing blank matches only names that hold it.
    { library: 'evidence', search: 'hip ', chips: ['8References', '2Uploaded Files', '3Procedures'], groups: [], empty: 'No matching procedures', shownSections: ['Hip Research'] },
    { library: 'videos', chips: ['1Video Links', '1Uploaded Files'], groups: ['Knee, 2 procedures', 'Hip, 1 procedure'], empty: null, shownSections: ['Course Notes', 'Hip Research'] },
    // The videos home shows its empty state only when no section is left either.
    { library: 'videos', search: 'course', chips: ['1Video Links', '1Uploaded Files'], groups: [], empty: null, shownSections: ['Course Notes'] },
    { library: 'videos', search: 'zzz', chips: ['1Video Links', '1Uploaded Files'], groups: [], empty: 'No matching results', shownSections: [] },
    { library: 'videos', procs: [], secs: [], chips: ['1Video Links', '1Uploaded Files'], groups: [], empty: 'No videos added yet', shownSections: [] },
  ])('$library, search "$search": chips, groups, empty state, sections', (setup) => {
    show(setup);
    expect(chips()).toEqual(setup.chips);
    expect(groups()).toEqual(setup.groups);
    expect(emptyTitle()).toBe(setup.empty);
    expect([...document.querySelectorAll('[data-section-name]')].map((n) => n.textContent)).toEqual(setup.shownSections);
  });

  it.each([
    ['evidence', 'Knee, 2 procedures', [['Total Knee', ['RCT', 'Level II'], '4 refs', '1 file'], ['ACL Repair', [], '0 refs', '1 file']]],
    ['evidence', 'Hip, 1 procedure', [['Total Hip', [], '4 refs', '0 files']]],
    ['videos', 'Knee, 2 procedures', [['Total Knee', [], '1 link', '0 files'], ['ACL Repair', [], '0 links', '0 files']]],
  ] as const)('%s cards of %s: badges of the first three references, counts in their plural forms', (library, group, cards) => {
    show({ library });
    click(byRole('button', group));
    const shown = cards.map(([name]) => {
      const card = byRole('button', name);
      const counts = card.children[card.children.length - 2];
      return [name, [...card.querySelectorAll('[data-badge]')].map((b) => b.textContent), counts.children[0].textContent, counts.children[1].textContent];
    });
    expect(shown).toEqual(cards);
    click(byRole('button', cards[0][0]));
    expect(handlers.onSelectProc).toHaveBeenCalledWith(procedures.find((p) => p.name === cards[0][0])!.id);
  });
});

describe('custom sections', () => {
  it('adds a trimmed name on Enter; a blank name does nothing; Escape closes; a failed add keeps the group and its text', async () => {
    const addCustomSection = vi.fn(async () => 'new');
    resetStore({}, { addCustomSection });
    show({ library: 'evidence' });
    click(byRole('button', '+ New Section'));
    const input = byRole('textbox', 'Section name') as HTMLInputElement;
    typeInto(input, '   ');
    await act(async () => pressKey('Enter', input));
    expect(addCustomSection).not.toHaveBeenCalled();
    typeInto(input, '  Journal Club ');
    await act(async () => pressKey('Enter', input));
    expect(addCustomSection).toHaveBeenCalledWith('Journal Club', 'evidence');
    expect(handlers.onRefresh).toHaveBeenCalledTimes(1);
    expect(document.querySelector('input[aria-label="Section name"]')).toBeNull();

    addCustomSection.mockRejectedValueOnce(new Error('This program is offline — shared content is read-only until you reconnect.'));
    click(byRole('button', '+ New Section'));
    typeInto(byRole('textbox', 'Section name') as HTMLInputElement, 'Later');
    await act(async () => click(byRole('button', 'Add')));
    expect((byRole('textbox', 'Section name') as HTMLInputElement).value).toBe('Later');
    expect(handlers.onRefresh).toHaveBeenCalledTimes(1);
    pressKey('Escape', byRole('textbox', 'Section name'));
    expect(byRole('button', '+ New Section')).toBeTruthy();
  });

  it('a single click on the name opens the section; a double-click renames and stays on the home', async () => {
    vi.useFakeTimers();
    const renameCustomSection = vi.fn(async () => undefined);
    resetStore({}, { renameCustomSection });
    show({ library: 'videos' });
    const name = () => document.querySelector('[data-section-card="s1"] [data-section-name]')!;
    click(name());
    act(() => void vi.advanceTimersByTime(NAME_CLICK_DELAY_MS));
    expect(handlers.onSelectCustomSection).toHaveBeenCalledWith('s1');
    handlers.onSelectCustomSection.mockClear();

    click(name());
    click(name());
    act(() => void name().dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    act(() => void vi.advanceTimersByTime(NAME_CLICK_DELAY_MS * 2));
    expect(handlers.onSelectCustomSection).not.toHaveBeenCalled();
    const input = byRole('textbox', 'Section name') as HTMLInputElement;
    expect(input.value).toBe('Course Notes');
    click(input);
    expect(handlers.onSelectCustomSection).not.toHaveBeenCalled();

    // A blank name keeps the old one and leaves renaming.
    typeInto(input, '  ');
    await act(async () => pressKey('Enter', input));
    expect(renameCustomSection).not.toHaveBeenCalled();
    expect(document.querySelector('input[aria-label="Section name"]')).toBeNull();
  });

  it('renames from the context menu; a failed rename keeps the input; leaving it keeps the old name', async () => {
    const renameCustomSection = vi.fn(async () => undefined);
    resetStore({}, { renameCustomSection });
    show({ library: 'evidence' });
    const card = document.querySelector('[data-section-card="s2"]')!;
    act(() => void card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 })));
    click(byRole('menuitem', 'Rename'));
    const input = byRole('textbox', 'Section name') as HTMLInputElement;
    typeInto(input, ' Hip Papers ');
    renameCustomSection.mockRejectedValueOnce(new Error('disk full'));
    vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await act(async () => pressKey('Enter', input));
    expect(renameCustomSection).toHaveBeenCalledWith('s2', 'Hip Papers');
    expect(byRole('textbox', 'Section name')).toBe(input);
    await act(async () => pressKey('Enter', input));
    expect(handlers.onRefresh).toHaveBeenCalledTimes(1);
    expect(document.querySelector('input[aria-label="Section name"]')).toBeNull();
  });

  it.each([
    ['evidence', 'Delete section "Course Notes" and all its evidence?'],
    ['videos', 'Delete section "Course Notes" and all its videos?'],
  ] as const)('%s: "Delete Section" asks first; declining does nothing', async (library, question) => {
    const deleteCustomSection = vi.fn(async () => undefined);
    resetStore({}, { deleteCustomSection });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    show({ library });
    for (let i = 0; i < 2; i++) {
      const card = document.querySelector('[data-section-card="s1"]')!;
      act(() => void card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 })));
      await act(async () => click(byRole('menuitem', 'Delete Section')));
    }
    expect(confirm.mock.calls).toEqual([[question], [question]]);
    expect(deleteCustomSection.mock.calls).toEqual([['s1']]);
    expect(handlers.onRefresh).toHaveBeenCalledTimes(1);
  });
});
