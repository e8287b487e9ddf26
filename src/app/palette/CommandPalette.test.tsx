// @vitest-environment jsdom
// The command palette in a DOM with fake timers: the keystroke pause before a
// search and its cancelling on close, the window's keys, the body for each
// state of the search, the filter chips and where each kind of hit leads.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore, type AppState, type GlobalSearchResult, type GlobalSearchResults } from '../../store';
import { allByRole, byRole, byText, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { searchHit } from '../../lib/globalSearch';
import { CommandPalette } from './CommandPalette';

const get = useStore.getState;
let searches: string[];
let calls: string[];

const hit = (type: GlobalSearchResult['type'], id: string, title: string, rest: Partial<GlobalSearchResult> = {}) =>
  searchHit(type, id, title, rest.subtitle ?? '', rest);

const HITS: GlobalSearchResults = {
  procedures: [
    hit('procedure', 'tka', 'Total Knee Arthroplasty', { subtitle: 'Knee', procId: 'tka' }),
    hit('procedure', 'pos_tka_dr_a', 'Total Knee Arthroplasty', { subtitle: 'Positioning · Ana Ortiz', procId: 'tka', surgeonId: 'dr_a', tab: 'Setup' }),
  ],
  surgeons: [hit('surgeon', 'dr_a', 'Ana Ortiz', { subtitle: 'Knee', surgeonId: 'dr_a' })],
  videos: [
    hit('video', 'csvlink_3', 'Femoral nail', { subtitle: 'Trauma Cases', customSectionId: 'cs_v' }),
    hit('video', 'link_1', 'Medial approach', { subtitle: 'Total Knee Arthroplasty', procId: 'tka' }),
  ],
  notes: [
    hit('note', 'nsection_ns_1', 'Call Notes', { subtitle: 'Note Section', sectionId: 'ns_1' }),
    hit('note', 'np_1', 'Night call', { subtitle: 'Call Notes', sectionId: 'ns_1', pageId: 'np_1' }),
  ],
  evidence: [
    hit('evidence', 'csref_8', 'Registry data', { subtitle: 'Registry Reviews', customSectionId: 'cs_e' }),
    hit('evidence', 'tka_7', 'Cemented versus uncemented', { subtitle: 'Smith J · Total Knee Arthroplasty', procId: 'tka' }),
  ],
};
const NONE: GlobalSearchResults = { procedures: [], surgeons: [], videos: [], notes: [], evidence: [] };

/** A search that answers at once: HITS for "knee", nothing otherwise. */
function instantSearch(query: string) {
  searches.push(query);
  useStore.setState({ globalSearchQuery: query, globalSearchLoading: false, globalSearchResults: query.trim() ? (query === 'knee' ? HITS : NONE) : null });
  return Promise.resolve();
}

/** The vault-bound selection actions, as recorders that set what the real ones set. */
const selection: Partial<AppState> = {
  setSelectedProc: async (procId) => {
    calls.push(`setSelectedProc ${procId}`);
    useStore.setState({ selectedProcId: procId, activeTab: 'Overview', activeNav: 'procedures' });
  },
  setSurgeon: async (surgeonId) => {
    calls.push(`setSurgeon ${surgeonId}`);
    useStore.setState({ activeSurgeonId: surgeonId });
  },
};

const input = () => byRole('textbox', 'Search or run a command') as HTMLInputElement;
const dialog = () => allByRole('dialog');
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});
/** The hit whose text (title and subtitle) is this, or whose title is. */
const hitButton = (text: string) => {
  const items = [...document.querySelectorAll<HTMLElement>('.palette-item')];
  const found = items.filter((b) => b.textContent === text || b.querySelector('.palette-item-title')?.textContent === text);
  if (found.length !== 1) throw new Error(`expected one hit "${text}", found ${found.length}`);
  return found[0];
};
const bodyTexts = () => [...document.querySelectorAll('.palette-body > *')].map((el) => el.textContent);

function openPalette() {
  act(() => get().setGlobalSearchOpen(true));
  advance(50);
}

function typeAndSearch(text: string) {
  typeInto(input(), text);
  advance(300);
}

function keyDown(init: KeyboardEventInit): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  act(() => void document.body.dispatchEvent(e));
  return e;
}

beforeEach(() => {
  vi.useFakeTimers();
  searches = [];
  calls = [];
  resetStore({}, { runGlobalSearch: instantSearch, ...selection });
  mount(<CommandPalette />);
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
});

