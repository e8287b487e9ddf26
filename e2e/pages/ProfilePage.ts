/** The profile completion screen. */
import { waitFor } from '../harness';
import { Screen, elementRef } from './locate';

export interface ProfileEntry {
  first?: string;
  last?: string;
  role?: string;
  subspecialty?: string;
  institution?: string;
}

export class ProfilePage extends Screen {
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('button', 'Continue to Selvane', timeoutMs);
    return this;
  }

  async names(): Promise<{ first: string; last: string }> {
    return { first: await this.value('First name'), last: await this.value('Last name') };
  }

  private async choose(label: string, option: string): Promise<void> {
    const select = await this.find('combobox', label);
    await this.app.evaluate(
      `const [select, option] = arguments;
       const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       setter.call(select, [...select.options].find((o) => o.textContent === option).value);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return null;`,
      elementRef(select),
      option,
    );
  }

  async fill(entry: ProfileEntry): Promise<void> {
    if (entry.first !== undefined) await this.type('First name', entry.first);
    if (entry.last !== undefined) await this.type('Last name', entry.last);
    if (entry.role !== undefined) await this.choose('Role', entry.role);
    if (entry.subspecialty !== undefined) await this.choose('Subspecialty', entry.subspecialty);
    if (entry.institution !== undefined) await this.type('Institution', entry.institution);
  }

  /** Ticks ("true") or unticks a consent: "terms" or "disclaimer". */
  async agree(which: 'terms' | 'disclaimer', on = true): Promise<void> {
    const index = which === 'terms' ? 0 : 1;
    const box = await waitFor('the consent boxes', async () =>
      (await this.app.session.elementByScript(
        `const boxes = [...document.querySelectorAll('form input[type=checkbox]')]; return boxes.length === 2 ? boxes[arguments[0]] : null;`,
        index,
      )) ?? undefined,
    );
    const checked = await this.app.evaluate<boolean>('return arguments[0].checked;', elementRef(box));
    if (checked !== on) await this.app.session.click(box);
  }

  submit(): Promise<void> {
    return this.click('button', 'Continue to Selvane');
  }

  signOutInstead(): Promise<void> {
    return this.click('button', 'Sign out instead');
  }

  async error(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('form [role=alert]')?.textContent ?? null;`);
  }

  /** Waits for the error line to read `text`. */
  waitForError(text: string): Promise<true> {
    return waitFor(`the profile error "${text}"`, async () => ((await this.error()) === text ? true : undefined));
  }
}
