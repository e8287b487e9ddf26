// @vitest-environment jsdom
// The sidebar's profile header: how the account is named (tables of names
// and initials), the sync dot per state and pending count, the picture's
// extension, and the Log Out / Refresh row with the pull progress.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore, type AppState } from '../../store';
import { byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { ProfileHeader } from './ProfileHeader';
import { profilePhotoExtension } from './pickProfilePhoto';
import { doctorDisplayName, identityText, initialsOf, nameLine, secondLine } from './profileNames';
import { syncDotLook } from './syncDot';

afterEach(unmountAll);

describe('the account names', () => {
  it.each([
    ['Ana Beth Roe', { name: 'Ana Beth Roe', email: 'aroe@example.test', role: 'Attending' }, 'Dr. Roe', 'AB', 'Attending'],
    ['a name with extra blanks', { name: '  ana   beth ', email: '', role: '' }, 'Dr. beth', 'AB', null],
    ['no name, e-mail aroe@…', { name: '', email: 'aroe@example.test', role: '' }, 'AROE', 'A', 'aroe@example.test'],
    ['a blank name and a role', { name: '   ', email: 'aroe@example.test', role: 'Fellow' }, 'AROE', 'A', 'Fellow'],
    ['neither name nor e-mail', { name: '', email: '', role: '' }, 'USER', 'U', null],
  ])('%s', (_case, user, line, initials, second) => {
    expect(nameLine(user)).toBe(line);
    expect(initialsOf(identityText(user))).toBe(initials);
    expect(secondLine(user)).toBe(second);
  });

  it.each([
    ['', '?', ''],
    ['   ', '?', ''],
    ['roe', 'R', 'Dr. roe'],
    ['Ana Beth Roe', 'AB', 'Dr. Roe'],
  ])('initialsOf / doctorDisplayName of %j', (name, initials, doctor) => {
    expect(initialsOf(name)).toBe(initials);
    expect(doctorDisplayName(name)).toBe(doctor);
  });
});

describe('syncDotLook', () => {
  it.each([
    ['syncing', 0, '#f59e0b', '0 0 6px #f59e0b99', 'Syncing…'],
    ['synced', 3, '#22c55e', 'none', 'Synced · 3 pending'],
    ['synced', 0, '#22c55e', 'none', 'Synced'],
    ['error', 1, '#ef4444', 'none', 'Sync error — check connection · 1 pending'],
    ['idle', 0, '#334155', 'none', 'Sync idle'],
    ['offline', 2, '#334155', 'none', 'Sync idle · 2 pending'],
    ['toString', 0, '#334155', 'none', 'Sync idle'],
  ])('%s with %i pending', (status, pending, colour, glow, tooltip) => {
    expect(syncDotLook(status, pending)).toEqual({ colour, glow, tooltip });
  });
});

describe('profilePhotoExtension', () => {
  it.each([
    ['/home/ana/me.PNG', 'png'],
    ['/home/ana/me.jpeg', 'jpeg'],
    ['/home/ana/scans.2024/me', 'jpg'], // the folder's dot does not count
    ['/home/ana/scans.2024/me.webp', 'webp'],
    ['C:\\Users\\ana\\pics.old\\me', 'jpg'],
    ['/home/ana/me.', 'jpg'],
    ['/home/ana/me.p ng', 'jpg'],
  ])('%s → %s', (path, ext) => {
    expect(profilePhotoExtension(path)).toBe(ext);
  });
});

describe('ProfileHeader', () => {
  const user = { id: 'u1', email: 'aroe@example.test', name: 'Ana Beth Roe', role: 'Attending' };
  let refresh: { resolve: () => void; reject: (e: Error) => void } | null;
  let logout: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    localStorage.clear();
    refresh = null;
    logout = vi.fn(async () => undefined);
    const refreshFromCloud = () => new Promise<void>((resolve, reject) => (refresh = { resolve, reject }));
    resetStore({ isAuthenticated: true, authUser: user } as Partial<AppState>, { refreshFromCloud, logout } as Partial<AppState>);
  });

  it('shows Dr. Roe, AB, the role and the dot', () => {
    const { container } = mount(<ProfileHeader />);
    expect(container.querySelector('.sidebar-name')?.textContent).toBe('Dr. Roe');
    expect(container.querySelector('.profile-initials')?.textContent).toBe('AB');
    expect(container.querySelector('.sidebar-second-line')?.textContent).toBe('Attending');
    const dot = byRole('img', 'Sync idle');
    act(() => useStore.setState({ syncStatus: 'synced', syncPendingCount: 3 }));
    expect(dot.title).toBe('Synced · 3 pending');
  });

  it('Refresh spins until the pull ends, also after a failure, and shows the progress', async () => {
    const { container } = mount(<ProfileHeader />);
    const button = byRole('button', 'Refresh');
    expect(button.title).toBe('Pull the latest changes from the cloud');
    const progress = container.querySelector<HTMLElement>('.sidebar-progress')!;
    expect(progress.style.visibility).toBe('hidden');
    click(button);
    expect(button).toMatchObject({ disabled: true, title: 'Refreshing…' });
    expect(button.querySelector('svg')?.classList.contains('spin')).toBe(true);
    act(() => useStore.setState({ syncStatus: 'syncing', syncProgress: 40 }));
    expect(button.title).toBe('Refreshing… 40%');
    expect(progress).toMatchObject({ textContent: 'Syncing… 40%' });
    expect(progress.style.visibility).toBe('visible');
    expect(button.textContent).toBe(''); // only the icon while the progress shows
    await act(async () => refresh!.reject(new Error('offline')));
    expect(button).toMatchObject({ disabled: false, title: 'Pull the latest changes from the cloud' });
    // A pull that the button did not start still shows its progress.
    expect(progress.style.visibility).toBe('visible');
    act(() => useStore.setState({ syncStatus: 'synced', syncProgress: null }));
    expect(progress.style.visibility).toBe('hidden');
    expect(button.textContent).toBe('Refresh');
  });

  it('Log Out asks first and logs out only on OK', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    mount(<ProfileHeader />);
    confirm.mockReturnValueOnce(false);
    click(byRole('button', 'Log Out'));
    await act(async () => undefined);
    expect(logout).not.toHaveBeenCalled();
    confirm.mockReturnValueOnce(true);
    click(byRole('button', 'Log Out'));
    await act(async () => undefined);
    expect(confirm).toHaveBeenLastCalledWith('Log out of Selvane?');
    expect(logout).toHaveBeenCalledTimes(1);
    confirm.mockRestore();
  });

  it('the picture menu: a stored picture, then removed after a confirmation, the initials back', async () => {
    localStorage.setItem('user_profile_photo', 'data:image/png;base64,iVBORw0KGgo=');
    const { container } = mount(<ProfileHeader />);
    await act(async () => undefined);
    click(byRole('button', 'Profile photo'));
    expect(byRole('menuitem', '↑ Change Photo')).toBeTruthy();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    click(byRole('menuitem', 'Remove Photo'));
    await act(async () => undefined);
    expect(confirm).toHaveBeenCalledWith('Remove profile photo?');
    expect(localStorage.getItem('user_profile_photo')).toBeNull();
    expect(container.querySelector('.profile-initials')?.textContent).toBe('AB');
    expect(container.querySelector('.profile-photo-menu')).toBeNull();
    click(byRole('button', 'Profile photo'));
    expect(byRole('menuitem', '↑ Upload Photo')).toBeTruthy();
    confirm.mockRestore();
  });
});