describe('CommandPalette: opening, closing and the keystroke pause', () => {
  it('focuses the input 50 ms after opening', () => {
    act(() => get().setGlobalSearchOpen(true));
    expect(document.activeElement).not.toBe(input());
    advance(49);
    expect(document.activeElement).not.toBe(input());
    advance(1);
    expect(document.activeElement).toBe(input());
  });

  it('searches once, 300 ms after the last of a burst of keys', () => {
    openPalette();
    for (const text of ['k', 'kn', 'kne', 'knee']) {
      typeInto(input(), text);
      advance(120);
    }
    expect(searches).toEqual([]);
    advance(179);
    expect(searches).toEqual([]);
    advance(1);
    expect(searches).toEqual(['knee']);
  });

  it.each([
    ['Escape', () => keyDown({ key: 'Escape' })],
    ['the close button', () => click(byRole('button', 'Close search'))],
    ['the backdrop', () => click(document.querySelector('[data-testid="palette-backdrop"]')!)],
    ['the sidebar’s toggle', () => act(() => get().toggleGlobalSearchOpen())],
  ])('closing by %s forgets the text and the results, and a waiting search never runs', (_how, closeIt) => {
    openPalette();
    typeAndSearch('knee');
    typeInto(input(), 'knee scope');
    advance(200);
    closeIt();
    expect(dialog()).toHaveLength(0);
    expect(get()).toMatchObject({ globalSearchOpen: false, globalSearchQuery: '', globalSearchResults: null });
    advance(1_000);
    expect(searches).toEqual(['knee']);
    expect(get().globalSearchResults).toBeNull();
    openPalette();
    expect(input().value).toBe('');
    expect(bodyTexts()).toContain('Start typing to search procedures, surgeons, videos, notes & evidence.');
  });

  it.each([
    ['Ctrl+K', { key: 'K', ctrlKey: true }],
    ['Ctrl+k', { key: 'k', ctrlKey: true }],
    ['Cmd+K', { key: 'K', metaKey: true }],
    ['Cmd+k', { key: 'k', metaKey: true }],
  ])('%s toggles the palette with the default prevented', (_name, init) => {
    const first = keyDown(init);
    expect(first.defaultPrevented).toBe(true);
    expect(dialog()).toHaveLength(1);
    const second = keyDown(init);
    expect(second.defaultPrevented).toBe(true);
    expect(dialog()).toHaveLength(0);
  });

  it('leaves other keys alone: K alone, Alt+K, and Escape while closed', () => {
    for (const init of [{ key: 'k' }, { key: 'k', altKey: true }, { key: 'Escape' }]) expect(keyDown(init).defaultPrevented).toBe(false);
    expect(dialog()).toHaveLength(0);
  });

  it('opening closes the navigation drawer', () => {
    act(() => useStore.setState({ mobileNavOpen: true }));
    keyDown({ key: 'k', ctrlKey: true });
    expect(get().mobileNavOpen).toBe(false);
  });
});

describe('CommandPalette: the body', () => {
  it('offers every quick action with the start hint while empty', () => {
    openPalette();
    expect(bodyTexts()).toEqual([
      'Quick ActionsNew ProcedureGo to Procedures to add oneExport Word DocumentGo to Templates to exportPrint OR ChecklistGo to Templates to printOpen SettingsApp preferences & API keys',
      'Start typing to search procedures, surgeons, videos, notes & evidence.',
    ]);
  });

  it('shows "Open Settings" alone for "sett", above the search outcome, and the no-results line only without any', () => {
    openPalette();
    typeAndSearch('sett');
    expect(allByRole('button').filter((b) => b.classList.contains('palette-item')).map((b) => b.textContent)).toEqual([
      'Open SettingsApp preferences & API keys',
    ]);
    typeAndSearch('zzz');
    expect(bodyTexts()).toEqual(['No results for "zzz".']);
  });

  it('shows "Searching…" from the keystroke until the search ends, then the groups in order with counts', () => {
    openPalette();
    useStore.setState({ runGlobalSearch: (q: string) => (searches.push(q), useStore.setState({ globalSearchQuery: q, globalSearchLoading: true }), Promise.resolve()) });
    typeInto(input(), 'knee');
    expect(bodyTexts()).toEqual(['Searching…']);
    advance(300);
    expect(bodyTexts()).toEqual(['Searching…']);
    act(() => useStore.setState({ globalSearchLoading: false, globalSearchResults: HITS }));
    expect([...document.querySelectorAll('.palette-group-header')].map((h) => h.textContent)).toEqual([
      'Procedures2',
      'Surgeons1',
      'Videos2',
      'Notes2',
      'Evidence2',
    ]);
    expect(byText('Positioning · Ana Ortiz')).toBeTruthy();
  });

  it('shows a failed search where "Searching…" was', () => {
    openPalette();
    useStore.setState({
      runGlobalSearch: (q: string) => (useStore.setState({ globalSearchQuery: q, globalSearchLoading: false, globalSearchResults: null, globalSearchError: 'database main not loaded' }), Promise.resolve()),
    });
    typeAndSearch('knee');
    expect(bodyTexts()).toEqual(['Search failed: database main not loaded']);
    expect(byRole('alert').textContent).toBe('Search failed: database main not loaded');
  });

  it('counts hits on the chips while text is typed; a chip hides its group without searching again', () => {
    openPalette();
    const chips = () => allByRole('group', 'Filter results')[0].querySelectorAll('button');
    expect([...chips()].map((c) => c.textContent)).toEqual(['Procedures', 'Surgeons', 'Videos', 'Notes', 'Evidence']);
    typeAndSearch('knee');
    expect([...chips()].map((c) => c.textContent)).toEqual(['Procedures2', 'Surgeons1', 'Videos2', 'Notes2', 'Evidence2']);
    click(chips()[2]);
    click(chips()[4]);
    expect(chips()[2].getAttribute('aria-pressed')).toBe('false');
    expect([...document.querySelectorAll('.palette-group-header')].map((h) => h.textContent)).toEqual(['Procedures2', 'Surgeons1', 'Notes2']);
    expect(searches).toEqual(['knee']);
  });
});

