import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer } from './helpers/cloud';

let cloud: CloudServer;
beforeAll(async () => {
  cloud = await startCloud();
});
afterAll(async () => {
  await cloud?.stop();
});

describe('password sign-in', () => {
  it('gives a session for the right password and invalid_credentials for a wrong one', async () => {
    const acct = await cloud.account();
    const c = cloud.client();
    const ok = await c.auth.signInWithPassword({ email: acct.email, password: acct.password });
    expect(ok.error).toBeNull();
    expect(ok.data.session?.access_token).toBeTruthy();
    expect(ok.data.user?.id).toBe(acct.id);
    const { data: userData } = await c.auth.getUser();
    expect(userData.user?.email).toBe(acct.email);

    const bad = await cloud.client().auth.signInWithPassword({ email: acct.email, password: 'not-the-password' });
    expect(bad.data.session).toBeNull();
    expect(bad.error?.code).toBe('invalid_credentials');
    expect(bad.error?.status).toBe(400);
  });
});

describe('refresh tokens', () => {
  it('rotate on refresh; a token sent again within 10 s gets the same session, a later reuse ends it', async () => {
    const acct = await cloud.account();
    const { data: s1 } = await acct.client.auth.getSession();
    const first = s1.session!.refresh_token;
    const r1 = await acct.client.auth.refreshSession();
    expect(r1.error).toBeNull();
    const second = r1.data.session!.refresh_token;
    expect(second).not.toBe(first);
    expect(r1.data.session!.access_token).toBeTruthy();

    // The answer to the first trade was lost: the same token again, at once, continues the session.
    const retried = await cloud.client().auth.refreshSession({ refresh_token: first });
    expect(retried.error).toBeNull();
    expect(retried.data.user?.id).toBe(acct.id);
    expect(retried.data.session!.refresh_token).not.toBe(second);

    // Past the reuse interval, reuse is taken as theft: the whole session ends, the newer tokens too.
    cloud.sql(`update auth.refresh_tokens set updated_at = now() - interval '11 seconds' where token = private.sha256_hex('${first}')`);
    const reuse = await cloud.client().auth.refreshSession({ refresh_token: first });
    expect(reuse.data.session).toBeNull();
    expect([reuse.error?.status, reuse.error?.code]).toEqual([400, 'refresh_token_already_used']);
    for (const token of [second, retried.data.session!.refresh_token]) {
      const after = await cloud.client().auth.refreshSession({ refresh_token: token });
      expect([after.error?.status, after.error?.code]).toEqual([400, 'refresh_token_not_found']);
    }
  });

  it('a traded token sent again gets one successor only, and the session keeps one live refresh token', async () => {
    const refresh = (token: string) => cloud.client().auth.refreshSession({ refresh_token: token });
    const sessionOf = (token: string) =>
      cloud.sql(`select session_id from auth.refresh_tokens where token = private.sha256_hex('${token}')`);
    const live = (session: string) =>
      cloud.sql(`select token from auth.refresh_tokens where session_id = '${session}' and not revoked order by id`);
    const hash = (token: string) => cloud.sql(`select private.sha256_hex('${token}')`);
    // Sent again "at once": the trade is stamped now, whatever the load on this machine.
    const again = (token: string) => {
      cloud.sql(`update auth.refresh_tokens set updated_at = now() where token = private.sha256_hex('${token}')`);
      return refresh(token);
    };
    // A session whose first token was traded and then sent again at once (the answer to the trade was lost).
    const retriedSession = async () => {
      const acct = await cloud.account();
      const first = (await acct.client.auth.getSession()).data.session!.refresh_token;
      const session = sessionOf(first);
      const traded = (await refresh(first)).data.session!.refresh_token;
      const retried = await again(first);
      expect(retried.error).toBeNull();
      const successor = retried.data.session!.refresh_token;
      expect(live(session)).toBe(hash(successor));
      return { first, session, traded, successor };
    };

    // The second successor continues the session, which still has a single live token.
    const kept = await retriedSession();
    const next = await refresh(kept.successor);
    expect(next.error).toBeNull();
    expect(live(kept.session)).toBe(hash(next.data.session!.refresh_token));

    // The traded token a third time, or the successor that was given way, is reuse: the session ends.
    for (const pick of ['first', 'traded'] as const) {
      const s = await retriedSession();
      const reuse = await (pick === 'first' ? again : refresh)(s[pick]);
      expect([pick, reuse.error?.code]).toEqual([pick, 'refresh_token_already_used']);
      expect([pick, live(s.session)]).toEqual([pick, '']);
      expect([pick, (await refresh(s.successor)).error?.code]).toEqual([pick, 'refresh_token_not_found']);
    }
  });

  it('sign-out ends the session so its refresh token no longer works', async () => {
    const acct = await cloud.account();
    const { data } = await acct.client.auth.getSession();
    const token = data.session!.refresh_token;
    expect((await acct.client.auth.signOut()).error).toBeNull();
    const r = await cloud.client().auth.refreshSession({ refresh_token: token });
    expect(r.error).not.toBeNull();
  });
});

async function providerCode(email: string, password: string, verifierStore: Map<string, string>) {
  const c = cloud.client({ flowType: 'pkce', storage: verifierStore });
  const { data, error } = await c.auth.signInWithOAuth({
    provider: 'github',
    options: { skipBrowserRedirect: true, redirectTo: `${cloud.url}/site/auth-callback.html` },
  });
  expect(error).toBeNull();
  const page = await (await fetch(data.url!)).text();
  const flow = /name="flow" value="([^"]+)"/.exec(page)?.[1];
  expect(flow).toBeTruthy();
  const res = await fetch(`${cloud.url}/auth/v1/authorize/local`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ flow: flow!, email, password }).toString(),
  });
  return { client: c, res };
}

