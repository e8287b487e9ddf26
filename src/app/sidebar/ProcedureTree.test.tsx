// @vitest-environment jsdom
// The procedure tree, the favorites list and their dialogs over the real
// store (browser mode: the in-memory vault): what the tree lists, what a drop
// writes, the delete dialog's cloud recount and the add forms.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { initialStoreFields, useStore } from '../../store';
import { allByRole, byRole, byText, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { FavoritesPanel } from './FavoritesPanel';
import { ProcedureTree } from './ProcedureTree';
import { SidebarOverlaysContext, type SidebarOverlays } from './sidebarOverlays';
import type { ContextMenuItem } from '../../ui/ContextMenu';

const peeks: { subId: string; resolve: (rows: { id: string; name: string }[]) => void }[] = [];
vi.mock('../../lib/cloudPeek', () => ({
  peekCloudProcedures: (_scope: unknown, subId: string) =>
    new Promise<{ id: string; name: string }[]>((resolve) => peeks.push({ subId, resolve })),
}));

const get = useStore.getState;
// The store as created, actions included: a test that replaces an action gets it back afterwards.
const CREATED = { ...useStore.getState() };

interface Seeded {
  id: string;
  sub: string;
  name: string;
  group?: string;
}

async function seed(subs: [string, string][], procs: Seeded[]) {
  db.resetInMemoryVault({ empty: true });
  let n = 0;
  for (const [id, name] of subs) await db.createSubspecialty({ id, name, sortOrder: ++n });
  for (const p of procs) {
    await db.createProcedure({ id: p.id, subspecialtyId: p.sub, name: p.name });
    if (p.group) await db.updateProcedureBodyPart(p.id, p.group);
  }
  await get().refreshCatalog();
}

const KNEE: Seeded[] = [
  { id: 'scope', sub: 'knee', name: 'Knee Arthroscopy', group: 'Knee' },
  { id: 'hip_scope', sub: 'knee', name: 'Hip Scope', group: 'Hip' },
  { id: 'tka', sub: 'knee', name: 'Total Knee', group: 'Knee' },
  { id: 'plain_a', sub: 'knee', name: 'Plain A' },
  { id: 'plain_b', sub: 'knee', name: 'Plain B' },
  { id: 'ctr', sub: 'hand', name: 'Carpal Tunnel Release' },
];
const SUBS: [string, string][] = [
  ['knee', 'Knee and Hip'],
  ['hand', 'Hand'],
  ['spine', 'Spine'],
];

let menus: ContextMenuItem[][];
let infos: [string, string][];
const overlays: SidebarOverlays = {
  openContextMenu: (event, items) => {
    event.preventDefault();
    menus.push(items);
  },
  showInfo: (title, message) => infos.push([title, message]),
};

function mountPanel(panel: 'tree' | 'favorites' = 'tree') {
  return mount(
    <SidebarOverlaysContext.Provider value={overlays}>{panel === 'tree' ? <ProcedureTree /> : <FavoritesPanel />}</SidebarOverlaysContext.Provider>,
  );
}

/** What the tree shows, one line per header, group header and entry. */
function treeLines(): string[] {
  return [...document.querySelectorAll<HTMLElement>('.tree-header, .tree-group-header, .tree-proc')].map((el) => {
    if (el.classList.contains('tree-proc')) return `${el.classList.contains('indented') ? '    ' : '  '}${el.textContent}`;
    const count = el.querySelector('.tree-count')?.textContent;
    const label = el.querySelector('.tree-header-name, .tree-group-name')?.textContent;
    return el.classList.contains('tree-header') ? `${label} (${count})` : `  [${label}] (${count})`;
  });
}

function expandAll() {
  act(() => useStore.setState({ openSpecialties: Object.fromEntries(get().subspecialties.map((s) => [s.id, true])) }));
}

class FakeDataTransfer {
  private data = new Map<string, string>();
  effectAllowed = 'all';
  dropEffect = 'none';
  setData = (type: string, value: string) => void this.data.set(type, value);
  getData = (type: string) => this.data.get(type) ?? '';
}

function fire(el: Element, type: string, dataTransfer: FakeDataTransfer) {
  const e = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(e, 'dataTransfer', { value: dataTransfer });
  act(() => void el.dispatchEvent(e));
}

/** A whole drag: start on `from`, over and drop on `to`, end on `from`. */
function dragOnto(from: Element, to: Element) {
  const dt = new FakeDataTransfer();
  fire(from, 'dragstart', dt);
  fire(to, 'dragover', dt);
  fire(to, 'drop', dt);
  fire(from, 'dragend', dt);
}

const search = () => byRole('textbox', 'Search procedures') as HTMLInputElement;
const entry = (name: string) => allByRole('treeitem').find((el) => el.textContent === name)!;
const header = (name: string) => [...document.querySelectorAll('.tree-header')].find((el) => el.textContent?.includes(name.toUpperCase()))!;

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

beforeEach(() => {
  menus = [];
  infos = [];
  peeks.length = 0;
  // No procedure open: the open one's specialty would expand by itself.
  useStore.setState({ ...CREATED, ...initialStoreFields(), selectedProcId: null });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('building the tree', () => {
  it('groups in first-occurrence order, ungrouped last; an empty specialty shows 0; searching keeps only matches', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    expandAll();
    expect(treeLines()).toEqual([
      'KNEE AND HIP (5)',
      '  [Knee] (2)',
      '    Knee Arthroscopy',
      '    Total Knee',
      '  [Hip] (1)',
      '    Hip Scope',
      '  Plain A',
      '  Plain B',
      'HAND (1)',
      '  Carpal Tunnel Release',
      'SPINE (0)',
    ]);
    typeInto(search(), 'KN');
    expect(get().sidebarSearch).toBe('KN');
    expect(treeLines()).toEqual(['KNEE AND HIP (2)', '  [Knee] (2)', '    Knee Arthroscopy', '    Total Knee']);
  });

  it('searching expands the headers it matches; a header click toggles; a group header collapses its group only', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    typeInto(search(), 'kn');
    expect(treeLines()).toEqual(['KNEE AND HIP (2)', '  [Knee] (2)', '    Knee Arthroscopy', '    Total Knee']);
    typeInto(search(), 'carpal');
    expect(treeLines()).toEqual(['HAND (1)', '  Carpal Tunnel Release']);
    // A header closed during a search stays closed while the text stands.
    click(header('Hand'));
    expect(treeLines()).toEqual(['HAND (1)']);
    typeInto(search(), '');
    expect(header('Spine').getAttribute('aria-expanded')).toBe('false');
    click(header('Knee and Hip'));
    expect(header('Knee and Hip').getAttribute('aria-expanded')).toBe('false');
    click(header('Knee and Hip'));
    expect(header('Knee and Hip').getAttribute('aria-expanded')).toBe('true');
    click(byText('Hip'));
    expect(treeLines().slice(0, 6)).toEqual(['KNEE AND HIP (5)', '  [Knee] (2)', '    Knee Arthroscopy', '    Total Knee', '  [Hip] (1)', '  Plain A']);
  });

  it('a click opens the procedure and shows the procedures view; the highlight only on that view', async () => {
    await seed(SUBS, KNEE);
    useStore.setState({ activeNav: 'surgeons' });
    mountPanel();
    expandAll();
    click(entry('Total Knee'));
    await vi.waitFor(() => expect([get().selectedProcId, get().activeNav]).toEqual(['tka', 'procedures']));
    await settle();
    expect(entry('Total Knee').getAttribute('aria-selected')).toBe('true');
    act(() => get().setActiveNav('favorites'));
    expect(entry('Total Knee').getAttribute('aria-selected')).toBe('false');
  });
});

describe('the open procedure', () => {
  const afterPaint = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  it('shows in the tree: opening it expands its specialty and its group; a collapse afterwards stays', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    expect(treeLines()).toEqual(['KNEE AND HIP (5)', 'HAND (1)', 'SPINE (0)']);
    act(() => useStore.setState({ selectedProcId: 'ctr' }));
    // The tree follows once the opened page has been drawn.
    expect(treeLines()).toEqual(['KNEE AND HIP (5)', 'HAND (1)', 'SPINE (0)']);
    await afterPaint();
    expect(treeLines()).toEqual(['KNEE AND HIP (5)', 'HAND (1)', '  Carpal Tunnel Release', 'SPINE (0)']);
    expect(entry('Carpal Tunnel Release').getAttribute('aria-selected')).toBe('true');
    // Its group collapsed by the user opens too.
    click(header('Knee and Hip'));
    click(byText('Knee'));
    expect(treeLines()).not.toContain('    Total Knee');
    act(() => useStore.setState({ selectedProcId: 'tka' }));
    await afterPaint();
    expect(treeLines()).toContain('    Total Knee');
    click(header('Hand'));
    expect(treeLines()).not.toContain('  Carpal Tunnel Release');
    click(header('Knee and Hip'));
    expect(treeLines()).toEqual(['KNEE AND HIP (5)', 'HAND (1)', 'SPINE (0)']);
  });
});