describe('CommandPalette: opening a hit or a quick action', () => {
  const SELECTION = [
    'selectedProcId',
    'activeSurgeonId',
    'activeTab',
    'activeNav',
    'selectedVideoProcId',
    'selectedVideoCustomSectionId',
    'selectedEvidenceProcId',
    'selectedEvidenceCustomSectionId',
    'selectedNoteSectionId',
    'selectedNotePageId',
  ] as const;
  const selected = () => Object.fromEntries(SELECTION.map((k) => [k, get()[k]]).filter(([, v]) => v !== null));
  // Each library was left on something else before.
  const left = { selectedVideoProcId: 'old', selectedEvidenceProcId: 'old', selectedNotePageId: 'np_old' };
  const start: Partial<AppState> = { ...left, activeTab: 'Overview', activeNav: 'procedures' };
  const { selectedVideoProcId: _v, ...noVideo } = start;
  const { selectedEvidenceProcId: _e, ...noEvidence } = start;

  it.each<[string, string, Record<string, unknown>, string[]]>([
    ['a procedure', 'Total Knee ArthroplastyKnee', { ...start, selectedProcId: 'tka' }, ['setSelectedProc tka']],
    [
      'a procedure with a surgeon and a tab',
      'Total Knee ArthroplastyPositioning · Ana Ortiz',
      { ...start, selectedProcId: 'tka', activeSurgeonId: 'dr_a', activeTab: 'Setup' },
      ['setSelectedProc tka', 'setSurgeon dr_a'],
    ],
    ['a surgeon', 'Ana Ortiz', { ...start, activeSurgeonId: 'dr_a', activeNav: 'surgeons' }, ['setSurgeon dr_a']],
    ['a video of a custom section, clearing the library’s procedure', 'Femoral nail', { ...noVideo, activeNav: 'videos', selectedVideoCustomSectionId: 'cs_v' }, []],
    ['a video of a procedure', 'Medial approach', { ...start, activeNav: 'videos', selectedVideoProcId: 'tka' }, []],
    ['a note section, with no page', 'Call NotesNote Section', { ...start, activeNav: 'notes', selectedNoteSectionId: 'ns_1', selectedNotePageId: undefined }, []],
    ['a note page', 'Night call', { ...start, activeNav: 'notes', selectedNoteSectionId: 'ns_1', selectedNotePageId: 'np_1' }, []],
    ['evidence of a custom section', 'Registry data', { ...noEvidence, activeNav: 'evidence', selectedEvidenceCustomSectionId: 'cs_e' }, []],
    ['evidence of a procedure', 'Cemented versus uncemented', { ...start, activeNav: 'evidence', selectedEvidenceProcId: 'tka' }, []],
  ])('opens %s, then closes', async (_kind, text, expected, expectedCalls) => {
    act(() => useStore.setState({ ...Object.fromEntries(SELECTION.map((k) => [k, null])), ...start }));
    openPalette();
    typeAndSearch('knee');
    click(hitButton(text));
    await flush();
    expect(dialog()).toHaveLength(0);
    expect(selected()).toEqual(Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)));
    expect(calls).toEqual(expectedCalls);
  });

  it.each([
    ['New Procedure', { activeNav: 'procedures' }, ['setSelectedProc null']],
    ['Export Word Document', { activeNav: 'files' }, []],
    ['Print OR Checklist', { activeNav: 'files' }, []],
    ['Open Settings', { activeNav: 'settings' }, []],
  ])('runs the quick action %s, then closes', async (label, expected, expectedCalls) => {
    act(() => useStore.setState({ selectedProcId: 'tka', activeNav: 'notes' }));
    openPalette();
    click(hitButton(label));
    await flush();
    expect(dialog()).toHaveLength(0);
    expect(get()).toMatchObject(expected);
    expect(calls).toEqual(expectedCalls);
    if (label === 'New Procedure') expect(get().selectedProcId).toBeNull();
  });
});

