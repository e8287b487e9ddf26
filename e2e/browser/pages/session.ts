/** An account made on the local backend and a sign-in through the page's gates, as the browser tests start. */
import type { Page } from 'playwright-core';
import { Shell } from './Shell';
import { ProfileScreen, SignInScreen } from './SignInScreen';

/** Signs an account up on the backend; answers its user id. */
export async function signUpAccount(cloud: { url: string; anonKey: string; sql(query: string): string }, email: string, password: string): Promise<string> {
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, data: { full_name: 'Ana Roe' } }),
  });
  if (!res.ok) throw new Error(`sign-up failed: ${await res.text()}`);
  return cloud.sql(`select id from auth.users where email = '${email}'`);
}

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
