// Start-up through the store in the real window: the vault opened by
// initApp (or the database error screen with the error's text), a kept
// session restored after a reload, and a sign-in link from a second launch
// while no sign-in is pending.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { cloudBinary, startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { existsSync } from 'node:fs';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { SignInPage } from '../pages';

const hasCloud = existsSync(cloudBinary());
const vaultFolder = (home: TempHome) => join(home.env.XDG_CONFIG_HOME, 'com.selvane.app');

let cloud: CloudServer | undefined;
let app: SelvaneApp | undefined;
let home: TempHome | undefined;
beforeAll(async () => {
  if (hasCloud) cloud = await startCloud();
}, 120_000);
afterAll(() => cloud?.stop());
afterEach(async () => {
  await app?.close();
  app = undefined;
  home?.remove();
  home = undefined;
});

const cloudEnv = () => ({ SELVANE_CLOUD_URL: cloud!.url, SELVANE_CLOUD_ANON_KEY: cloud!.anonKey, SELVANE_WEB_CONSOLE: '1' });

/** Waits until the page has opened a vault `times` times since launch (its scope log line). */
function vaultOpened(a: SelvaneApp, times = 1): Promise<true> {
  return waitFor('the vault to open', async () =>
    a.consoleMessages().filter((m) => m.includes('[Selvane] DB scope: personal')).length >= times ? true : undefined,
  );
}

async function vaultOwner(a: SelvaneApp): Promise<string | null> {
  const out = await a.invoke('plugin:sql|select', {
    db: 'sqlite:selvane.db',
    query: "SELECT value FROM _vault_meta WHERE key = 'owner_user_id'",
    values: [],
  });
  if (!out.ok) throw new Error(`select failed: ${String(out.error)}`);
  return (out.value as { value: string }[])[0]?.value ?? null;
}

describe.skipIf(!hasCloud)('start-up in the window', () => {
  test('opens the default vault through initApp, signed out', async () => {
    app = await SelvaneApp.launch({ env: cloudEnv() });
    await vaultOpened(app);
    await new SignInPage(app).waitUntilShown();
    expect(await vaultOwner(app)).toBeNull();
    expect(app.consoleMessages().some((m) => m.includes('[Selvane] DB scope: personal'))).toBe(true);
  });

  test('a vault that cannot be opened is logged with its error; signed out, the sign-in screen comes first', async () => {
    home = makeTempHome();
    mkdirSync(join(vaultFolder(home), 'selvane.db'), { recursive: true });
    app = await SelvaneApp.launch({ home, env: cloudEnv() });
    const logged = await waitFor('the failed open in the log', async () =>
      app!.consoleMessages().find((m) => m.includes('[Selvane] DB init failed:')),
    );
    expect(logged.length).toBeGreaterThan('[Selvane] DB init failed:'.length + 6);
    // The database error screen itself shows once signed in (vault.e2e.test.ts).
    await new SignInPage(app).waitUntilShown();
  });

  test('a kept session is restored after a reload: the account personal vault opens', async () => {
    const account = await cloud!.account('kept');
    app = await SelvaneApp.launch({ env: cloudEnv() });
    await vaultOpened(app);
    // The session as the page's client keeps it, made by a sign-in of a client of the same backend.
    const kept = new Map<string, string>();
    const client = cloud!.client({ flowType: 'pkce', storage: kept });
    const { error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
    expect(error).toBeNull();
    const [key, value] = [...kept.entries()].find(([k]) => k.endsWith('-auth-token'))!;
    await app.evaluate('localStorage.setItem(arguments[0], arguments[1]); return null;', key, value);
    await app.main.reload();
    await vaultOpened(app, 2);
    expect(await waitFor('the account vault', async () => (await vaultOwner(app!)) ?? undefined)).toBe(account.id);
  });

  test('a sign-in link from a second launch, with no sign-in pending, changes nothing', async () => {
    app = await SelvaneApp.launch({ env: cloudEnv(), sessionBus: true });
    await vaultOpened(app);
    const second = await app.launchAgain(['selvane://auth/callback?code=handed-in-by-another-program']);
    expect(second.code).toBe(0);
    await waitFor('the link to reach the page', async () =>
      app!.consoleMessages().some((m) => m.includes('[Selvane] A sign-in link arrived while no sign-in was started here; it was ignored.'))
        ? true
        : undefined,
    );
    expect(await vaultOwner(app)).toBeNull();
    expect(cloud!.log()).not.toContain('handed-in-by-another-program');
    expect(app.consoleMessages().some((m) => m.includes('OAuth sign-in failed'))).toBe(false);
  });
});