describe('drag and drop', () => {
  // The browser-mode vault keeps no sort orders, so the drops are checked by what they ask of the store.
  type Call = [string, ...unknown[]];
  let calls: Call[];
  function loadWithOrders() {
    const sort = new Map(KNEE.map((p, i) => [p.id, (i + 1) * 10]));
    useStore.setState({
      subspecialties: SUBS.map(([id, name], i) => ({ id, name, sort_order: i + 1 })),
      procedures: KNEE.map((p) => ({ id: p.id, subspecialty_id: p.sub, name: p.name, body_part: p.group ?? '', sort_order: sort.get(p.id) })),
      moveProcedure: async (...args: unknown[]) => void calls.push(['moveProcedure', ...args]),
      reorderProcedures: async (...args: unknown[]) => void calls.push(['reorderProcedures', ...args]),
      reorderSubspecialties: async (...args: unknown[]) => void calls.push(['reorderSubspecialties', ...args]),
    });
  }
  beforeEach(() => {
    calls = [];
  });
  const numbered = (ids: string[]) => ids.map((id, i) => ({ id, sortOrder: (i + 1) * 10 }));

  it.each([
    [
      'within a specialty, moved down: after the target, the hidden ones renumbered too',
      'Plain',
      'Plain A',
      'Plain B',
      [['reorderProcedures', numbered(['scope', 'hip_scope', 'tka', 'plain_b', 'plain_a'])]],
    ],
    [
      'within a specialty, moved up: before the target',
      '',
      'Plain B',
      'Knee Arthroscopy',
      [['reorderProcedures', numbered(['plain_b', 'scope', 'hip_scope', 'tka', 'plain_a'])]],
    ],
    ['onto another specialty’s procedure: moved there (last)', '', 'Total Knee', 'Carpal Tunnel Release', [['moveProcedure', 'tka', 'hand']]],
    ['onto itself: nothing', '', 'Total Knee', 'Total Knee', []],
  ] as const)('%s', async (_n, typed, from, to, expected) => {
    loadWithOrders();
    mountPanel();
    expandAll();
    if (typed) typeInto(search(), typed);
    dragOnto(entry(from), entry(to));
    await settle();
    expect(calls).toEqual(expected);
    expect(document.querySelectorAll('.dragging, .drop-line, .drop-target')).toHaveLength(0);
  });

  it('ties in sort order keep the loaded order when renumbered', async () => {
    loadWithOrders();
    useStore.setState({ procedures: get().procedures.map((p) => ({ ...p, sort_order: p.id === 'ctr' ? 5 : undefined })) });
    mountPanel();
    expandAll();
    dragOnto(entry('Plain B'), entry('Hip Scope'));
    await settle();
    expect(calls).toEqual([['reorderProcedures', numbered(['scope', 'plain_b', 'hip_scope', 'tka', 'plain_a'])]]);
  });

  it('a procedure dropped on its own specialty’s header goes last; a specialty dropped on another takes its place', async () => {
    loadWithOrders();
    mountPanel();
    expandAll();
    dragOnto(entry('Knee Arthroscopy'), header('Knee and Hip'));
    dragOnto(header('Spine'), header('Knee and Hip'));
    dragOnto(header('Hand'), header('Hand'));
    await settle();
    expect(calls).toEqual([
      ['moveProcedure', 'scope', 'knee'],
      ['reorderSubspecialties', numbered(['spine', 'knee', 'hand'])],
    ]);
  });

  it('a drop line marks the entry under the pointer, a tint the header, one at a time', () => {
    loadWithOrders();
    mountPanel();
    expandAll();
    const dt = new FakeDataTransfer();
    fire(entry('Plain A'), 'dragstart', dt);
    expect(entry('Plain A').classList.contains('dragging')).toBe(true);
    fire(entry('Total Knee'), 'dragover', dt);
    expect(entry('Total Knee').classList.contains('drop-line')).toBe(true);
    fire(header('Hand'), 'dragover', dt);
    expect([entry('Total Knee').classList.contains('drop-line'), header('Hand').classList.contains('drop-target')]).toEqual([false, true]);
    fire(entry('Plain A'), 'dragend', dt);
    expect(document.querySelectorAll('.dragging, .drop-line, .drop-target')).toHaveLength(0);
    expect(dt.getData('text/procId')).toBe('plain_a');
  });

  it('a favorite dropped on a favorite of another specialty moves the procedure there; the favorites keep their order', async () => {
    await seed(SUBS, KNEE);
    act(() => {
      get().toggleFavorite('tka');
      get().toggleFavorite('ctr');
    });
    mountPanel('favorites');
    const rows = () => allByRole('listitem');
    dragOnto(rows()[0], rows()[1]);
    await vi.waitFor(async () => expect((await db.getProcedures()).find((p) => p.id === 'tka')?.subspecialty_id).toBe('hand'));
    expect(rows().map((r) => r.querySelector('.favorite-name')?.textContent)).toEqual(['Total Knee', 'Carpal Tunnel Release']);
  });
});

