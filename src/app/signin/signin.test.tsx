// @vitest-environment jsdom
// The two gate screens in a DOM, with the store's account actions recorded:
// what each form sends, its busy labels, and the name split.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppState } from '../../store';
import { byRole, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import { ProfileCompletionScreen, profileFormError } from './ProfileCompletionScreen';
import { SignInScreen } from './SignInScreen';
import { splitFullName } from './profileOptions';

afterEach(unmountAll);

const input = (label: string) =>
  [...document.querySelectorAll('label')].find((l) => l.querySelector('span')?.textContent?.startsWith(label))!.querySelector('input, select') as HTMLInputElement;
const submit = (form: Element) => act(() => void form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));

describe('splitFullName', () => {
  it.each([
    ['', '', ''],
    ['   ', '', ''],
    ['Roe', 'Roe', ''],
    ['Ana Beth Roe', 'Ana Beth', 'Roe'],
    ['  Ana   Beth\tRoe ', 'Ana Beth', 'Roe'],
    ['Maria de la Cruz Roe', 'Maria de la Cruz', 'Roe'],
  ])('%j → %j + %j', (name, first, last) => {
    expect(splitFullName(name)).toEqual({ first, last });
  });
});

describe('SignInScreen', () => {
  let login: ReturnType<typeof vi.fn>;
  let loginWithOAuth: ReturnType<typeof vi.fn>;
  let pending: { resolve: () => void; reject: (e: unknown) => void } | null;
  beforeEach(() => {
    localStorage.clear();
    pending = null;
    const wait = () => new Promise<void>((resolve, reject) => (pending = { resolve, reject }));
    login = vi.fn(wait);
    loginWithOAuth = vi.fn(wait);
    resetStore({}, { login, loginWithOAuth } as Partial<AppState>);
  });

  it('pre-fills and focuses the remembered e-mail; sends it trimmed and the password as typed', async () => {
    localStorage.setItem('brisdel_remembered_email', 'aroe@example.test');
    mount(<SignInScreen />);
    const email = input('Email');
    expect(email.value).toBe('aroe@example.test');
    expect(document.activeElement).toBe(email);
    typeInto(email, '  aroe@example.test ');
    typeInto(input('Password'), ' secret ');
    click(byRole('button', 'Sign in'));
    expect(login).toHaveBeenCalledWith('aroe@example.test', ' secret ', true);
    expect(byRole('button', 'Signing in…')).toMatchObject({ disabled: true });
    expect(byRole('button', 'Continue with Google')).toMatchObject({ disabled: true });
    await act(async () => pending!.reject({}));
    expect(byRole('alert').textContent).toBe('Sign in failed. Please try again.');
    expect(byRole('button', 'Sign in')).toMatchObject({ disabled: false });
  });

  it('a provider sign-in keeps its "…" after the browser opened, and drops it after an error', async () => {
    mount(<SignInScreen />);
    click(document.querySelector('input[type=checkbox]')!); // not remembered
    click(byRole('button', 'Continue with Google'));
    expect(loginWithOAuth).toHaveBeenCalledWith('google', false);
    const button = byRole('button', 'Continue with Google');
    expect(button.textContent).toBe('…');
    await act(async () => pending!.resolve());
    expect(button).toMatchObject({ textContent: '…', disabled: true });
    unmountAll();
    mount(<SignInScreen />);
    click(byRole('button', 'Continue with Google'));
    await act(async () => pending!.reject(new Error('Provider is not enabled')));
    expect(byRole('alert').textContent).toBe('Provider is not enabled');
    expect(byRole('button', 'Continue with Google')).toMatchObject({ textContent: 'Google', disabled: false });
  });
});

describe('ProfileCompletionScreen', () => {
  it.each([
    ['no first name', { first: ' ', last: 'Roe', role: 'Fellow', terms: true, disclaimer: true }, 'Please enter your first name.'],
    ['no last name', { first: 'Ana', last: '', role: '', terms: false, disclaimer: false }, 'Please enter your last name.'],
    ['no role', { first: 'Ana', last: 'Roe', role: '', terms: false, disclaimer: true }, 'Please select your role.'],
    ['no terms', { first: 'Ana', last: 'Roe', role: 'Fellow', terms: false, disclaimer: false }, 'You must agree to the Terms of Service.'],
    ['no disclaimer', { first: 'Ana', last: 'Roe', role: 'Fellow', terms: true, disclaimer: false }, 'You must agree to the Medical Disclaimer.'],
    ['all given', { first: 'Ana', last: 'Roe', role: 'Fellow', terms: true, disclaimer: true }, null],
  ])('%s', (_case, f, message) => {
    expect(profileFormError({ subspecialty: '', institution: '', ...f })).toBe(message);
  });

  it('pre-fills from the draft and saves the joined, trimmed name with "Select…" as no subspecialty', async () => {
    const saveProfile = vi.fn(() => new Promise<void>(() => undefined));
    resetStore(
      {
        isAuthenticated: true,
        needsProfile: true,
        authUser: { id: 'u1', email: 'aroe@example.test', name: '', role: '' },
        profileDraft: { name: 'Ana Beth Roe', role: '', subspecialty: '', institution: '' },
      },
      { saveProfile } as Partial<AppState>,
    );
    mount(<ProfileCompletionScreen />);
    expect(document.querySelector('.profile-intro')?.textContent).toBe(
      'Signed in as aroe@example.test. We just need a few details before you get started.',
    );
    expect([input('First name').value, input('Last name').value]).toEqual(['Ana Beth', 'Roe']);
    const role = input('Role') as unknown as HTMLSelectElement;
    expect([...role.options].map((o) => [o.textContent, o.disabled])[0]).toEqual(['Select your role…', true]);
    act(() => {
      role.value = 'Attending';
      role.dispatchEvent(new Event('change', { bubbles: true }));
    });
    for (const box of document.querySelectorAll('input[type=checkbox]')) click(box);
    typeInto(input('Last name'), '  Roe  ');
    submit(document.querySelector('form')!);
    expect(saveProfile).toHaveBeenCalledWith({ name: 'Ana Beth Roe', role: 'Attending', subspecialty: '', institution: '' });
    expect(byRole('button', 'Saving…')).toMatchObject({ disabled: true });
  });
});