describe('provider sign-in with code exchange', () => {
  it('exchanges the code only with the verifier of the flow that made it', async () => {
    const acct = await cloud.account();
    const store = new Map<string, string>();
    const { client, res } = await providerCode(acct.email, acct.password, store);
    expect(res.status).toBe(303);
    const location = new URL(res.headers.get('location')!);
    expect(location.pathname).toBe('/site/auth-callback.html');
    const code = location.searchParams.get('code')!;

    // Another client (its own verifier) cannot use the code, and the attempt spends it.
    const thief = cloud.client({ flowType: 'pkce', storage: new Map([['x', 'y']]) });
    await thief.auth.signInWithOAuth({ provider: 'github', options: { skipBrowserRedirect: true } });
    const stolen = await thief.auth.exchangeCodeForSession(code);
    expect(stolen.data.session).toBeNull();
    expect(stolen.error).not.toBeNull();

    const store2 = new Map<string, string>();
    const second = await providerCode(acct.email, acct.password, store2);
    const code2 = new URL(second.res.headers.get('location')!).searchParams.get('code')!;
    const ok = await second.client.auth.exchangeCodeForSession(code2);
    expect(ok.error).toBeNull();
    expect(ok.data.user?.id).toBe(acct.id);
    // a code works once
    expect((await second.client.auth.exchangeCodeForSession(code2)).error).not.toBeNull();
    expect(client).toBeTruthy();
  });

  it('refuses a wrong password on the provider page without issuing a code', async () => {
    const acct = await cloud.account();
    const { res } = await providerCode(acct.email, 'wrong-password', new Map());
    expect(res.status).toBe(401);
    expect(res.headers.get('location')).toBeNull();
  });
});

describe('password reset mail', () => {
  it('sends a link that signs the account in on the reset page, where a new password can be set', async () => {
    const acct = await cloud.account();
    const aux = cloud.client();
    const r = await aux.auth.resetPasswordForEmail(acct.email, { redirectTo: `${cloud.url}/site/reset-password.html` });
    expect(r.error).toBeNull();
    const mails = (await (await cloud.hook('mails')).json()) as { to: string; link: string }[];
    const mail = mails.find((m) => m.to === acct.email)!;
    expect(mail).toBeTruthy();
    const res = await fetch(mail.link, { redirect: 'manual' });
    expect(res.status).toBe(303);
    const loc = new URL(res.headers.get('location')!);
    expect(loc.pathname).toBe('/site/reset-password.html');
    const hash = new URLSearchParams(loc.hash.slice(1));
    const token = hash.get('access_token')!;
    const put = await fetch(`${cloud.url}/auth/v1/user`, {
      method: 'PUT',
      headers: { Authorization: `Bearer ${token}`, apikey: cloud.anonKey, 'Content-Type': 'application/json' },
      body: JSON.stringify({ password: 'brand-new-password' }),
    });
    expect(put.status).toBe(200);
    const again = await cloud.client().auth.signInWithPassword({ email: acct.email, password: 'brand-new-password' });
    expect(again.error).toBeNull();
    // the link works once
    const reuse = await fetch(mail.link, { redirect: 'manual' });
    expect(reuse.headers.get('location')).toContain('error=access_denied');
  });

  it('answers the same for an unknown address and sends nothing', async () => {
    const r = await cloud.client().auth.resetPasswordForEmail('nobody@example.test');
    expect(r.error).toBeNull();
    const mails = (await (await cloud.hook('mails')).json()) as { to: string }[];
    expect(mails.some((m) => m.to === 'nobody@example.test')).toBe(false);
  });
});

describe('sign-in limits', () => {
  it('refuses further password attempts for an account after ten failures, even the right one', async () => {
    const acct = await cloud.account();
    for (let i = 0; i < 10; i++) {
      const r = await cloud.client().auth.signInWithPassword({ email: acct.email, password: `wrong-${i}` });
      expect(r.error?.code).toBe('invalid_credentials');
    }
    const blocked = await cloud.client().auth.signInWithPassword({ email: acct.email, password: acct.password });
    expect(blocked.error?.status).toBe(429);
    expect(blocked.data.session).toBeNull();
  });
});

describe('redirects', () => {
  it('never sends the browser to an address outside this server, the site or the app scheme', async () => {
    const c = cloud.client({ flowType: 'pkce' });
    for (const target of ['https://evil.example/steal', `${cloud.url}.evil.example/x`, `${cloud.url}/site/x\r\nSet-Cookie: a=b`]) {
      const { data } = await c.auth.signInWithOAuth({ provider: 'github', options: { skipBrowserRedirect: true, redirectTo: target } });
      const page = await (await fetch(data.url!)).text();
      const flow = /name="flow" value="([^"]+)"/.exec(page)![1];
      const acct = await cloud.account();
      const res = await fetch(`${cloud.url}/auth/v1/authorize/local`, {
        method: 'POST',
        redirect: 'manual',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams({ flow, email: acct.email, password: acct.password }).toString(),
      });
      const loc = new URL(res.headers.get('location')!);
      expect(loc.origin + loc.pathname).toBe(`${cloud.url}/site/auth-callback.html`);
      expect(res.headers.get('set-cookie')).toBeNull();
    }
  });
});
