/** The sidebar's vault switcher: its label, its menu of vaults and programs, and the presence line. */
import { waitFor } from '../harness';
import { Screen } from './locate';

const TRIGGER_TITLE = 'Switch between your vault and a shared program';

export class WorkspaceSwitcherPage extends Screen {
  private trigger(): Promise<string> {
    return waitFor('the workspace switcher', async () =>
      (await this.app.session.findByScript('return document.querySelector(`button[title="${arguments[0]}"]`)', TRIGGER_TITLE)) ?? undefined,
    );
  }

  /** The trigger's label: "My Vault", a program's name, or "Switching…". */
  async label(): Promise<string> {
    await this.trigger();
    return this.app.evaluate<string>(
      'return document.querySelector(`button[title="${arguments[0]}"]`)?.innerText.trim() ?? "";',
      TRIGGER_TITLE,
    );
  }

  async waitForLabel(label: string, timeoutMs = 30000): Promise<void> {
    let last = '';
    await waitFor(`the switcher to read "${label}"`, async () => {
      last = await this.label().catch(() => '');
      return last === label ? true : undefined;
    }, timeoutMs).catch((e: unknown) => {
      throw new Error(`${String(e)} (it reads "${last}")`, { cause: e });
    });
  }

  async openMenu(): Promise<void> {
    if ((await this.count('menu', 'Vaults')) === 0) await this.app.session.click(await this.trigger());
    await this.find('menu', 'Vaults');
  }

  /** The menu's rows as shown, e.g. ["✓ My Vault", "Programs", "Knee Program OWNER", "Manage programs…"]. */
  async menuRows(): Promise<string[]> {
    await this.openMenu();
    return this.app.evaluate<string[]>(
      `return [...document.querySelector('[role="menu"][aria-label="Vaults"]').children]
         .filter((r) => r.getAttribute('role') !== 'separator')
         .map((r) => (r.getAttribute('aria-checked') === 'true' ? '✓ ' : '') + (r.children.length ? [...r.children].map((c) => c.textContent.trim()).filter(Boolean).join(' ') : r.textContent.trim()));`,
    );
  }

  /** Opens a vault from the menu ("My Vault" or a program's name) and waits for the label. */
  async choose(name: string): Promise<void> {
    await this.openMenu();
    const row = await waitFor(`the menu row "${name}"`, async () =>
      (await this.app.session.findByScript(
        `return [...document.querySelectorAll('[aria-label="Vaults"] [role="menuitemradio"]')].find((r) => r.querySelector('.ws-menu-name')?.textContent === arguments[0]) ?? null;`,
        name,
      )) ?? undefined,
    );
    await this.app.session.click(row);
    await this.waitForLabel(name, 60000);
  }

  async openManager(): Promise<void> {
    await this.openMenu();
    await this.click('menuitem', 'Manage programs…');
  }

  /** The green "… is here" line, or "" when none shows. */
  presenceLine(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('[aria-label="Sidebar"] [title] > .ws-presence-dot')?.parentElement.innerText.trim() ?? '';`);
  }
}
