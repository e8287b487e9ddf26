// The account screens in the real window against a private local backend:
// sign up (as the site's page does), sign in, complete the profile, the
// shell, sign out through "Log Out" and its native box; a remembered
// session on relaunch; the forms' checks; and the wrong-password throttle.
import { createServer, request } from 'node:http';
import type { AddressInfo } from 'node:net';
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

/** An HTTP pass-through to the backend that counts the requests `match` picks. */
async function countingProxy(target: string, match: (method: string, path: string) => boolean) {
  let n = 0;
  const upstream = new URL(target);
  const server = createServer((req, res) => {
    if (match(req.method ?? '', req.url ?? '')) n++;
    const out = request(
      { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: { ...req.headers, host: upstream.host } },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      },
    );
    out.on('error', () => res.destroy());
    req.pipe(out);
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    counted: () => n,
    close: () => new Promise<void>((r) => server.close(() => r())),
  };
}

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

/** Signs in and completes the profile, landing on the shell. */
async function signInToShell(a: SelvaneApp, account: { email: string; password: string }, remember = true): Promise<ShellPage> {
  const signIn = await new SignInPage(a).waitUntilShown();
  await signIn.remember(remember);
  await signIn.signIn(account.email, account.password);
  const profile = await new ProfilePage(a).waitUntilShown();
  await profile.fill({ role: 'Fellow' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  return new ShellPage(a).waitUntilShown();
}

describe('the session on relaunch', () => {
  test.each([
    ['remembered: the shell opens again', true],
    ['not remembered: the sign-in screen, e-mail not kept', false],
  ])('%s', async (_name, remember) => {
    home = makeTempHome();
    const account = await signUp('Ana Beth Roe');
    app = await launch(home);
    await signInToShell(app, account, remember);
    await app.close();
    app = await launch(home);
    if (remember) {
      const shell = await new ShellPage(app).waitUntilShown();
      expect(await shell.nameLine()).toBe('Dr. Roe');
    } else {
      const signIn = await new SignInPage(app).waitUntilShown();
      expect(await signIn.email()).toBe('');
    }
  });
});

describe("the forms' checks on the real backend", () => {
  let account: { email: string; password: string };
  beforeAll(async () => {
    account = await signUp('Ana Beth Roe');
  });

  test('sign-in: blanks are refused before the backend is asked; a wrong password shows its error', async () => {
    home = makeTempHome();
    app = await launch(home);
    const signIn = await new SignInPage(app).waitUntilShown();
    const cases: [string, string, string][] = [
      ['', '', 'Please enter your email and password.'],
      [account.email, '', 'Please enter your email and password.'],
      ['', 'x', 'Please enter your email and password.'],
      ['   ', 'secret', 'Please enter your email and password.'],
      [account.email, '    ', 'Please enter your email and password.'],
      [` ${account.email} `, 'wrong password', 'Invalid login credentials'],
    ];
    for (const [email, password, message] of cases) {
      await app.main.reload(); // a fresh form: no message left from the case before
      await signIn.waitUntilShown();
      await signIn.fill(email, password);
      await signIn.submit();
      await signIn.waitForText(message);
      expect(await signIn.error(), JSON.stringify([email, password])).toBe(message);
    }
  });

  test('profile: the first failing check shows, in order, also after unticking; then it saves', async () => {
    home = makeTempHome();
    const named = await signUp('Roe');
    app = await launch(home);
    const signIn = await new SignInPage(app).waitUntilShown();
    await signIn.signIn(named.email, named.password);
    const profile = await new ProfilePage(app).waitUntilShown();
    expect(await profile.names()).toEqual({ first: 'Roe', last: '' });
    const steps: [() => Promise<void>, string][] = [
      [() => profile.fill({ first: '  ' }), 'Please enter your first name.'],
      [() => profile.fill({ first: ' Ana ' }), 'Please enter your last name.'],
      [() => profile.fill({ last: ' Roe ' }), 'Please select your role.'],
      [() => profile.fill({ role: 'Resident (PGY-2)' }), 'You must agree to the Terms of Service.'],
      [() => profile.agree('terms'), 'You must agree to the Medical Disclaimer.'],
      [async () => {
        await profile.agree('disclaimer');
        await profile.agree('terms', false);
      }, 'You must agree to the Terms of Service.'],
    ];
    for (const [change, message] of steps) {
      await change();
      await profile.submit();
      await profile.waitForError(message);
    }
    await profile.agree('terms');
    await profile.submit();
    const shell = await new ShellPage(app).waitUntilShown();
    expect(await shell.nameLine()).toBe('Dr. Roe');
    const row = cloud.sql(`select name || '|' || role || '|' || coalesce(subspecialty, '<none>') from profiles where id = (select id from auth.users where email = '${named.email}')`);
    expect(row).toBe('Ana Roe|Resident (PGY-2)|<none>');
  });

  test('five wrong passwords, then the throttle message without asking the backend again', async () => {
    home = makeTempHome();
    const target = await signUp('Ana Beth Roe');
    const proxy = await countingProxy(cloud.url, (method, path) => method === 'POST' && path.startsWith('/auth/v1/token?grant_type=password'));
    app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: proxy.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
    const signIn = await new SignInPage(app).waitUntilShown();
    for (let i = 1; i <= 5; i++) {
      await signIn.signIn(target.email, `wrong ${i}`);
      await waitFor(`attempt ${i} at the backend`, async () => (proxy.counted() === i ? true : undefined));
      await signIn.waitUntilShown(); // "Signing in…" is over
      await signIn.waitForText('Invalid login credentials');
    }
    await signIn.signIn(target.email, target.password);
    await signIn.waitForText('Too many failed sign-in attempts. Please wait 15 minutes and try again.');
    const fails = await app.evaluate<string>('return localStorage.getItem("brisdel_login_fails");');
    expect(JSON.parse(fails)).toHaveLength(5);
    expect(proxy.counted()).toBe(5);
    await proxy.close();
  });
});

describe('sign-in with a provider', () => {
  test("the opened provider page's code, handed to a second launch as a deep link, signs the account in", async () => {
    home = makeTempHome();
    const opener = installStubOpener(home, ['http', 'https']);
    const account = await cloud.account('provider');
    cloud.sql(`update profiles set name = 'Ana Beth Roe', role = 'Fellow', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${account.id}'`);
    app = await SelvaneApp.launch({ home, sessionBus: true, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
    const signIn = await new SignInPage(app).waitUntilShown();
    await signIn.continueWith('Google');
    const authorize = await waitFor('the provider page to open', async () => opener.opened().find((u) => u.includes('/auth/v1/authorize')));
    expect(new URL(authorize).searchParams.get('provider')).toBe('google');
    // The browser is open: the button keeps its mark until the sign-in completes.
    expect(await signIn.providerButtonText('Google')).toBe('…');

    // What the user does in the browser: the backend's local provider page, then its return page.
    const form = await (await fetch(authorize)).text();
    const flow = /name="flow" value="([^"]+)"/.exec(form)![1];
    const answer = await fetch(`${cloud.url}/auth/v1/authorize/local`, {
      method: 'POST',
      redirect: 'manual',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ flow, email: account.email, password: account.password }).toString(),
    });
    const code = new URL(answer.headers.get('location')!).searchParams.get('code')!;
    const second = await app.launchAgain([`selvane://auth/callback?code=${encodeURIComponent(code)}`]);
    expect(second.code).toBe(0);

    const shell = await new ShellPage(app).waitUntilShown();
    expect(await shell.nameLine()).toBe('Dr. Roe');
    expect(await shell.initials()).toBe('AB');
  });
});
