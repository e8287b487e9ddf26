// The account session on a real vault (selvane-bridge-host) against a private
// selvane-cloud: the throttle, the profile gate, provider sign-in through the
// backend's own provider page and a deep link, the password-reset mail, the
// vault key and sign-out.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../lib/testing/localCloud';
import { captureConsole, openPage, type Page } from './testing/page';

const opened: string[] = [];
vi.doMock('../lib/links', () => ({ openExternalLink: (url: string) => void opened.push(url) }));

let cloud: LocalCloud;
let page: Page | null = null;
let serial = 0;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(() => cloud?.stop());
afterEach(async () => {
  vi.restoreAllMocks();
  opened.length = 0;
  await page?.close();
  page = null;
});

const account = (label: string) => cloud.signedIn(`${label}-${++serial}-${Date.now()}@example.com`);
const get = () => page!.store.getState();

/** A started page whose cloud requests are recorded by path. */
async function startedPage(requests: string[] = [], addresses: URL[] = []) {
  page = await openPage({
    cloud,
    fetch: (input, init) => {
      const url = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
      requests.push(url.pathname);
      addresses.push(url);
      return fetch(input, init);
    },
  });
  const out = captureConsole();
  await page.store.getState().initApp();
  return { page, out, requests };
}

/** Waits for the post-sign-in chain to have opened the account's personal vault and loaded it. */
async function signedInFully(id: string) {
  await vi.waitFor(
    () => expect([page!.db.getCurrentUserId(), page!.db.getActiveScope().kind, get().loading]).toEqual([id, 'personal', false]),
    { timeout: 10_000 },
  );
}

describe.skipIf(!hasCloudServer)('login throttle', () => {
  const min = 60_000;
  it.each([
    // [case, stored list (minutes ago, or a text), right password, outcome, request sent, list after (count)]
    ['four failures then a success clears the list', [1, 2, 3, 4], true, 'ok', true, null],
    ['a fifth failure within 15 minutes is recorded', [1, 2, 3, 4], false, 'service', true, 5],
    ['five failures block, with n from the fifth-newest (4.5 min ago: 11 minutes)', [0.5, 1, 2, 3, 4.5, 20], true, 'Too many failed sign-in attempts. Please wait 11 minutes and try again.', false, 'unchanged'],
    ['n is at least 1 and singular', [0.2, 1, 2, 3, 14.9], true, 'Too many failed sign-in attempts. Please wait 1 minute and try again.', false, 'unchanged'],
    ['entries older than 15 minutes are dropped', [16, 17, 18, 19, 20], true, 'ok', true, null],
    ['an unreadable list counts as empty', 'not json', false, 'service', true, 1],
  ] as const)('%s', async (_case, stored, right, outcome, sent, after) => {
    const me = await account('throttle');
    const requests: string[] = [];
    await startedPage(requests);
    const now = Date.now();
    const text = typeof stored === 'string' ? stored : JSON.stringify(stored.map((m) => now - m * min));
    page!.storage.setItem('brisdel_login_fails', text);
    requests.length = 0;
    const attempt = get().login(me.email, right ? me.password : 'wrong-password');
    if (outcome === 'ok') await attempt;
    else if (outcome === 'service') await expect(attempt).rejects.toMatchObject({ name: expect.stringMatching(/Auth/) });
    else await expect(attempt).rejects.toThrow(outcome);
    expect(requests.includes('/auth/v1/token')).toBe(sent);
    const list = page!.storage.getItem('brisdel_login_fails');
    if (after === null) expect(list).toBeNull();
    else if (after === 'unchanged') expect(list).toBe(text);
    else expect((JSON.parse(list!) as number[]).length).toBe(after);
    expect(get().isAuthenticated).toBe(outcome === 'ok');
  });
});

