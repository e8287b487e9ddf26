// @vitest-environment jsdom
// The procedure list and the favourites page over the store: groups with
// "Other", the collapse flags, the search shared with the sidebar, the
// opening order, the floating list's place, and which favourites show.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, byText, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import type { Procedure, Surgeon } from '../../db';
import { initialStoreFields, useStore } from '../../store';
import { FavoritesPage } from './FavoritesPage';
import { groupProcedures, isCollapsed, ORPHANS_GROUP, ProcedureList, toggledFlag } from './ProcedureList';
import { placeList } from './SurgeonFilterSelect';

const proc = (id: string, subspecialty_id: string, name: string) => ({ id, subspecialty_id, name, cpt_codes: [], sort_order: 0 }) as unknown as Procedure;
const surgeon = (id: string, name: string, primary: string | null, subs: string[] = []) =>
  ({ id, name, primary_specialty_id: primary, subspecialty_ids: subs }) as unknown as Surgeon;

const SUBS = [
  { id: 'knee', name: 'Knee' },
  { id: 'hip', name: 'Hip' },
];
const PROCS = [proc('tka', 'knee', 'Total Knee'), proc('uka', 'knee', 'Partial Knee'), proc('tha', 'hip', 'Total Hip'), proc('lost', 'gone', 'Lost Osteotomy')];

const calls: string[] = [];
beforeEach(() => {
  calls.length = 0;
  useStore.setState({
    ...initialStoreFields(),
    subspecialties: SUBS as never,
    procedures: PROCS,
    surgeons: [surgeon('dr_ana', 'Dr Ana', 'knee'), surgeon('dr_bo', 'Dr Bo', null, ['knee', 'hip']), surgeon('dr_cy', 'Dr Cy', 'hip')],
    selectedProcId: null,
    activeSurgeonId: 'dr_cy',
    activeNav: 'procedures',
    setSurgeon: vi.fn(async (id: string | null) => void calls.push(`setSurgeon ${id}`)),
    setSelectedProc: vi.fn(async (id: string | null) => void calls.push(`setSelectedProc ${id}`)),
    setActiveNav: vi.fn((v) => void calls.push(`setActiveNav ${v}`)),
  });
});
afterEach(() => unmountAll());

describe('grouping', () => {
  it('groups by subspecialty in order, with procedures of an unknown one under "Other"', () => {
    expect(groupProcedures(SUBS, PROCS, '').map((g) => [g.id, g.name, g.procedures.map((p) => p.id)])).toEqual([
      ['knee', 'Knee', ['tka', 'uka']],
      ['hip', 'Hip', ['tha']],
      [ORPHANS_GROUP, 'Other', ['lost']],
    ]);
  });
  it('a search keeps matching procedures (any case) and drops empty groups', () => {
    expect(groupProcedures(SUBS, PROCS, 'TOTAL').map((g) => [g.id, g.procedures.map((p) => p.id)])).toEqual([
      ['knee', ['tka']],
      ['hip', ['tha']],
    ]);
    expect(groupProcedures(SUBS, PROCS, 'zzz')).toEqual([]);
  });
});

describe('collapse flags', () => {
  it.each([
    // flag, searching, collapsed before, flag after a press
    [undefined, false, true, false],
    [false, false, false, true],
    [true, false, true, false],
    [undefined, true, false, true],
    [true, true, true, false],
    [false, true, false, true],
  ])('flag %s while searching=%s: collapsed %s, after a press %s', (flag, searching, collapsed, after) => {
    const flags: Record<string, boolean> = flag === undefined ? {} : { g: flag };
    expect(isCollapsed(flags, 'g', searching)).toBe(collapsed);
    expect(toggledFlag(flag, searching)).toBe(after);
    expect(isCollapsed({ g: after }, 'g', searching)).toBe(!collapsed);
  });
});

