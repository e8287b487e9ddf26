/** The sidebar's surgeon list: groups, rows, the photo upload and the add-surgeon form. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class SidebarListsPage extends Screen {
  async waitForSurgeonList(timeoutMs = 15000): Promise<this> {
    await this.find('tree', 'Surgeons', timeoutMs);
    return this;
  }

  /** The group headers as shown, e.g. ["KNEE 2", "ALL SPECIALTIES 1"]. */
  groupHeaders(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[aria-label="Surgeons"] [role="button"][aria-expanded]')].map((h) => h.innerText.replace(/[▶\\s]+/g, ' ').trim());`,
    );
  }

  /** Opens a group by its header text (the name in capitals). */
  async openGroup(name: string): Promise<void> {
    const id = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('[aria-label="Surgeons"] [role="button"][aria-expanded="false"]')].find((h) => h.innerText.includes(arguments[0])) ?? null;`,
      name,
    );
    if (id) await this.app.session.click(id);
  }

  /** The surgeon rows' names of the open groups. */
  surgeonNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[aria-label="Surgeons"] [role="treeitem"]')].map((r) => r.children[1]?.firstElementChild?.textContent ?? '');`,
    );
  }

  async editPreferences(name: string): Promise<void> {
    await this.click('button', `Edit preferences of ${name}`);
  }

  async addSurgeon(name: string, specialty: string): Promise<void> {
    await this.click('button', '+ Add Surgeon');
    await this.type('Surgeon name', name);
    await this.choose('Surgeon specialty', specialty);
    await this.click('button', 'Add');
    await waitFor('the add-surgeon form to close', async () => ((await this.count('textbox', 'Surgeon name')) === 0 ? true : undefined));
  }

  /** "+ New Section" of the panel shown (evidence, video or notes), answered with a name and "Add". */
  async addSection(name: string): Promise<void> {
    const inPanel = (selector: string, text?: string) =>
      this.app.session.elementByScript(
        `const [sel, text] = arguments;
         return [...document.querySelectorAll('[aria-label="Sidebar"] .sidebar-panel ' + sel)].find((e) => text == null || e.textContent.trim() === text) ?? null;`,
        selector,
        text,
      );
    const open = await inPanel('button', '+ New Section');
    if (!open) throw new Error('No "+ New Section" in the sidebar panel.');
    await this.app.session.click(open);
    const field = await waitFor('the section name field', async () => (await inPanel('input[aria-label="Section name"]')) ?? undefined);
    await this.app.session.sendKeys(field, name);
    await this.app.session.click((await inPanel('button', 'Add'))!);
    await this.waitForText(name);
  }

  /** The texts of the panel's tree rows and headers, top to bottom. */
  panelRows(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[aria-label="Sidebar"] .sidebar-panel [role="tree"] [role="button"], [aria-label="Sidebar"] .sidebar-panel [role="treeitem"]')].map((e) => e.innerText.replace(/[▶\\s]+/g, ' ').trim());`,
    );
  }
}
