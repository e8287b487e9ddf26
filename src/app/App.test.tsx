// @vitest-environment jsdom
// The root screen: which gate or screen shows for the store's fields, the
// theme it applies, the main screen per view, and the banners and toast of
// the shell.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { AppState } from '../store';
import { App } from './App';
import { chooseScreen, type GateFields } from './gates';
import { cloudSignedOutText } from './shell/banners';
import { UploadNoticeToast, UPLOAD_NOTICE_MS } from './shell/UploadNoticeToast';
import { byRole, click, mount, typeInto, unmountAll } from '../ui/testing/dom';
import { procedure, resetStore } from '../ui/testing/store';
import { useStore } from '../store';

const signedIn: Partial<AppState> = {
  isAuthenticated: true,
  authUser: { id: 'u1', email: 'aroe@example.test', name: 'Ana Beth Roe', role: 'Attending' },
};

let initApp: ReturnType<typeof vi.fn<() => Promise<void>>>;
const withStore = (fields: Partial<AppState>, actions: Partial<AppState> = {}) =>
  resetStore(fields, { initApp, saveAll: () => Promise.resolve(), setSelectedProc: () => Promise.resolve(), ...actions });
beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  initApp = vi.fn(() => Promise.resolve());
  withStore({});
});
afterEach(unmountAll);

describe('chooseScreen', () => {
  const base: GateFields = { isAuthenticated: true, needsProfile: false, loading: false, dbError: null };
  it.each([
    ['signed out, whatever else', { isAuthenticated: false, needsProfile: true, loading: true, dbError: 'x' }, 'signIn'],
    ['profile missing while loading', { needsProfile: true, loading: true }, 'profile'],
    ['profile missing with a vault error', { needsProfile: true, dbError: 'x' }, 'profile'],
    ['loading with a vault error', { loading: true, dbError: 'x' }, 'loading'],
    ['a vault error', { dbError: 'unable to open database file' }, 'dbError'],
    ['signed in and loaded', {}, 'shell'],
  ])('%s → %s', (_name, fields, screen) => {
    expect(chooseScreen({ ...base, ...fields })).toBe(screen);
  });
});

describe('App', () => {
  it('starts the store once and applies the stored theme, "light" by default', () => {
    mount(<App />);
    expect(initApp).toHaveBeenCalledTimes(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
    unmountAll();
    localStorage.setItem('brisdel_theme', 'dark');
    mount(<App />);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('follows the gates as the store changes', () => {
    const { container } = mount(<App />);
    expect(container.querySelector('.login-page')).not.toBeNull();
    act(() => useStore.setState({ ...signedIn, needsProfile: true, loading: true }));
    expect(container.querySelector('.profile-page')).not.toBeNull();
    act(() => useStore.setState({ needsProfile: false }));
    expect(container.querySelector('.loading-skeleton')).not.toBeNull();
    expect(container.querySelector('.sidebar-strip')).not.toBeNull();
    act(() => useStore.setState({ loading: false, dbError: 'unable to open database file' }));
    expect(byRole('alert').querySelector('pre')?.textContent).toBe('unable to open database file');
    act(() => useStore.setState({ dbError: null }));
    expect(container.querySelector('.app-shell .sidebar')).not.toBeNull();
  });

  it.each([
    ['settings', null, 'Settings'],
    ['files', null, 'Templates'],
    ['links', null, 'Links'],
    ['surgeons', null, 'Surgeons'],
    ['videos', null, 'Videos'],
    ['evidence', null, 'Evidence'],
    ['favorites', null, 'Favorites'],
    ['favorites', 'tka', 'Procedure'],
    ['procedures', 'tka', 'Procedure'],
    ['procedures', null, 'Procedures'],
  ] as const)('on %s with %s selected shows the %s screen', (activeNav, selectedProcId, view) => {
    withStore({ ...signedIn, activeNav, selectedProcId, procedures: [procedure('tka', 'Total Knee Arthroplasty')] });
    const { container } = mount(<App />);
    const screen = container.querySelector('.main-pane [data-view]:not(main)');
    expect(screen?.getAttribute('data-view')).toBe(view);
    if (view === 'Procedure') expect(container.querySelector('.main-pane')?.textContent).toContain('Total Knee Arthroplasty');
  });

  it('loads the notes view on first use, showing "Loading Notes…" meanwhile', async () => {
    withStore({ ...signedIn, activeNav: 'notes' });
    const { container } = mount(<App />);
    expect(container.querySelector('.content-pane.flush')?.textContent).toBe('Loading Notes…');
    await act(async () => {
      await import('../notes/NotesView');
    });
    await vi.waitFor(() => expect(container.querySelector('[data-view="Notes"]')).not.toBeNull());
  });

  it('closes the drawer from the scrim', () => {
    withStore({ ...signedIn, mobileNavOpen: true });
    const { container } = mount(<App />);
    expect(container.querySelector('.app-shell')?.classList.contains('mobile-nav-open')).toBe(true);
    click(container.querySelector('.mobile-nav-scrim')!);
    expect(useStore.getState().mobileNavOpen).toBe(false);
    expect(container.querySelector('.mobile-nav-scrim')).toBeNull();
    expect(container.querySelector('.app-shell')?.classList.contains('mobile-nav-open')).toBe(false);
  });
});

describe('the banners', () => {
  it.each([
    [0, 'Cloud sync is signed out — your changes are saved on this device but not syncing. Log out and back in to reconnect.'],
    [1, 'Cloud sync is signed out — your changes are saved on this device (1 waiting) but not syncing. Log out and back in to reconnect.'],
    [12, 'Cloud sync is signed out — your changes are saved on this device (12 waiting) but not syncing. Log out and back in to reconnect.'],
  ])('cloud signed out with %i waiting', (n, text) => {
    expect(cloudSignedOutText(n)).toBe(text);
  });

  it('"Log out now" logs out; the strip shows only while the cloud session is dead', () => {
    const logout = vi.fn(() => Promise.resolve());
    withStore({ ...signedIn, cloudSessionDead: true, syncPendingCount: 3 }, { logout });
    const { container } = mount(<App />);
    expect(container.querySelector('.banner-warning span')?.textContent).toBe(cloudSignedOutText(3));
    click(byRole('button', 'Log out now'));
    expect(logout).toHaveBeenCalledTimes(1);
    act(() => useStore.setState({ cloudSessionDead: false }));
    expect(container.querySelector('.banner-warning')).toBeNull();
  });

  it.each([
    ['or', 'procedures', 'tka', true],
    ['study', 'procedures', 'tka', false],
    ['or', 'favorites', 'tka', false],
    ['or', 'procedures', null, false],
  ] as const)('OR Quick Mode strip: mode %s on %s with %s selected → %s', (mode, activeNav, selectedProcId, shown) => {
    withStore({ ...signedIn, mode, activeNav, selectedProcId });
    const { container } = mount(<App />);
    const strip = container.querySelector('.banner-or');
    expect(strip?.textContent ?? null).toBe(shown ? 'OR Quick Mode — Live Intraoperative Checklist Active' : null);
  });
});

describe('UploadNoticeToast', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows each newer notice for 6,000 ms, never an older or repeated one', () => {
    const { container } = mount(<UploadNoticeToast />);
    const shown = () => container.querySelector('.upload-toast')?.textContent ?? null;
    act(() => useStore.setState({ uploadNotice: { message: 'Upload failed: too large', at: 100 } }));
    expect(shown()).toBe('Upload failed: too large');
    act(() => vi.advanceTimersByTime(UPLOAD_NOTICE_MS - 1));
    expect(shown()).toBe('Upload failed: too large');
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBeNull();
    act(() => useStore.setState({ uploadNotice: { message: 'Upload failed: too large', at: 100 } }));
    act(() => useStore.setState({ uploadNotice: { message: 'older', at: 50 } }));
    expect(shown()).toBeNull();
    act(() => useStore.setState({ uploadNotice: { message: 'Offline: upload queued', at: 200 } }));
    expect(shown()).toBe('Offline: upload queued');
  });
});