describe('ProcedureList', () => {
  const rows = () => [...document.querySelectorAll('.list-row-name')].map((e) => e.textContent);

  it('starts collapsed, expands on Enter or a click, and shares its search with the sidebar', () => {
    mount(<ProcedureList />);
    const search = byRole('textbox', 'Search procedures') as HTMLInputElement;
    expect(document.activeElement).toBe(search);
    expect(rows()).toEqual([]);
    expect(byText('2 procedures')).toBeTruthy();
    expect(byText('1 procedure', [...document.querySelectorAll('.list-group-header')].at(-1) as HTMLElement)).toBeTruthy();
    const knee = byRole('button', 'Knee, 2 procedures');
    act(() => void knee.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })));
    expect(rows()).toEqual(['Total Knee', 'Partial Knee']);

    typeInto(search, 'hip');
    expect(useStore.getState().sidebarSearch).toBe('hip');
    expect(rows()).toEqual(['Total Hip']);
    act(() => useStore.getState().setSidebarSearch('zzz'));
    expect(byText('No matching procedures')).toBeTruthy();
    expect(byText('Try a different search term.')).toBeTruthy();
    act(() => useStore.getState().setSidebarSearch(''));
    // Back to every group; the one the user expanded stays expanded.
    expect(rows()).toEqual(['Total Knee', 'Partial Knee']);
  });

  it('"Other" offers no surgeon; a row opens with its chosen surgeon, else with the operating one as it is, in order', async () => {
    mount(<ProcedureList />);
    click(byRole('button', 'Other, 1 procedure'));
    const pickers = () => allByRole('combobox');
    act(() => (pickers()[0] as HTMLInputElement).focus());
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['— Any surgeon —']);
    expect(byText('No surgeons found')).toBeTruthy();

    click(byRole('button', 'Knee, 2 procedures'));
    const kneePicker = pickers()[0] as HTMLInputElement;
    act(() => kneePicker.focus());
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['— Any surgeon —', 'Dr Ana', 'Dr Bo']);
    typeInto(kneePicker, 'bo');
    expect(allByRole('option').map((o) => o.textContent)).toEqual(['— Any surgeon —', 'Dr Bo']);
    act(() => void byText('Dr Bo').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true })));
    expect(allByRole('listbox')).toHaveLength(0);
    expect(kneePicker.value).toBe('Dr Bo');
    await act(async () => click(byRole('button', 'Total Knee')));
    await act(async () => click(allByRole('button', 'Open →')[1]));
    // The operating surgeon is not chosen again: that would read the open procedure's lists once more first.
    expect(calls).toEqual(['setSurgeon dr_bo', 'setSelectedProc tka', 'setActiveNav procedures', 'setSelectedProc uka', 'setActiveNav procedures']);
  });

  it('with no procedures: "No procedures yet"', () => {
    useStore.setState({ procedures: [], subspecialties: [] });
    mount(<ProcedureList />);
    expect(byText('No procedures yet')).toBeTruthy();
    expect(byText('Add a procedure from the sidebar to get started.')).toBeTruthy();
  });
});

describe('the floating list’s place', () => {
  const input = (top: number) => ({ top, bottom: top + 30, left: 100, width: 200 });
  it.each([
    ['room below', 100, 800, { above: false, top: 132, maxHeight: 220 }],
    ['exactly 140 below', 800 - 8 - 140 - 30, 800, { above: false, maxHeight: 140 }],
    ['139 below, more above', 800 - 8 - 139 - 30, 800, { above: true, maxHeight: 220 }],
    ['little room either side', 40, 190, { above: false, maxHeight: 120 }],
  ])('%s', (_what, top, height, expected) => {
    const place = placeList(input(top), height);
    expect(place).toMatchObject({ left: 100, width: 200, ...expected });
    if (place.above) expect(place.top + place.maxHeight).toBe(top - 2);
  });
});

describe('FavoritesPage', () => {
  it('lists one procedure starred for two surgeons twice and drops deleted procedures', async () => {
    useStore.setState({
      favorites: [
        { procId: 'tka', surgeonId: 'dr_ana' },
        { procId: 'gone', surgeonId: 'dr_ana' },
        { procId: 'tka', surgeonId: 'dr_bo' },
        { procId: 'tha', surgeonId: null },
      ],
    });
    mount(<FavoritesPage />);
    expect(byText('3 starred procedures — click one to open it with its surgeon already selected.')).toBeTruthy();
    expect([...document.querySelectorAll('.favorite-names')].map((e) => e.textContent)).toEqual(['Total KneeDr Ana', 'Total KneeDr Bo', 'Total Hip']);
    await act(async () => click(byRole('button', 'Total KneeDr Bo')));
    expect(calls).toEqual(['setSurgeon dr_bo', 'setSelectedProc tka', 'setActiveNav procedures']);
    click(allByRole('button', 'Unstar')[0]);
    expect(useStore.getState().favorites.map((f) => `${f.procId}/${f.surgeonId}`)).toEqual(['gone/dr_ana', 'tka/dr_bo', 'tha/null']);
  });

  it('with nothing starred: the empty state', () => {
    mount(<FavoritesPage />);
    expect(byText('No starred procedures yet')).toBeTruthy();
  });
});
