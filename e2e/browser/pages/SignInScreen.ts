/** The sign-in and profile-completion gates, as a user goes through them in the browser. */
import type { Page } from 'playwright-core';

export interface ProfileAnswers {
  role: string;
  subspecialty: string;
}

export class SignInScreen {
  constructor(private readonly page: Page) {}

  async waitUntilShown(timeout = 30000): Promise<this> {
    await this.page.getByRole('button', { name: 'Sign in', exact: true }).waitFor({ timeout });
    return this;
  }

  async signIn(email: string, password: string): Promise<void> {
    await this.page.getByRole('textbox', { name: 'Email' }).fill(email);
    await this.page.getByLabel('Password', { exact: true }).fill(password);
    await this.page.getByRole('button', { name: 'Sign in', exact: true }).click();
  }
}

export class ProfileScreen {
  constructor(private readonly page: Page) {}

  async waitUntilShown(timeout = 30000): Promise<this> {
    await this.page.getByRole('button', { name: 'Continue to Selvane' }).waitFor({ timeout });
    return this;
  }

  /** Chooses the role and subspecialty, ticks both consents and continues. */
  async complete(answers: ProfileAnswers): Promise<void> {
    await this.page.getByRole('combobox', { name: 'Role' }).selectOption({ label: answers.role });
    await this.page.getByRole('combobox', { name: 'Subspecialty' }).selectOption({ label: answers.subspecialty });
    const consents = this.page.locator('form').getByRole('checkbox');
    for (const box of await consents.all()) await box.check();
    await this.page.getByRole('button', { name: 'Continue to Selvane' }).click();
  }
}