describe.skipIf(!hasCloudServer)('profile gate', () => {
  const complete = { name: "'Ana'", role: "'Resident'", terms_agreed_at: 'now()', disclaimer_agreed_at: 'now()' };
  const sql = (me: SignedIn, change: Record<string, string>) => {
    const set = Object.entries({ ...complete, ...change }).map(([k, v]) => `${k} = ${v}`);
    cloud.server.sql(`update public.profiles set ${set.join(', ')} where id = '${me.userId}'`);
  };
  it.each([
    ['a complete row', (me: SignedIn) => sql(me, {}), false],
    ['no row', (me: SignedIn) => void cloud.server.sql(`delete from public.profiles where id = '${me.userId}'`), true],
    ['a blank name', (me: SignedIn) => sql(me, { name: "'  '" }), true],
    ['no role', (me: SignedIn) => sql(me, { role: 'null' }), true],
    ['no disclaimer_agreed_at', (me: SignedIn) => sql(me, { disclaimer_agreed_at: 'null' }), true],
  ])('%s: needsProfile %s', async (_case, arrange, needs) => {
    const me = await account('profile');
    arrange(me);
    await startedPage();
    await get().login(me.email, me.password);
    expect(get().needsProfile).toBe(needs);
  });

  it('an unreadable row applies the session with the profile screen; saveProfile then stores it and lifts the gate', async () => {
    const me = await account('unreadable');
    const { page, out } = await startedPage();
    await expect(get().saveProfile({ name: 'x', role: 'y', subspecialty: '', institution: '' })).rejects.toThrow('Not signed in.');
    page.clients!.main.from = ((real) =>
      function (this: unknown, table: string) {
        if (table === 'profiles') throw new Error('offline');
        return real.call(this, table);
      })(page.clients!.main.from);
    await get().login(me.email, me.password);
    expect([get().isAuthenticated, get().needsProfile, get().authUser?.name]).toEqual([true, true, '']);
    expect(out.lines('warn').some((l) => l.startsWith('[Selvane] profile read failed:'))).toBe(true);
    delete (page.clients!.main as { from?: unknown }).from; // the client's own again
    await get().saveProfile({ name: '  Dr Ana  ', role: 'Attending', subspecialty: '', institution: '  ' });
    expect([get().needsProfile, get().authUser?.name, get().authUser?.role]).toEqual([false, 'Dr Ana', 'Attending']);
    const [row] = cloud.read<Record<string, unknown>>(`select name, subspecialty, institution, terms_agreed_at is not null as terms, disclaimer_agreed_at is not null as disclaimer from public.profiles where id = '${me.userId}'`);
    expect(row).toEqual({ name: 'Dr Ana', subspecialty: null, institution: null, terms: true, disclaimer: true });
  });
});

describe.skipIf(!hasCloudServer)('provider sign-in', () => {
  const emitLink = (url: string) => page!.host.invoke('plugin:event|emit', { event: 'deep-link://new-url', payload: [url] });

  /** Signs in on the backend's provider page as a user would, answering the code it hands back. */
  async function providerCode(address: string, me: SignedIn): Promise<string> {
    const form = await (await fetch(address)).text();
    const flow = /name="flow" value="([^"]+)"/.exec(form)![1];
    const res = await fetch(`${cloud.server.url}/auth/v1/authorize/local`, {
      method: 'POST',
      redirect: 'manual',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ flow, email: me.email, password: me.password }).toString(),
    });
    const back = new URL(res.headers.get('location')!);
    expect(back.href).toContain(`${cloud.server.url}/site/auth-callback.html?code=`);
    return back.searchParams.get('code')!;
  }

  it('opens the provider page, and the code returned by a deep link signs the account in once, with the security alert', async () => {
    const me = await account('provider');
    const requests: string[] = [];
    await startedPage(requests);
    await get().loginWithOAuth('github', false);
    expect(page!.storage.getItem('brisdel_remember_me')).toBe('0');
    expect(opened).toHaveLength(1);
    const address = new URL(opened[0]);
    expect(address.origin + address.pathname).toBe(`${cloud.server.url}/auth/v1/authorize`);
    expect(address.searchParams.get('provider')).toBe('github');
    const { siteUrl } = await import('../lib/workspaces');
    expect(address.searchParams.get('redirect_to')).toBe(`${siteUrl()}/auth-callback.html`);
    const code = await providerCode(opened[0], me);
    // The first delivered link that names the return is the one taken.
    await page!.host.invoke('plugin:event|emit', {
      event: 'deep-link://new-url',
      payload: ['selvane://other', `selvane://auth/callback?code=${encodeURIComponent(code)}`],
    });
    await vi.waitFor(() => expect(get().authUser?.id).toBe(me.userId), { timeout: 10_000 });
    await signedInFully(me.userId);
    await vi.waitFor(() =>
      expect(cloud.read(`select payload->>'device_id' as d from auth.audit_log_entries where user_id = '${me.userId}' and event = 'security_alert.sign_in'`)).toEqual([
        { d: page!.storage.getItem('brisdel_device_id') },
      ]),
    );
    // The same link again is not exchanged: the sign-in it finished is no longer pending.
    const exchanges = () => requests.filter((r) => r === '/auth/v1/token').length;
    const before = exchanges();
    await emitLink(`selvane://auth/callback?code=${encodeURIComponent(code)}`);
    await page!.store.getState().completeOAuthLogin(`selvane://auth/callback?code=${encodeURIComponent(code)}`);
    expect(exchanges()).toBe(before);
  });

  it.each([
    ['no sign-in pending', false, (code: string) => `selvane://auth/callback?code=${code}`, 'ignored'],
    ['a link without a code', true, () => 'selvane://auth/callback?error=access_denied', 'kept'],
    ['a link that is no URL', true, () => 'auth/callback not a url', 'kept'],
    ['a wrong code', true, () => 'selvane://auth/callback?code=not-the-code', 'failed'],
  ] as const)('%s changes nothing', async (_case, start, link, outcome) => {
    const me = await account('link');
    const requests: string[] = [];
    const { out } = await startedPage(requests);
    let code = 'x';
    if (start) await get().loginWithOAuth('github');
    else {
      // A code of a flow this page never started, handed in by another program.
      const other = cloud.server.client({ flowType: 'pkce' });
      const { data } = await other.auth.signInWithOAuth({ provider: 'github', options: { skipBrowserRedirect: true } });
      code = await providerCode(data.url!, me);
    }
    requests.length = 0;
    await get().completeOAuthLogin(link(code));
    expect(get().isAuthenticated).toBe(false);
    expect(requests.includes('/auth/v1/token')).toBe(outcome === 'failed');
    if (outcome === 'failed') expect(out.lines('warn').some((l) => l.startsWith('[Selvane] OAuth sign-in failed:'))).toBe(true);
    if (outcome === 'ignored') expect(out.lines('warn')).toContain('[Selvane] A sign-in link arrived while no sign-in was started here; it was ignored.');
  });

  it('forgotPassword asks for the reset mail on the auxiliary client with the reset page as its return', async () => {
    const me = await account('reset');
    const addresses: URL[] = [];
    await startedPage([], addresses);
    await get().forgotPassword(me.email);
    const mails = (await (await cloud.server.hook('mails')).json()) as { to: string; link: string }[];
    expect(mails.some((m) => m.to === me.email)).toBe(true);
    const { siteUrl } = await import('../lib/workspaces');
    const recover = addresses.find((a) => a.pathname === '/auth/v1/recover')!;
    expect(recover.searchParams.get('redirect_to')).toBe(`${siteUrl()}/reset-password.html`);
    expect(get().isAuthenticated).toBe(false);
  });
});

