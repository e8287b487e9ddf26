/** The application shell: the sidebar navigation, its procedure tree and its favorites panel. */
import type { Locator, Page } from 'playwright-core';

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export class Shell {
  constructor(private readonly page: Page) {}

  async waitUntilShown(timeout = 30000): Promise<this> {
    await this.page.getByRole('button', { name: 'Log Out' }).waitFor({ timeout });
    return this;
  }

  /** The current navigation entry's text. */
  async currentEntry(): Promise<string | null> {
    return this.page.locator('nav [aria-current="page"]').textContent();
  }

  open(entry: string): Promise<void> {
    return this.page.getByRole('navigation', { name: 'Main navigation' }).getByRole('link', { name: entry }).click();
  }

  /** The names the favorites panel lists, in order. */
  async favorites(): Promise<string[]> {
    const rows = this.page.getByRole('list', { name: 'Starred Procedures' }).getByRole('listitem');
    return (await rows.allTextContents()).map((t) => t.trim());
  }

  emptyFavoritesShown(): Promise<boolean> {
    return this.page.getByText('Star a procedure to add it here').isVisible();
  }

  private specialtyHeader(specialty: string): Locator {
    // The header reads its name and its procedure count (an arrow before them).
    return this.page
      .getByRole('tree', { name: 'Procedures' })
      .getByRole('button', { name: new RegExp(`^\\W*${escaped(specialty)}\\s*\\d+$`, 'i') });
  }

  /** The procedure count a specialty's header shows. */
  async procedureCount(specialty: string): Promise<number> {
    const text = (await this.specialtyHeader(specialty).textContent()) ?? '';
    return Number(/(\d+)\s*$/.exec(text)?.[1] ?? NaN);
  }

  /** Expands the specialty in the procedure tree when it is closed and opens the procedure. */
  async openProcedure(specialty: string, procedure: string): Promise<void> {
    const header = this.specialtyHeader(specialty);
    if ((await header.getAttribute('aria-expanded')) !== 'true') await header.click();
    await this.page.getByRole('tree', { name: 'Procedures' }).getByRole('treeitem', { name: procedure, exact: true }).click();
  }
}