describe('the delete dialog of a specialty', () => {
  const dialogText = () => byRole('dialog').querySelector('.catalogue-dialog-text')?.textContent;
  const openDeleteOf = (name: string) => {
    act(() => void header(name).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    const item = menus.at(-1)!.find((i) => 'label' in i && i.label === 'Delete Specialty') as { action: () => void };
    act(() => item.action());
  };

  it('says 2 at once, then 3 when the cloud names one more', async () => {
    await seed(SUBS, KNEE.slice(3));
    mountPanel();
    openDeleteOf('Knee and Hip');
    expect(byRole('dialog').querySelector('h2')?.textContent).toBe('Delete Specialty');
    expect(dialogText()).toBe('Delete "Knee and Hip" and its 2 procedures? This cannot be undone.');
    await act(async () => peeks[0].resolve([{ id: 'plain_a', name: 'Plain A' }, { id: 'cloud_only', name: 'Cloud Only' }]));
    expect(dialogText()).toBe('Delete "Knee and Hip" and its 3 procedures? This cannot be undone.');
  });

  it('a late answer for a closed dialog, or for another specialty, changes nothing', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    openDeleteOf('Knee and Hip');
    click(byRole('button', 'Cancel'));
    openDeleteOf('Hand');
    await act(async () => peeks[0].resolve([{ id: 'x1', name: 'x' }, { id: 'x2', name: 'x' }]));
    expect(dialogText()).toBe('Delete "Hand" and its 1 procedure? This cannot be undone.');
    await act(async () => peeks[1].resolve([]));
    expect(dialogText()).toBe('Delete "Hand" and its 1 procedure? This cannot be undone.');
  });

  it('Delete closes the dialog and deletes; a failure is shown as an alert', async () => {
    await seed(SUBS, KNEE);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    mountPanel();
    openDeleteOf('Spine');
    expect(dialogText()).toBe('Delete "Spine"? This cannot be undone.');
    click(byRole('button', 'Delete'));
    expect(allByRole('dialog')).toHaveLength(0);
    await vi.waitFor(() => expect(get().subspecialties.map((s) => s.id)).toEqual(['knee', 'hand']));
    vi.spyOn(get(), 'deleteSubspecialty').mockRejectedValue(new Error('disk full'));
    openDeleteOf('Hand');
    click(byRole('button', 'Delete'));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Failed to delete "Hand": disk full'));
  });
});