describe('CommandPalette: by keyboard', () => {
  const activeTitle = () => document.querySelector('.palette-item.active .palette-item-title')?.textContent;
  const key = (k: string) => {
    const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true });
    act(() => void input().dispatchEvent(e));
    return e;
  };

  it('↓ and ↑ move the highlight through quick actions and hits in the listed order, stopping at the ends', () => {
    openPalette();
    expect(activeTitle()).toBe('New Procedure');
    key('ArrowUp');
    expect(activeTitle()).toBe('New Procedure');
    expect(key('ArrowDown').defaultPrevented).toBe(true);
    expect(activeTitle()).toBe('Export Word Document');
    typeAndSearch('knee');
    // A new text starts again at the first line: no quick action holds "knee", so the first hit.
    expect(activeTitle()).toBe('Total Knee Arthroplasty');
    const order: (string | null | undefined)[] = [activeTitle()];
    for (let i = 0; i < 10; i++) {
      key('ArrowDown');
      order.push(activeTitle());
    }
    expect(order).toEqual([
      'Total Knee Arthroplasty',
      'Total Knee Arthroplasty',
      'Ana Ortiz',
      'Femoral nail',
      'Medial approach',
      'Call Notes',
      'Night call',
      'Registry data',
      'Cemented versus uncemented',
      'Cemented versus uncemented',
      'Cemented versus uncemented',
    ]);
    key('ArrowUp');
    expect(activeTitle()).toBe('Registry data');
    expect(document.querySelectorAll('.palette-item.active')).toHaveLength(1);
  });

  it('Enter opens the highlighted hit and closes; Enter with nothing listed does nothing', async () => {
    act(() => useStore.setState({ activeNav: 'procedures' }));
    openPalette();
    typeAndSearch('zzz');
    key('Enter');
    await flush();
    expect(dialog()).toHaveLength(1);
    typeAndSearch('knee');
    key('ArrowDown');
    key('ArrowDown');
    key('Enter');
    await flush();
    expect(dialog()).toHaveLength(0);
    expect(get().activeNav).toBe('surgeons');
    expect(calls).toEqual(['setSurgeon dr_a']);
  });

  it('Enter runs a highlighted quick action', async () => {
    act(() => useStore.setState({ activeNav: 'notes' }));
    openPalette();
    typeAndSearch('sett');
    key('Enter');
    await flush();
    expect(dialog()).toHaveLength(0);
    expect(get().activeNav).toBe('settings');
  });
});

describe('CommandPalette: a group of hundreds of hits', () => {
  const MANY: GlobalSearchResults = {
    ...NONE,
    procedures: Array.from({ length: 300 }, (_, i) => hit('procedure', `p${i}`, `Procedure ${i}`, { subtitle: 'Knee', procId: `p${i}` })),
  };
  const key = (k: string) => act(() => void input().dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })));
  const drawn = () => [...document.querySelectorAll('section[aria-label="Procedures"] .palette-item-title')].map((el) => el.textContent);

  beforeEach(() => {
    // The body scrolls and is 400 px tall (jsdom lays nothing out).
    document.head.appendChild(document.createElement('style')).textContent = '.palette-body { overflow-y: auto; }';
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('palette-body') ? 400 : 0;
    });
    resetStore({}, { runGlobalSearch: async (query: string) => useStore.setState({ globalSearchQuery: query, globalSearchLoading: false, globalSearchResults: MANY }), ...selection });
  });
  afterEach(() => {
    document.head.querySelectorAll('style:not([data-style-rules])').forEach((s) => s.remove());
    vi.restoreAllMocks();
  });

  it('draws the hits in and near the visible part of the body; the highlighted one stays drawn and opens, however far ↓ walks', async () => {
    openPalette();
    typeAndSearch('hip');
    expect(document.querySelector('section[aria-label="Procedures"] .palette-group-count')?.textContent).toBe('300');
    expect(drawn()[0]).toBe('Procedure 0');
    expect(drawn().length).toBeGreaterThanOrEqual(8);
    expect(drawn().length).toBeLessThan(40);
    for (let i = 0; i < 120; i++) key('ArrowDown');
    expect(document.querySelector('.palette-item.active .palette-item-title')?.textContent).toBe('Procedure 120');
    expect(drawn().length).toBeLessThan(41);
    key('Enter');
    await flush();
    expect(calls).toEqual(['setSelectedProc p120']);
  });
});
