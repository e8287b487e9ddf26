/** The screens a new account passes on its way into the shell. */
import type { SelvaneApp } from '../harness';
import { ProfilePage } from './ProfilePage';
import { ShellPage } from './ShellPage';
import { SignInPage } from './SignInPage';

/** Signs in, completes the profile as an attending in trauma, and waits for the shell. */
export async function signInAsNewUser(app: SelvaneApp, email: string, password: string): Promise<ShellPage> {
  await (await new SignInPage(app).waitUntilShown()).signIn(email, password);
  const profile = await new ProfilePage(app).waitUntilShown();
  await profile.fill({ role: 'Attending', subspecialty: 'Trauma' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  return new ShellPage(app).waitUntilShown();
}
