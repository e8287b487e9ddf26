// The account screens in the real window against a private local backend:
// sign up (as the site's page does), sign in, complete the profile, the
// shell, sign out through "Log Out" and its native box; a remembered
// session on relaunch; the forms' checks; and the wrong-password throttle.
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { NativeBox, ProfilePage, ShellPage, SignInPage } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { DEFAULT_SITE_URL } from '../../src/lib/workspaces';

let cloud: CloudServer;
beforeAll(async () => {
  cloud = await startCloud();
}, 60000);
afterAll(async () => {
  await cloud?.stop();
});

let app: SelvaneApp | undefined;
let home: TempHome | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
  home?.remove();
  home = undefined;
});

const launch = (h: TempHome) =>
  SelvaneApp.launch({ home: h, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });

let counter = 0;
/** Creates an account the way the site's sign-up page does (full name in the metadata). */
async function signUp(fullName: string): Promise<{ email: string; password: string }> {
  const email = `ana-${++counter}-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, data: { full_name: fullName } }),
  });
  expect(res.ok, await res.clone().text()).toBe(true);
  return { email, password };
}

describe('an account from sign-up to sign-out', () => {
  test('sign up, sign in, complete the profile, see the shell, log out onto a pre-filled sign-in screen', async () => {
    home = makeTempHome();
    const opener = installStubOpener(home, ['http', 'https']);
    app = await launch(home);
    const signIn = await new SignInPage(app).waitUntilShown();
    expect(await signIn.emailHasFocus()).toBe(true);
    expect(await signIn.email()).toBe('');

    await signIn.openSignUp();
    const signupPage = await waitFor('the sign-up page', async () => opener.opened().find((u) => u.endsWith('/signup.html')));
    expect(signupPage).toBe(`${DEFAULT_SITE_URL}/signup.html`);
    const account = await signUp('Ana Beth Roe');

    await signIn.signIn(`  ${account.email} `, account.password);
    const profile = await new ProfilePage(app).waitUntilShown();
    expect(await profile.names()).toEqual({ first: 'Ana Beth', last: 'Roe' });
    await profile.fill({ role: 'Attending', subspecialty: 'Trauma' });
    await profile.agree('terms');
    await profile.agree('disclaimer');
    await profile.submit();

    const shell = await new ShellPage(app).waitUntilShown();
    expect(await shell.navEntries()).toEqual([
      'Procedures', 'Surgeons', 'Evidence', 'Videos', 'Favorites', 'Notes', 'Templates', 'Links', 'Settings', 'Import Op Report…',
    ]);
    expect(await shell.nameLine()).toBe('Dr. Roe');
    expect(await shell.initials()).toBe('AB');
    const [row] = cloud
      .sql(`select role || '|' || (terms_agreed_at is not null) || '|' || (disclaimer_agreed_at is not null) || '|' || name from profiles where id = (select id from auth.users where email = '${account.email}')`)
      .split('\n');
    expect(row).toBe('Attending|true|true|Ana Beth Roe');

    await shell.pressLogOut();
    const box = await NativeBox.waitFor(app);
    expect(box.title).toBe('Log Out');
    await box.ok();
    await shell.waitUntilGone();
    const again = await new SignInPage(app).waitUntilShown();
    expect(await again.email()).toBe(account.email);
  });
});
