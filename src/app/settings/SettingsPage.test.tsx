// @vitest-environment jsdom
// The settings page in a browser page (no desktop shell): its sections and
// jump bar, the Cloud Sync texts, the help accordion, the theme, the overlays
// it opens, and what the shell-only parts show outside it.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { LAST_SEEN_VERSION_KEY } from '../whatsnew/releaseNotes';
import { syncIntro, SYNC_INTRO, syncStateView } from './syncText';
import { helpTopics, toggleTopic } from './helpTopics';
import { ONBOARDED_KEY, SettingsPage } from './SettingsPage';

const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

async function page() {
  const m = mount(<SettingsPage />);
  await flush();
  return m.container;
}
const section = (root: HTMLElement, id: string) => root.querySelector<HTMLElement>(`#${id}`)!;

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
  resetStore();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('the page', () => {
  it('jumps to its sections in order, the API keys holding Gemini then Claude', async () => {
    const root = await page();
    const jump = root.querySelector<HTMLElement>('nav[aria-label="Settings sections"]')!;
    expect([...jump.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Appearance', 'Backup', 'Cloud Sync', 'Media', 'API Keys', 'Help', 'About']);
    expect([...root.querySelectorAll('.settings-page > section')].map((s) => s.id)).toEqual([
      'settings-appearance', 'settings-backup', 'settings-sync', 'settings-media', 'settings-keys', 'settings-help', 'settings-about',
    ]);
    expect([...section(root, 'settings-keys').querySelectorAll('h3')].map((h) => h.textContent?.trim())).toEqual(['Google Gemini', 'Claude AI']);
    const scrolled = vi.fn();
    section(root, 'settings-help').scrollIntoView = scrolled;
    click(byRole('button', 'Help', jump));
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth', block: 'start' });
  });

  it('outside the desktop shell: backup is only described, and About has no update row', async () => {
    const root = await page();
    const backup = section(root, 'settings-backup');
    expect(backup.textContent).toContain('or restore from a previous backup. Only available in the desktop app.');
    expect(backup.querySelectorAll('button')).toHaveLength(0);
    const about = section(root, 'settings-about');
    expect(about.textContent).toContain('Version 1.0.52');
    expect(about.textContent).not.toContain('Updates');
    expect(about.textContent).not.toContain('Check if you are up to date');
  });

  it('switching to Dark while signed out sets the attribute and the stored key', async () => {
    await page();
    click(byRole('button', 'Dark'));
    await flush();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(localStorage.getItem('brisdel_theme')).toBe('dark');
    expect(byRole('button', 'Dark').getAttribute('aria-pressed')).toBe('true');
    expect(byRole('button', 'Light').getAttribute('aria-pressed')).toBe('false');
  });
});

describe('Cloud Sync', () => {
  it.each([
    [0, SYNC_INTRO],
    [1, `${SYNC_INTRO} 1 change waiting to sync.`],
    [2, `${SYNC_INTRO} 2 changes waiting to sync.`],
  ])('with %i pending changes', (n, text) => {
    expect(syncIntro(n)).toBe(text);
  });

  it('shows the pending count, the status pill and, signed in, the account and "Pull now"', async () => {
    resetStore({ syncPendingCount: 1, syncStatus: 'error', authUser: { id: 'u1', email: 'ana@example.test', name: 'Ana', role: 'surgeon' } });
    const sync = section(await page(), 'settings-sync');
    expect(sync.textContent).toContain('1 change waiting to sync.');
    expect(sync.querySelector('[aria-label="Sync status: Error"]')).not.toBeNull();
    expect(sync.textContent).toContain('Signed in as ana@example.test');
    expect(allByRole('button', '⟳ Pull now', sync)).toHaveLength(1);
    // The Links page's links live in this device's browser storage only.
    const local = [...sync.querySelectorAll('.settings-sync-box')].find((b) => b.textContent?.includes('Stays local only'));
    expect(local?.textContent).toContain('Your links on the Links page');
  });

  it('tells the session\'s sync: nothing yet, then the time of the last sync, with idle no longer "no activity"', async () => {
    const user = { id: 'u1', email: 'ana@example.test', name: 'Ana', role: 'surgeon' };
    resetStore({ syncStatus: 'idle', authUser: user });
    let sync = section(await page(), 'settings-sync');
    expect(sync.querySelector('.settings-sync-session')?.textContent).toBe('No sync activity yet this session.');
    expect(sync.querySelector('.settings-legend')?.textContent).toContain('No sync activity yet this session.');
    unmountAll();
    resetStore({ syncStatus: 'idle', authUser: user, lastSyncedAt: new Date(2026, 0, 5, 9, 7).getTime() });
    sync = section(await page(), 'settings-sync');
    expect(sync.querySelector('.settings-sync-session')?.textContent).toBe('Last synced at 09:07.');
    expect(sync.textContent).not.toContain('No sync activity');
    expect(sync.querySelector('.settings-legend')?.textContent).toContain('IdleNothing to send right now.');
  });

  it('signed out it runs offline, without "Pull now"; an unknown state shows as idle', async () => {
    const sync = section(await page(), 'settings-sync');
    expect(sync.textContent).toContain('Running offline — sign in to enable sync.');
    expect(allByRole('button', '⟳ Pull now', sync)).toHaveLength(0);
    expect(syncStateView('paused' as never).label).toBe('Idle');
  });
});

describe('Help', () => {
  it('keeps at most one topic open; opening the open one closes it', async () => {
    expect(toggleTopic(null, 3)).toBe(3);
    expect(toggleTopic(3, 5)).toBe(5);
    expect(toggleTopic(5, 5)).toBeNull();
    const help = section(await page(), 'settings-help');
    const head = (title: string) => [...help.querySelectorAll<HTMLElement>('.settings-help-head')].find((b) => b.textContent?.includes(title))!;
    expect(help.querySelectorAll('.settings-help-head')).toHaveLength(helpTopics.length);
    click(head('Favorites'));
    click(head('Cloud Sync'));
    expect([...help.querySelectorAll('[aria-expanded="true"]')].map((b) => b.textContent)).toEqual(['Cloud Sync▼']);
    expect(help.querySelectorAll('.settings-help-body')).toHaveLength(1);
    click(head('Cloud Sync'));
    expect(help.querySelectorAll('[aria-expanded="true"]')).toHaveLength(0);
    expect(help.querySelectorAll('.settings-help-body')).toHaveLength(0);
  });

  it('"Guided Tour" forgets the finished tour and opens it over the page until it closes', async () => {
    localStorage.setItem(ONBOARDED_KEY, 'true');
    await page();
    click(byRole('button', 'Guided Tour'));
    expect(localStorage.getItem(ONBOARDED_KEY)).toBeNull();
    expect(allByRole('dialog', 'Guided tour')).toHaveLength(1);
    click(byRole('button', 'Skip (Esc)'));
    // The tour fades out before it tells the page it closed.
    await vi.waitFor(() => expect(allByRole('dialog', 'Guided tour')).toHaveLength(0));
  });
});

describe('About', () => {
  it('opens every release note; closing leaves the seen mark as it was', async () => {
    localStorage.setItem(LAST_SEEN_VERSION_KEY, '1.0.3');
    await page();
    click(byRole('button', 'View release notes →'));
    const dialog = byRole('dialog', "What's New");
    expect(dialog.querySelectorAll('.whatsnew-row')).toHaveLength(16);
    click(byRole('button', 'Got it'));
    expect(allByRole('dialog', "What's New")).toHaveLength(0);
    expect(localStorage.getItem(LAST_SEEN_VERSION_KEY)).toBe('1.0.3');
  });
});
