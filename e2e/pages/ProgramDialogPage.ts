/** The program manager ("Shared Programs"): its tabs, the create and join forms, the consent step and one program's detail. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class ProgramDialogPage extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('heading', 'Shared Programs', timeoutMs);
    return this;
  }

  async tab(name: 'My programs' | 'Create' | 'Join with a link'): Promise<void> {
    await this.click('tab', name);
  }

  /** Creates a program from the Create tab, agreeing to the sharing notice when it is asked for. */
  async createProgram(name: string, institution = '', { atConsent }: { atConsent?: () => Promise<void> } = {}): Promise<void> {
    await this.tab('Create');
    await this.type('Program name', name);
    if (institution) await this.type('Institution (optional)', institution);
    await this.click('button', 'Create program');
    await waitFor('the consent or the new program', async () =>
      (await this.shows('Before you continue')) || (await this.count('status')) > 0 ? true : undefined,
    );
    if (await this.shows('Before you continue')) {
      await atConsent?.();
      await this.acceptConsent('Create program');
    }
  }

  async joinWith(link: string): Promise<void> {
    await this.tab('Join with a link');
    await this.type('Invite link', link);
    await this.click('button', 'Request to join');
  }

  async acceptConsent(button: 'Create program' | 'Continue'): Promise<void> {
    await this.click('checkbox', 'I understand what becomes visible to other members, and that I am responsible for what I share.');
    const accept = await waitFor('the consent button', async () =>
      (await this.app.session.findByScript(
        `return [...document.querySelectorAll('.ws-consent button')].find((b) => b.textContent.trim() === arguments[0]) ?? null;`,
        button,
      )) ?? undefined,
    );
    await this.app.session.click(accept);
  }

  /** The green notice strip, or "" when none shows. */
  async notice(): Promise<string> {
    return (await this.count('status')) > 0 ? (await this.text('status')).trim() : '';
  }

  async waitForNotice(text: string, timeoutMs = 20000): Promise<void> {
    await waitFor(`the notice "${text}"`, async () => ((await this.notice()) === text ? true : undefined), timeoutMs);
  }

  /** The name of the program whose detail shows, or "" on the list. */
  detailName(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('[role="dialog"] h3')?.textContent ?? '';`);
  }

  /** The member rows of the detail: name and role tag. */
  members(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[role="dialog"] section[aria-label="Members"] li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim());`,
    );
  }

  /** Presses "Create link" (or "Replace link") in a program's detail. */
  async makeInviteLink(): Promise<void> {
    await this.click('button', (await this.count('button', 'Replace link')) > 0 ? 'Replace link' : 'Create link');
  }

  /** Opens a program of the list by its name. */
  async openProgram(name: string): Promise<void> {
    const row = await waitFor(`the program "${name}" in the list`, async () =>
      (await this.app.session.findByScript(
        `return [...document.querySelectorAll('[aria-label="Your programs"] button')].find((b) => b.querySelector('.ws-list-name')?.textContent === arguments[0]) ?? null;`,
        name,
      )) ?? undefined,
    );
    await this.app.session.click(row);
    await waitFor(`the detail of "${name}"`, async () => ((await this.detailName()) === name ? true : undefined));
  }

  /** The lines under the invite link naming who used a link, or [] while none shows. */
  inviteUses(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[role="dialog"] [aria-label="Invite link used by"] li')].map((li) => li.innerText.replace(/\\s+/g, ' ').trim());`,
    );
  }

  async close(): Promise<void> {
    await this.click('button', 'Close');
    await waitFor('the manager to close', async () => ((await this.count('heading', 'Shared Programs')) === 0 ? true : undefined));
  }
}
