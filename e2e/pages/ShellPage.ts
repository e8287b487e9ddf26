/** The application shell: the sidebar with its profile header and navigation, and the main pane. */
import { waitFor, type SelvaneApp } from '../harness';
import { Screen } from './locate';

export class ShellPage extends Screen {
  /**
   * Opens the test build's host page of the whole shell (src/app/shell/AppShell.host.tsx) with its seeded
   * vault, and waits until the seeding has ended; a seeding error fails with its text.
   */
  static async openSeededHost(app: SelvaneApp, params: Record<string, number>, timeoutMs: number): Promise<ShellPage> {
    await app.main.openHost('AppShell', params);
    await waitFor(
      'the seeded shell',
      async () =>
        (await app.evaluate<string | null>('return document.querySelector("[data-host-ready]") ? "ok" : document.querySelector("[role=alert]")?.textContent ?? null;')) ??
        undefined,
      timeoutMs,
    );
    return new ShellPage(app);
  }

  async waitUntilShown(timeoutMs = 30000): Promise<this> {
    await this.find('button', 'Log Out', timeoutMs);
    return this;
  }

  /** The navigation entries (views and the import action), in order. */
  async navEntries(): Promise<string[]> {
    const views = await this.namesOf('link');
    const actions = (await this.namesOf('button')).filter((n) => n.startsWith('Import Op Report'));
    return [...views, ...actions];
  }

  async currentEntry(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[aria-current="page"]')?.textContent ?? null;`);
  }

  open(entry: string): Promise<void> {
    return this.click('link', entry);
  }

  /** The bold name line of the profile header. */
  nameLine(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('aside .sidebar-name')?.textContent ?? '';`);
  }

  /** What the profile picture tile shows: initials, or "" when it shows a picture. */
  async initials(): Promise<string> {
    return this.text('button', 'Profile photo');
  }

  /** The main screen's name, as its placeholder or page announces it. */
  mainScreen(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('main [data-view]')?.getAttribute('data-view') ?? null;`);
  }

  /** Presses "Log Out"; the native confirmation box opens (answer it through the window). */
  pressLogOut(): Promise<void> {
    return this.click('button', 'Log Out');
  }

  /** Waits until the shell is gone. */
  waitUntilGone(): Promise<true> {
    return waitFor('the shell to close', async () => ((await this.count('button', 'Log Out')) === 0 ? true : undefined), 20000);
  }
}
