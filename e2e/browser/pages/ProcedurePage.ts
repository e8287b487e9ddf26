/** The procedure page with its top bar: tabs, rename, star and "More actions". */
import type { Page } from 'playwright-core';

export class ProcedurePage {
  constructor(private readonly page: Page) {}

  async waitUntilShown(timeout = 30000): Promise<this> {
    await this.page.getByRole('tablist', { name: 'Procedure sections' }).waitFor({ timeout });
    return this;
  }

  tabs(): Promise<string[]> {
    return this.page.getByRole('tab').allTextContents();
  }

  selectedTab(): Promise<string | null> {
    return this.page.locator('[role="tab"][aria-selected="true"]').textContent();
  }

  clickTab(label: string): Promise<void> {
    return this.page.getByRole('tab', { name: label, exact: true }).click();
  }

  async keyOnTab(label: string, key: string): Promise<void> {
    const tab = this.page.getByRole('tab', { name: label, exact: true });
    await tab.focus();
    await tab.press(key);
  }

  async title(): Promise<string> {
    return (await this.page.locator('header h1').textContent()) ?? '';
  }

  /** Clicks the name, types the text into the rename field and ends with a key (Enter or Escape). */
  async rename(text: string, key: 'Enter' | 'Escape'): Promise<void> {
    await this.page.locator('header h1').click();
    const field = this.page.getByRole('textbox', { name: 'Procedure name' });
    await field.fill(text);
    await field.press(key);
    await field.waitFor({ state: 'detached' });
  }

  async star(): Promise<void> {
    await this.page.getByRole('button', { name: /^(Add to|Remove from) favorites$/ }).click();
  }

  starred(): Promise<boolean> {
    return this.page.getByRole('button', { name: 'Remove from favorites' }).isVisible();
  }

  /** Opens "More actions" and presses "Delete Procedure…"; the browser's confirm box is answered with `accept`. */
  async delete(accept: boolean): Promise<string> {
    let message = '';
    this.page.once('dialog', (d) => {
      message = d.message();
      void (accept ? d.accept() : d.dismiss());
    });
    await this.page.getByRole('button', { name: 'More actions' }).click();
    await this.page.getByRole('menuitem', { name: 'Delete Procedure…' }).click();
    return message;
  }

  // ---- the positioning tab

  /** Clicks the thumbnail of a position (its tooltip is the position's name). */
  clickPositionThumbnail(name: string): Promise<void> {
    return this.page.getByRole('button').and(this.page.getByTitle(name, { exact: true })).click();
  }

  /** The preview's heading and whether its picture decoded. */
  positionPreview(): Promise<{ name: string; decoded: boolean } | null> {
    return this.page.evaluate(() => {
      const box = document.querySelector('[data-testid="position-preview"]');
      if (!box) return null;
      const img = box.querySelector('img');
      return { name: box.querySelector('strong')?.textContent ?? '', decoded: !!img && img.complete && img.naturalWidth > 0 };
    });
  }

  selectedOption(label: string): Promise<string> {
    return this.page.getByRole('combobox', { name: label, exact: true }).evaluate((el) => (el as HTMLSelectElement).selectedOptions[0]?.textContent ?? '');
  }

  optionsOf(label: string): Promise<string[]> {
    return this.page.getByRole('combobox', { name: label, exact: true }).locator('option').allTextContents();
  }

  /** Adds a preset through the pencil's dialog and closes it with "Done". */
  async addPreset(editTooltip: string, text: string): Promise<void> {
    await this.page.getByRole('button', { name: editTooltip, exact: true }).click();
    const dialog = this.page.getByRole('dialog');
    await dialog.getByRole('textbox').fill(text);
    await dialog.getByRole('button', { name: '+ Add', exact: true }).click();
    await dialog.getByRole('button', { name: 'Done', exact: true }).click();
  }
}
