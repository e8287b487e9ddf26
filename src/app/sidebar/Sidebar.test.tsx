// @vitest-environment jsdom
// The sidebar frame: its ten entries, what activating each does (click,
// Enter, Space), the current-page mark, the favorites badge, hiding the
// menu, the import action, and the menu header rule.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore, type AppState, type NavView } from '../../store';
import { allByRole, byRole, click, mount, pressKey, unmountAll } from '../../ui/testing/dom';
import { procedure, resetStore } from '../../ui/testing/store';
import { MainScreen } from '../shell/MainScreen';
import { Sidebar } from './Sidebar';
import { favoritesBadgeCount } from './navItems';
import { menuHeaderLabel } from './sidebarOverlays';

const signedIn: Partial<AppState> = {
  isAuthenticated: true,
  authUser: { id: 'u1', email: 'aroe@example.test', name: 'Ana Beth Roe', role: 'Attending' },
};

let calls: string[];
beforeEach(() => {
  calls = [];
  resetStore(signedIn, {
    setSelectedProc: async (id) => {
      calls.push(`setSelectedProc(${id})`);
      // as the catalogue action does: the procedures view, that procedure (or none) open
      useStore.setState({ selectedProcId: id, activeNav: 'procedures' });
      return Promise.resolve();
    },
    refreshFromCloud: async () => undefined,
  });
  const s = useStore.getState();
  useStore.setState({
    setActiveNav: (v: NavView) => {
      calls.push(`setActiveNav(${v})`);
      s.setActiveNav(v);
    },
    setViewedSurgeon: (id: string | null) => {
      calls.push(`setViewedSurgeon(${id})`);
      s.setViewedSurgeon(id);
    },
  });
});
afterEach(unmountAll);

const entry = (label: string) => byRole(label === 'Import Op Report…' ? 'button' : 'link', label);

describe('Sidebar', () => {
  it('lists the nine views as links and the import action as a button, in order', () => {
    mount(<Sidebar />);
    expect(allByRole('link').map((e) => e.textContent)).toEqual([
      'Procedures',
      'Surgeons',
      'Evidence',
      'Videos',
      'Favorites',
      'Notes',
      'Templates',
      'Links',
      'Settings',
    ]);
    expect(entry('Import Op Report…').tabIndex).toBe(0);
    expect(byRole('link', 'Procedures').getAttribute('aria-current')).toBe('page');
    expect(allByRole('link').filter((e) => e.hasAttribute('aria-current'))).toHaveLength(1);
  });

  const activations: [string, (el: HTMLElement) => void][] = [
    ['a click', (el) => click(el)],
    ['Enter', (el) => pressKey('Enter', el)],
    ['Space', (el) => pressKey(' ', el)],
  ];
  describe.each(activations)('activated by %s', (_how, activate) => {
    it.each([
      ['Procedures', 'tka', ['setSelectedProc(null)'], 'procedures'],
      ['Favorites', 'tka', ['setSelectedProc(null)', 'setActiveNav(favorites)'], 'favorites'],
      ['Surgeons', 'tka', ['setViewedSurgeon(null)', 'setActiveNav(surgeons)'], 'surgeons'],
      ['Evidence', 'tka', ['setActiveNav(evidence)'], 'evidence'],
      ['Templates', 'tka', ['setActiveNav(files)'], 'files'],
      ['Settings', 'tka', ['setActiveNav(settings)'], 'settings'],
    ])('%s', async (label, selected, expected, view) => {
      useStore.setState({ selectedProcId: selected, activeNav: 'links', mobileNavOpen: true });
      mount(<Sidebar />);
      activate(entry(label));
      await act(async () => undefined);
      expect(calls).toEqual(expected);
      expect(useStore.getState().activeNav).toBe(view);
      expect(entry(label).getAttribute('aria-current')).toBe('page');
      if (label !== 'Procedures') expect(useStore.getState().mobileNavOpen).toBe(false);
    });
  });

  it('"Favorites" from an open procedure draws the favorites page without the procedures view in between', async () => {
    useStore.setState({ procedures: [procedure('tka')], selectedProcId: 'tka', activeNav: 'procedures' });
    const { container } = mount(
      <>
        <Sidebar />
        <MainScreen />
      </>,
    );
    const drawn: string[] = [];
    const note = (records: MutationRecord[]) => {
      for (const r of records)
        for (const n of r.addedNodes) if (n instanceof HTMLElement) drawn.push(...[n, ...n.querySelectorAll('[data-view]')].map((e) => e.getAttribute('data-view') ?? '').filter(Boolean));
    };
    const seen = new MutationObserver(note);
    seen.observe(container, { childList: true, subtree: true });
    click(entry('Favorites'));
    await act(async () => undefined);
    note(seen.takeRecords());
    seen.disconnect();
    expect(useStore.getState().activeNav).toBe('favorites');
    expect(drawn).toEqual(['Favorites']);
  });

  it('suppresses the default action of Enter and Space on an entry, and ignores other keys', () => {
    mount(<Sidebar />);
    const el = entry('Links');
    for (const key of ['Enter', ' ']) {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      act(() => void el.dispatchEvent(e));
      expect(e.defaultPrevented).toBe(true);
    }
    const tab = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    act(() => void el.dispatchEvent(tab));
    expect(tab.defaultPrevented).toBe(false);
    expect(calls).toEqual(['setActiveNav(links)', 'setActiveNav(links)']);
  });

  it('"Import Op Report…" opens its dialog and keeps the highlighted entry', () => {
    useStore.setState({ activeNav: 'surgeons' });
    mount(<Sidebar />);
    click(entry('Import Op Report…'));
    expect(byRole('dialog').getAttribute('aria-modal')).toBe('true');
    expect(useStore.getState().activeNav).toBe('surgeons');
    expect(entry('Surgeons').getAttribute('aria-current')).toBe('page');
    expect(entry('Import Op Report…').hasAttribute('aria-current')).toBe(false);
    // Nothing typed yet: Cancel closes without asking.
    click(byRole('button', 'Cancel'));
    expect(allByRole('dialog')).toHaveLength(0);
  });

  it('"Hide menu" hides the entries but keeps the panel; "Show menu" brings them back', () => {
    const { container } = mount(<Sidebar />);
    const toggle = byRole('button', 'Hide menu▼');
    expect(toggle.title).toBe('Hide navigation');
    expect(toggle.querySelector('.sidebar-menu-arrow')?.classList.contains('turned')).toBe(true);
    click(toggle);
    expect(allByRole('link')).toHaveLength(0);
    expect(container.querySelector('.sidebar-panel')).not.toBeNull();
    const show = byRole('button', 'Show menu▼');
    expect(show.title).toBe('Show navigation');
    expect(show.querySelector('.sidebar-menu-arrow')?.classList.contains('turned')).toBe(false);
    click(show);
    expect(allByRole('link')).toHaveLength(9);
  });

  it('"Search Everywhere" opens and closes the command palette', () => {
    useStore.setState({ mobileNavOpen: true });
    mount(<Sidebar />);
    const search = byRole('button', 'Search Everywhere');
    expect(search.title).toBe('Search everywhere (Ctrl+K)');
    click(search);
    expect(useStore.getState()).toMatchObject({ globalSearchOpen: true, mobileNavOpen: false });
    click(search);
    expect(useStore.getState().globalSearchOpen).toBe(false);
  });

  it('shows the favorites badge only for favorites of loaded procedures', () => {
    useStore.setState({ procedures: [procedure('tka'), procedure('tha')], favorites: [{ procId: 'gone', surgeonId: null }] });
    const { container } = mount(<Sidebar />);
    expect(container.querySelector('.nav-badge')).toBeNull();
    act(() => useStore.setState({ favorites: [{ procId: 'gone', surgeonId: null }, { procId: 'tka', surgeonId: null }, { procId: 'tka', surgeonId: 'dr_a' }] }));
    expect(container.querySelector('.nav-badge')?.textContent).toBe('2');
    expect(container.querySelector('.nav-badge')?.closest('[role="link"]')?.querySelector('.nav-label')?.textContent).toBe('Favorites');
  });
});