describe('menus and the other dialogs', () => {
  const menuOf = (el: Element) => {
    act(() => void el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    return menus.at(-1)!;
  };
  const labels = (items: ContextMenuItem[]) => items.map((i) => ('label' in i ? i.label : '—'));
  const choose = (items: ContextMenuItem[], label: string) =>
    act(() => (items.find((i) => 'label' in i && i.label === label) as { action: () => void }).action());

  it('the procedure menu follows the grouping; rename and group dialogs apply trimmed text, Escape closes', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    expandAll();
    expect(labels(menuOf(entry('Plain A')))).toEqual(['Plain A', 'Rename', 'Add to Group', 'Move to Specialty…', '—', 'Delete Procedure']);
    expect(labels(menuOf(entry('Total Knee')))).toEqual([
      'Total Knee',
      'Rename',
      'Change Group',
      'Remove from Group',
      'Move to Specialty…',
      '—',
      'Delete Procedure',
    ]);
    choose(menus.at(-1)!, 'Rename');
    expect(byRole('dialog').querySelector('h2')?.textContent).toBe('Rename Procedure');
    const field = byRole('dialog').querySelector('input')!;
    expect(document.activeElement).toBe(field);
    typeInto(field, '  TKA  ');
    pressKey('Enter', field);
    await vi.waitFor(() => expect(get().procedures.find((p) => p.id === 'tka')?.name).toBe('TKA'));
    choose(menuOf(entry('Plain A')), 'Add to Group');
    const groupField = byRole('dialog').querySelector('input')!;
    expect(groupField.placeholder).toBe('e.g. Knee, Hip, Upper Extremity...');
    typeInto(groupField, ' Hip ');
    click(byRole('button', 'Apply'));
    await vi.waitFor(() => expect(get().procedures.find((p) => p.id === 'plain_a')?.body_part).toBe('Hip'));
    choose(menuOf(entry('Plain B')), 'Rename');
    pressKey('Escape', byRole('dialog').querySelector('input')!);
    expect(allByRole('dialog')).toHaveLength(0);
  });

  it('the move dialog disables the current specialty; a choice moves the procedure', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    expandAll();
    choose(menuOf(entry('Plain A')), 'Move to Specialty…');
    const buttons = [...byRole('dialog').querySelectorAll<HTMLButtonElement>('.catalogue-move-choice')];
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ['Knee and Hip (current)', true],
      ['Hand', false],
      ['Spine', false],
    ]);
    click(buttons[2]);
    await vi.waitFor(() => expect(get().procedures.find((p) => p.id === 'plain_a')?.subspecialty_id).toBe('spine'));
  });

  it('group headers rename and ungroup through prompts; "Group a Procedure" finds the first listed match', async () => {
    await seed(SUBS, KNEE);
    mountPanel();
    expandAll();
    const prompt = vi.spyOn(window, 'prompt');
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    prompt.mockReturnValueOnce('   ');
    choose(menuOf(byText('Knee')), 'Rename Group');
    expect(prompt).toHaveBeenLastCalledWith('Rename group:', 'Knee');
    await settle();
    expect(get().procedures.filter((p) => p.body_part === 'Knee')).toHaveLength(2);
    prompt.mockReturnValueOnce(' Knees ');
    choose(menuOf(byText('Knee')), 'Rename Group');
    await vi.waitFor(() => expect(get().procedures.filter((p) => p.body_part === 'Knees').map((p) => p.id)).toEqual(['scope', 'tka']));
    choose(menuOf(byText('Hip')), 'Remove Group (ungroup all)');
    await vi.waitFor(() => expect(get().procedures.find((p) => p.id === 'hip_scope')?.body_part).toBe(''));

    prompt.mockReturnValueOnce('zzz');
    choose(menuOf(header('Knee and Hip')), 'Group a Procedure');
    expect(prompt).toHaveBeenLastCalledWith('Enter procedure name to find (partial match):');
    expect(alert).toHaveBeenCalledWith('Procedure not found in this subspecialty.');
    prompt.mockReturnValueOnce('PLAIN');
    choose(menuOf(header('Knee and Hip')), 'Group a Procedure');
    expect(byRole('dialog').querySelector('h2')?.textContent).toBe('Set Subcategory Group');
    typeInto(byRole('dialog').querySelector('input')!, '');
    click(byRole('button', 'Apply'));
    // "Plain A" (the first listed match) had no group and still has none.
    await settle();
    expect(get().procedures.find((p) => p.id === 'plain_a')?.body_part ?? '').toBe('');
  });
});