describe('a load behind the gate', () => {
  const shown = (el: Element | null) => el !== null && el.closest('[style*="display: none"]') === null;
  /** Opens the sidebar's "+ New Specialty" form and types into it: state only the sidebar holds. */
  const typeSpecialty = (container: HTMLElement, text: string) => {
    click(byRole('button', '+ New Specialty', container));
    typeInto(container.querySelector<HTMLInputElement>('input[aria-label="Specialty name"]')!, text);
  };

  it('a procedure load keeps the sidebar and what was typed in it, hidden under the skeleton; the main pane is mounted anew', () => {
    withStore({ ...signedIn, activeNav: 'procedures', selectedProcId: 'tka', procedures: [procedure('tka', 'Total Knee Arthroplasty')] });
    const { container } = mount(<App />);
    const sidebar = container.querySelector('.sidebar');
    const main = container.querySelector('main.main-pane');
    typeSpecialty(container, 'Hand');

    act(() => useStore.setState({ loading: true }));
    expect(shown(container.querySelector('.loading-skeleton'))).toBe(true);
    expect(shown(container.querySelector('.sidebar-strip'))).toBe(true);
    expect(shown(container.querySelector('.sidebar'))).toBe(false);
    expect(container.querySelector('main.main-pane')).toBeNull();

    act(() => useStore.setState({ loading: false }));
    expect(container.querySelector('.loading-skeleton')).toBeNull();
    expect(container.querySelector('.sidebar-strip')).toBeNull();
    expect(container.querySelector('.sidebar')).toBe(sidebar);
    expect(shown(sidebar)).toBe(true);
    expect(container.querySelector<HTMLInputElement>('input[aria-label="Specialty name"]')?.value).toBe('Hand');
    const remounted = container.querySelector('main.main-pane');
    expect(remounted).not.toBeNull();
    expect(remounted).not.toBe(main);
  });

  it.each([
    ['a scope switch', { loading: true, scopeSwitching: true }, { loading: false, scopeSwitching: false }],
    ['a vault error', { dbError: 'unable to open database file' }, { dbError: null }],
  ] as const)('%s builds the sidebar anew', (_name, during, after) => {
    withStore({ ...signedIn, activeNav: 'procedures', procedures: [procedure('tka', 'Total Knee Arthroplasty')] });
    const { container } = mount(<App />);
    const sidebar = container.querySelector('.sidebar');
    typeSpecialty(container, 'Hand');
    act(() => useStore.setState(during));
    expect(container.querySelector('.sidebar')).toBeNull();
    act(() => useStore.setState(after));
    expect(container.querySelector('.sidebar')).not.toBeNull();
    expect(container.querySelector('.sidebar')).not.toBe(sidebar);
    expect(container.querySelector('input[aria-label="Specialty name"]')).toBeNull();
  });
});