describe('favoritesBadgeCount', () => {
  const loaded = [procedure('tka'), procedure('tha')];
  it.each([
    ['none', [], 0],
    ['one of a deleted procedure', [{ procId: 'gone', surgeonId: null }], 0],
    ['the same procedure with and without a surgeon', [{ procId: 'tka', surgeonId: null }, { procId: 'tka', surgeonId: 'dr_a' }], 2],
    ['a mix', [{ procId: 'tha', surgeonId: null }, { procId: 'gone', surgeonId: 'dr_a' }], 1],
  ])('%s → %s', (_name, favorites, n) => {
    expect(favoritesBadgeCount(favorites, loaded)).toBe(n);
  });
});

describe('menuHeaderLabel', () => {
  it.each([
    ['Total Knee', 'Total Knee'],
    ['Exactly twenty-two ch.', 'Exactly twenty-two ch.'],
    ['Total Knee Arthroplasty (revision)', 'Total Knee Arthroplast…'],
  ])('%s → %s', (name, label) => {
    expect(menuHeaderLabel(name)).toBe(label);
  });
});

it('a right-click target opens the shared menu at the pointer, the browser menu suppressed', async () => {
  const { useSidebarOverlays } = await import('./sidebarOverlays');
  const { SIDEBAR_PANELS } = await import('./panels');
  function Target() {
    const { openContextMenu } = useSidebarOverlays();
    return <div data-testid="target" onContextMenu={(e) => openContextMenu(e, [{ type: 'header', label: 'TKA' }, { label: 'Rename', action: vi.fn() }])} />;
  }
  const before = SIDEBAR_PANELS.procedures;
  SIDEBAR_PANELS.procedures = Target;
  Object.assign(window, { innerWidth: 1024, innerHeight: 700 });
  try {
    mount(<Sidebar />);
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 300 });
    act(() => void document.querySelector('[data-testid="target"]')!.dispatchEvent(e));
    expect(e.defaultPrevented).toBe(true);
    const menu = byRole('menu');
    expect([menu.style.left, menu.style.top]).toEqual(['40px', '300px']);
    expect(menu.textContent).toBe('TKARename');
    pressKey('Escape');
    expect(allByRole('menu')).toHaveLength(0);
  } finally {
    SIDEBAR_PANELS.procedures = before;
  }
});