describe('the add forms', () => {
  it('a procedure form ticks the exactly named codes among the matches, sends the specialty the selector shows, and opens the new procedure', async () => {
    await seed([['knee', 'Knee'], ['hand', 'Hand']], []);
    mountPanel();
    click(byRole('button', '+ New Procedure'));
    const name = byRole('textbox', 'Procedure name');
    expect(document.activeElement).toBe(name);
    // "arthroplasty" does not exist here: the selector shows the first specialty, and Add sends it.
    expect(document.querySelector<HTMLSelectElement>('select[aria-label="Specialty"]')?.value).toBe('knee');
    typeInto(name as HTMLInputElement, 'Total Knee Arthroplasty');
    const boxes = [...document.querySelectorAll<HTMLInputElement>('.catalogue-cpt-box input[type="checkbox"]')];
    expect(document.querySelector('.catalogue-cpt-box .cpt-match-title')?.textContent).toBe('Matched CPT Codes');
    const codes = [...document.querySelectorAll('.catalogue-cpt-box .cpt-match-choice strong')].map((s) => s.textContent);
    // The primary operation's code is ticked; the revision and removal codes stay offered, unticked.
    expect(codes).toEqual(['27447', '27486', '27487', '27488']);
    expect(boxes.map((b) => b.checked)).toEqual([true, false, false, false]);
    click(boxes[1]);
    pressKey('Enter', name);
    await vi.waitFor(() => expect(get().selectedProcId).toBe('total_knee_arthroplasty'), { timeout: 10_000 });
    const saved = (await db.getProcedures()).find((p) => p.id === 'total_knee_arthroplasty')!;
    expect(saved.subspecialty_id).toBe('knee');
    expect(JSON.parse(saved.cpt_codes ?? '[]')).toEqual(codes.slice(0, 2));
    // The form closes once the add has settled, a render after the selection.
    await vi.waitFor(() => expect(allByRole('textbox', 'Procedure name')).toHaveLength(0));
  });

  it('without any specialty the notice shows and nothing is added; a failure is an alert and the form stays', async () => {
    await seed([], []);
    mountPanel();
    click(byRole('button', '+ New Procedure'));
    typeInto(byRole('textbox', 'Procedure name') as HTMLInputElement, 'Something');
    click(byRole('button', 'Add'));
    expect(infos).toEqual([
      [
        'Add a specialty first',
        'Every procedure needs to belong to a specialty. Create one with “+ New Specialty” above, then add your procedure.',
      ],
    ]);
    expect(await db.getProcedures()).toEqual([]);

    await seed([['knee', 'Knee']], [{ id: 'tka', sub: 'knee', name: 'TKA' }]);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    typeInto(byRole('textbox', 'Procedure name') as HTMLInputElement, 'tka');
    click(byRole('button', 'Add'));
    await vi.waitFor(() => expect(alert).toHaveBeenCalledWith('Failed to add procedure: A procedure named "TKA" already exists.'));
    expect(allByRole('textbox', 'Procedure name')).toHaveLength(1);
  });

  it('a specialty of an existing name is refused under the field and the form stays; a new one is added', async () => {
    await seed([['knee', 'Knee']], []);
    mountPanel();
    click(byRole('button', '+ New Specialty'));
    expect(allByRole('button', '+ New Procedure')).toHaveLength(0);
    const field = byRole('textbox', 'Specialty name') as HTMLInputElement;
    typeInto(field, ' KNEE ');
    pressKey('Enter', field);
    await vi.waitFor(() => expect(byRole('alert').textContent).toBe('"KNEE" already exists.'));
    expect(get().subspecialties).toHaveLength(1);
    typeInto(field, 'Foot');
    expect(allByRole('alert')).toHaveLength(0);
    click(byRole('button', 'Add'));
    await vi.waitFor(() => expect(get().subspecialties.map((s) => s.name)).toEqual(['Knee', 'Foot']));
    expect(allByRole('textbox', 'Specialty name')).toHaveLength(0);
    expect(allByRole('button', '+ New Procedure')).toHaveLength(1);
  });
});
