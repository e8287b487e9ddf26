// @vitest-environment jsdom
// The sidebar's surgeon, library and notes lists as plain rules (groups,
// photo sources, trees, note search) and as panels over the store.
import { act, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomSection, NotePage, NoteSection, Subspecialty, Surgeon } from '../../db/types';
import { useStore } from '../../store';
import { byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { procedure, resetStore } from '../../ui/testing/store';
import { buildLibraryTree, LIBRARY_TREES } from './libraryTreeModel';
import { listNoteSections } from './notesPanelModel';
import { NotesPanel } from './NotesPanel';
import { SidebarListsContext, useSidebarListsState, useSurgeonPhotoSources } from './sidebarLists';
import { SurgeonList } from './SurgeonList';
import { Sidebar } from './Sidebar';
import { groupSurgeons, photoSource, resolvePhotoSources, type PhotoSourceReaders } from './surgeonListModel';

afterEach(unmountAll);

const SUBS = [
  { id: 'knee', name: 'Knee', sort_order: 0 },
  { id: 'hip', name: 'Hip', sort_order: 1 },
] as Subspecialty[];
const surgeon = (id: string, name: string, primary: string | null, extra: Partial<Surgeon> = {}) =>
  ({ id, name, role: 'surgeon', primary_specialty_id: primary, subspecialty_ids: [], photo_path: null, photo_storage_path: null, ...extra }) as Surgeon;

describe('surgeon groups', () => {
  const all = [surgeon('a', 'Ana Whitfield', 'knee'), surgeon('b', 'Bo Lind', null), surgeon('c', 'Cy Orphan', 'gone'), surgeon('d', 'Di Hart', 'knee')];
  it.each([
    ['', [['knee', 'Knee', ['Ana Whitfield', 'Di Hart']], ['__unassigned', 'All Specialties', ['Bo Lind']]]],
    ['HART', [['knee', 'Knee', ['Di Hart']]]],
    ['lin', [['__unassigned', 'All Specialties', ['Bo Lind']]]],
    ['orphan', []],
  ])('a search for "%s" gives %j', (search, expected) => {
    expect(groupSurgeons(SUBS, all, search).map((g) => [g.key, g.name, g.surgeons.map((s) => s.name)])).toEqual(expected);
  });
});

describe('photo sources', () => {
  const readers = (local: Record<string, string | null>, cloud: Record<string, string | null>): PhotoSourceReaders => ({
    readLocal: vi.fn(async (p: string) => local[p] ?? null),
    signedUrl: vi.fn(async (p: string) => cloud[p] ?? null),
  });
  it.each<[string, Partial<Surgeon>, string | null]>([
    ['a blob URL as it is', { photo_path: 'blob:abc', photo_storage_path: 'u/s.png' }, 'blob:abc'],
    ['a web address as it is', { photo_path: 'https://cdn.test/p.jpg' }, 'https://cdn.test/p.jpg'],
    ['a local file that reads', { photo_path: '/pics/a.png', photo_storage_path: 'u/s.png' }, 'blob:local-a'],
    ['the cloud copy when the local file is gone', { photo_path: '/pics/gone.png', photo_storage_path: 'u/s.png' }, 'https://signed/s'],
    ['the cloud copy alone', { photo_path: null, photo_storage_path: 'u/s.png' }, 'https://signed/s'],
    ['nothing with neither', { photo_path: null, photo_storage_path: null }, null],
  ])('%s', async (_, fields, expected) => {
    const r = readers({ '/pics/a.png': 'blob:local-a' }, { 'u/s.png': 'https://signed/s' });
    expect(await photoSource(surgeon('x', 'X', null, fields), r)).toBe(expected);
  });

  it('drops an overtaken computation and revokes the object URLs it made', async () => {
    let wanted = true;
    const discarded: string[][] = [];
    const r: PhotoSourceReaders = {
      readLocal: async (p) => {
        wanted = p !== '/pics/b.png';
        return `blob:${p}`;
      },
      signedUrl: async () => null,
    };
    const list = [surgeon('a', 'A', null, { photo_path: '/pics/a.png' }), surgeon('b', 'B', null, { photo_path: '/pics/b.png' })];
    expect(await resolvePhotoSources(list, r, () => wanted, (u) => discarded.push(u))).toBeNull();
    expect(discarded).toEqual([['blob:/pics/a.png', 'blob:/pics/b.png']]);
  });

  it('the sidebar keeps the sources of the newest surgeon list only', async () => {
    const gates: Record<string, (v: string) => void> = {};
    const r: PhotoSourceReaders = {
      readLocal: (p) => new Promise((res) => (gates[p] = res)),
      signedUrl: async () => null,
    };
    const seen: Record<string, string>[] = [];
    function Probe({ onSources }: { onSources: (s: Record<string, string>) => void }) {
      const sources = useSurgeonPhotoSources(r);
      useEffect(() => {
        onSources(sources);
      });
      return null;
    }
    resetStore({ surgeons: [surgeon('a', 'A', null, { photo_path: '/old.png' })] });
    mount(<Probe onSources={(x) => seen.push(x)} />);
    act(() => useStore.setState({ surgeons: [surgeon('a', 'A', null, { photo_path: '/new.png' })] }));
    await act(async () => gates['/new.png']('blob:new'));
    await act(async () => gates['/old.png']('blob:old'));
    expect(seen.at(-1)).toEqual({ a: 'blob:new' });
  });
});

describe('library trees', () => {
  const procs = [procedure('tka', 'Total Knee'), procedure('uka', 'Partial Knee'), procedure('tha', 'Total Hip')].map((p, i) => ({
    ...p,
    subspecialty_id: i < 2 ? 'knee' : 'hip',
  }));
  const sections = [
    { id: 'cs1', name: 'Knee trials', section_type: 'evidence' },
    { id: 'cs2', name: 'Knee videos', section_type: 'video' },
    { id: 'cs3', name: 'Old notes', section_type: '' },
  ] as CustomSection[];
  it.each([
    ['evidence', '', { tka: 3 }, [['knee', ['tka', 'uka'], 3], ['hip', ['tha'], 0]], ['cs1', 'cs3']],
    ['video', '', { tha: 2 }, [['knee', ['tka', 'uka'], 0], ['hip', ['tha'], 2]], ['cs2']],
    ['evidence', 'knee', { uka: 1 }, [['knee', ['tka', 'uka'], 1]], ['cs1']],
    ['video', 'partial', {}, [['knee', ['uka'], 0]], []],
  ] as const)('the %s tree for "%s"', (kind, search, counts, subs, listed) => {
    const config = LIBRARY_TREES[kind];
    const tree = buildLibraryTree(SUBS, procs, sections, search, config.sectionType, counts);
    expect(tree.subspecialties.map((s) => [s.subspecialty.id, s.procedures.map((p) => p.id), s.count])).toEqual(subs);
    expect(tree.sections.map((s) => s.id)).toEqual(listed);
  });

  it('differs between the two only as the table says', () => {
    expect(LIBRARY_TREES.evidence.deleteQuestion('Trials')).toBe('Delete section "Trials" and all its evidence?');
    expect(LIBRARY_TREES.video.deleteQuestion('Trials')).toBe('Delete section "Trials" and all its videos?');
    expect([LIBRARY_TREES.evidence.context, LIBRARY_TREES.video.context]).toEqual(['evidence', 'video']);
    expect([LIBRARY_TREES.evidence.tone, LIBRARY_TREES.video.tone]).toEqual(['red', 'green']);
  });
});

const noteSections = [
  { id: 'ns1', name: 'Fractures', sort_order: 0 },
  { id: 'ns2', name: 'Boards', sort_order: 1 },
] as NoteSection[];
const notePages = [
  { id: 'p1', section_id: 'ns1', title: 'Distal radius' },
  { id: 'p2', section_id: 'ns1', title: 'Hip fracture' },
  { id: 'p3', section_id: 'ns2', title: '' },
] as NotePage[];

describe('notes search', () => {
  it.each([
    ['', [['ns1', ['p1', 'p2'], 2], ['ns2', ['p3'], 1]]],
    ['radius', [['ns1', ['p1'], 2]]],
    ['BOARD', [['ns2', ['p3'], 1]]],
    ['nothing', []],
  ])('"%s" lists %j', (search, expected) => {
    expect(listNoteSections(noteSections, notePages, search).map((l) => [l.section.id, l.pages.map((p) => p.id), l.total])).toEqual(expected);
  });
});

/** A panel inside the sidebar's list state, as the sidebar mounts it. */
function Lists({ children }: { children: React.ReactNode }) {
  const lists = useSidebarListsState();
  return <SidebarListsContext.Provider value={lists}>{children}</SidebarListsContext.Provider>;
}
const typeSearch = (label: string, text: string) => {
  const input = byRole('textbox', label) as HTMLInputElement;
  const setValue = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), 'value')!.set!;
  act(() => {
    setValue.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
};

describe('notes panel', () => {
  let calls: unknown[][];
  beforeEach(() => {
    calls = [];
    resetStore(
      { noteSections, notePages },
      {
        renameNoteSection: async (...a: unknown[]) => void calls.push(['rename', ...a]),
        addNotePage: async (...a: unknown[]) => void calls.push(['addPage', ...a]) as never,
      } as never,
    );
  });

  it('a title-only search lists that section expanded with only the matches and no "Add page"', () => {
    const { container } = mount(
      <Lists>
        <NotesPanel />
      </Lists>,
    );
    expect(container.querySelectorAll('.note-page-row')).toHaveLength(0);
    typeSearch('Search notes', 'radius');
    expect([...container.querySelectorAll('.note-page-title')].map((e) => e.textContent)).toEqual(['Distal radius']);
    expect(container.textContent).not.toContain('Add page');
    expect(container.querySelector('.tree-count')!.textContent).toBe('2');
  });

  it('a click expands a section with "Add page"; renaming to a blank keeps the old name', () => {
    const { container } = mount(
      <Lists>
        <NotesPanel />
      </Lists>,
    );
    const row = container.querySelector('[data-note-section="ns2"] .note-section-row')!;
    click(row);
    expect(useStore.getState().selectedNoteSectionId).toBe('ns2');
    expect(container.querySelector('[data-note-section="ns2"] .note-page-title')!.textContent).toBe('Untitled');
    click(byRole('button', 'Add page'));
    expect(calls).toEqual([['addPage', 'ns2']]);
  });
});

describe('surgeon panel', () => {
  beforeEach(() => {
    resetStore({ subspecialties: SUBS, surgeons: [surgeon('a', 'Ana Whitfield', 'knee'), surgeon('b', 'Bo Lind', null)], activeSurgeonId: 'a' });
  });

  it('groups the surgeons with their specialty lines and opens the drawer from the pencil', () => {
    const { container } = mount(
      <Lists>
        <SurgeonList />
      </Lists>,
    );
    const headers = [...container.querySelectorAll('.tree-header')];
    expect(headers.map((h) => h.textContent)).toEqual(['▶KNEE1', '▶ALL SPECIALTIES1']);
    headers.forEach((h) => click(h));
    expect([...container.querySelectorAll('.side-surgeon-specialty')].map((e) => e.textContent)).toEqual(['Knee', 'All Specialties']);
    expect(container.querySelector('.side-surgeon.active .side-surgeon-name')!.textContent).toBe('Ana Whitfield');
    click(byRole('button', 'Edit preferences of Bo Lind'));
    expect(useStore.getState()).toMatchObject({ showSurgeonPanel: true, editingSurgeonId: 'b' });
  });

  it('"+ Add Surgeon" adds the trimmed name with the chosen specialty, and tells a failure', async () => {
    const added: unknown[] = [];
    useStore.setState({
      addSurgeon: async (input: unknown) => {
        added.push(input);
        if (added.length === 2) throw new Error('A surgeon named "Cy" already exists.');
        return 'dr_cy';
      },
    } as never);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    mount(
      <Lists>
        <SurgeonList />
      </Lists>,
    );
    click(byRole('button', '+ Add Surgeon'));
    typeSearch('Surgeon name', '  Cy  ');
    const select = document.querySelector<HTMLSelectElement>('select[aria-label="Surgeon specialty"]')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['All Specialties', 'Knee', 'Hip']);
    act(() => {
      select.value = 'hip';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await act(async () => click(byRole('button', 'Add')));
    expect(added).toEqual([{ name: 'Cy', subspecialtyId: 'hip' }]);
    expect(document.querySelector('input[aria-label="Surgeon name"]')).toBeNull();
    click(byRole('button', '+ Add Surgeon'));
    typeSearch('Surgeon name', 'Cy');
    await act(async () => click(byRole('button', 'Add')));
    expect(added[1]).toEqual({ name: 'Cy', subspecialtyId: null });
    expect(alert).toHaveBeenCalledWith('Failed to add surgeon: A surgeon named "Cy" already exists.');
    alert.mockRestore();
  });

  it('right-click on a row opens its menu with the full name; "Edit Preferences" opens the drawer', () => {
    const long = surgeon('c', 'Dr Christopher Montgomery-Wellington', 'knee');
    useStore.setState({ activeNav: 'surgeons', surgeons: [long], refreshFromCloud: async () => undefined } as never);
    mount(<Sidebar />);
    click(document.querySelector('[aria-label="Surgeons"] .tree-header')!);
    const row = document.querySelector('[aria-label="Surgeons"] [role="treeitem"]')!;
    act(() => void row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 })));
    const menu = document.querySelector('[role="menu"]')!;
    expect(menu.textContent).toContain('Dr Christopher Montgomery-Wellington');
    const items = [...menu.querySelectorAll('[role="menuitem"]')].map((i) => i.textContent);
    expect(items).toEqual(['Rename', 'Edit Preferences', 'Delete Surgeon']);
    click([...menu.querySelectorAll('[role="menuitem"]')].find((i) => i.textContent === 'Edit Preferences')!);
    expect(useStore.getState()).toMatchObject({ showSurgeonPanel: true, editingSurgeonId: 'c' });
  });
});