describe.skipIf(!hasCloudServer)('vault key, sign-out and the next sign-in', () => {
  it('signing out inside a program and in again opens the personal vault; each account gets its own vault key and AI keys', async () => {
    const [a, b] = [await account('first'), await account('second')];
    await startedPage();
    await get().login(b.email, b.password);
    await signedInFully(b.userId);
    await page!.db.setSetting('anthropic_api_key', 'key-of-b');
    await get().logout();

    await get().login(a.email, a.password);
    await signedInFully(a.userId);
    await page!.db.setSetting('anthropic_api_key', 'key-of-a');
    await page!.db.setSetting('gemini_api_key', 'gemini-of-a');
    await get().setActiveScope({ kind: 'workspace', workspaceId: 'prog-1', name: 'Program' });
    expect(page!.db.getActiveScope()).toEqual({ kind: 'workspace', workspaceId: 'prog-1' });
    await get().logout();
    const out = get();
    expect([out.isAuthenticated, out.authUser, out.apiKey, out.geminiKey, out.selectedProcId, out.procedures]).toEqual([false, null, '', '', null, []]);
    expect(page!.storage.getItem('dovel_active_scope')).toBeNull();
    expect(page!.db.hasVaultKey()).toBe(false);

    // The same account again: its personal vault, not the program's left open under "personal".
    await get().login(a.email, a.password);
    await signedInFully(a.userId);
    expect(page!.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    await vi.waitFor(() => expect([get().apiKey, get().geminiKey]).toEqual(['key-of-a', 'gemini-of-a']));
    await get().logout();

    await get().login(b.email, b.password);
    await signedInFully(b.userId);
    expect(page!.db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
    await vi.waitFor(() => expect([get().activeScope, get().apiKey, get().geminiKey]).toEqual(['personal', 'key-of-b', '']));
    // The key is the account's device secret, not its id.
    const [{ value }] = await page!.db.getPersonalHandle().select<{ value: string }>("SELECT value FROM settings WHERE key = 'anthropic_api_key'");
    page!.db.setVaultPassphrase(b.userId);
    expect(await page!.db.decryptValue(value)).toBe(page!.db.UNVERIFIED_PLACEHOLDER);
    page!.db.setVaultPassphrase(await page!.db.getVaultSecret(b.userId));
    expect(await page!.db.decryptValue(value)).toBe('key-of-b');
  });

  it('an edit still held back is handed on while its account is signed in, before sign-out ends', async () => {
    const me = await account('pending');
    await startedPage();
    await get().login(me.email, me.password);
    await signedInFully(me.userId);
    const { debounceByKey } = await import('./debounce');
    const ranFor: (string | null)[] = [];
    debounceByKey('shared_pending', () => ranFor.push(page!.db.getCurrentUserId()));
    await get().logout();
    expect(ranFor).toEqual([me.userId]);
  });

  it('a secret store that fails is logged and the session applies with the vault locked', async () => {
    const me = await account('locked');
    const { page, out } = await startedPage();
    mkdirSync(join(page.vaultFolder, 'vault-secrets.json'));
    await get().login(me.email, me.password);
    expect(get().isAuthenticated).toBe(true);
    expect(page.db.hasVaultKey()).toBe(false);
    expect(out.lines('error').some((l) => l.startsWith('[Selvane] The vault key could not be read from the system keyring:'))).toBe(true);
  });
});
