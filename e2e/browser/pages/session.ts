/**
 * How a browser test starts signed in: a private local backend with a new
 * account, the built page served from 127.0.0.1, headless Chromium given the
 * backend as run-time settings, and a sign-in through the page's gates.
 */
import type { Page } from 'playwright-core';
import { startCloud, type CloudServer } from '../../../cloud/tests/helpers/cloud';
import { signUp } from '../../harness/account';
import { BrowserRun, distDir, serveStatic, type StaticServer } from '../harness';
import { Shell } from './Shell';
import { ProfileScreen, SignInScreen } from './SignInScreen';

/** Signs in on the page and completes the profile when it is asked for; ends on the shell. */
export async function signInThroughTheGates(page: Page, email: string, password: string): Promise<Shell> {
  const shell = new Shell(page);
  await new SignInScreen(page).waitUntilShown();
  await new SignInScreen(page).signIn(email, password);
  const profile = new ProfileScreen(page);
  await Promise.race([profile.waitUntilShown(), shell.waitUntilShown()]);
  if (await page.getByRole('button', { name: 'Continue to Selvane' }).isVisible()) {
    await profile.complete({ role: 'Attending', subspecialty: 'Trauma' });
  }
  await shell.waitUntilShown();
  return shell;
}

export interface SignedInBrowser {
  cloud: CloudServer;
  site: StaticServer;
  run: BrowserRun;
  shell: Shell;
  close(): Promise<void>;
}

/** A new account (its cloud rows seeded by `seed` before the page opens), signed in in a fresh browser. */
export async function openSignedIn(email: string, password: string, seed?: (cloud: CloudServer, userId: string) => void): Promise<SignedInBrowser> {
  const cloud = await startCloud();
  const userId = await signUp(cloud, email, password);
  seed?.(cloud, userId);
  const site = await serveStatic(distDir);
  const run = await BrowserRun.launch({ runtime: { cloudUrl: cloud.url, cloudAnonKey: cloud.anonKey } });
  await run.page.goto(`${site.url}/`);
  const shell = await signInThroughTheGates(run.page, email, password);
  return {
    cloud,
    site,
    run,
    shell,
    async close() {
      await run.close();
      await site.close();
      await cloud.stop();
    },
  };
}
