/** The sign-in screen as the user sees it. */
import { waitFor } from '../harness';
import { Screen, elementRef } from './locate';

export class SignInPage extends Screen {
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('button', 'Sign in', timeoutMs);
    return this;
  }

  email(): Promise<string> {
    return this.value('Email');
  }

  async emailHasFocus(): Promise<boolean> {
    const field = await this.find('textbox', 'Email');
    return this.app.evaluate<boolean>('return document.activeElement === arguments[0];', elementRef(field));
  }

  async fill(email: string, password: string): Promise<void> {
    await this.type('Email', email);
    await this.type('Password', password);
  }

  /** Ticks or unticks "Remember me on this device". */
  async remember(on: boolean): Promise<void> {
    const box = await this.find('checkbox', 'Remember me on this device');
    const checked = await this.app.evaluate<boolean>('return arguments[0].checked;', elementRef(box));
    if (checked !== on) await this.app.session.click(box);
  }

  submit(): Promise<void> {
    return this.click('button', 'Sign in');
  }

  async signIn(email: string, password: string): Promise<void> {
    await this.fill(email, password);
    await this.submit();
  }

  /** The error line under the form, waiting for it (null when none shows within the time). */
  async error(timeoutMs = 15000): Promise<string | null> {
    return waitFor('the sign-in error', async () => {
      const found = await this.app.evaluate<string | null>(
        `const form = [...document.querySelectorAll('form')].find((f) => f.getAttribute('aria-label') === 'Sign in');
         const alerts = form ? [...form.querySelectorAll('[role=alert]')] : [];
         return alerts.length ? alerts[alerts.length - 1].textContent : null;`,
      );
      return found ?? undefined;
    }, timeoutMs).catch(() => null);
  }

  openSignUp(): Promise<void> {
    return this.click('button', 'Sign up free');
  }

  continueWith(provider: string): Promise<void> {
    return this.click('button', `Continue with ${provider}`);
  }

  providerButtonText(provider: string): Promise<string> {
    return this.text('button', `Continue with ${provider}`);
  }
}
