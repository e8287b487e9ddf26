/** The surgeons view: the directory of surgeon cards with its search, or one surgeon's preference sheet. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class SurgeonsScreen extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('textbox', 'Search surgeons', timeoutMs);
    return this;
  }

  /** The names on the directory's cards, in order. */
  cardNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('.surgeon-card-name')].map((e) => e.textContent);`);
  }

  /** The directory's text (its intro line and empty state). */
  bodyText(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('.surgeon-directory')?.textContent ?? '';`);
  }

  async openCard(name: string): Promise<void> {
    const card = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('.surgeon-card')].find((c) => c.querySelector('.surgeon-card-name')?.textContent === arguments[0]) ?? null;`,
      name,
    );
    if (!card) throw new Error(`No card for "${name}".`);
    await this.app.session.click(card);
    await this.waitForText('← All Surgeons');
  }

  /** Right-click on a card: the preference drawer opens. */
  async rightClickCard(name: string): Promise<void> {
    await this.app.evaluate(
      `const card = [...document.querySelectorAll('.surgeon-card')].find((c) => c.querySelector('.surgeon-card-name')?.textContent === arguments[0]);
       card.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 200, clientY: 200 }));
       return null;`,
      name,
    );
    await this.find('dialog', 'Surgeon preferences');
  }

  /** Types into a one-line field of the sheet and leaves it, which saves it. */
  async fillSheetField(label: string, text: string): Promise<void> {
    await this.type(label, text);
    await this.app.evaluate(`document.activeElement?.blur(); return null;`);
  }

  async waitForSaved(): Promise<void> {
    await this.waitForText('✓ Saved');
  }

  /** The drawer's photo editor: "Browse…" opens the native chooser the caller answers. */
  async openPhotoEditor(): Promise<void> {
    await this.click('button', 'Click to change photo');
    await this.find('dialog', 'Surgeon Photo');
  }

  async browsePhoto(): Promise<void> {
    await this.click('button', 'Browse…');
  }

  async savePhoto(): Promise<void> {
    await waitFor('a preview', async () => ((await this.count('button', 'Clear')) === 1 ? true : undefined), 15000);
    await this.click('button', 'Save Photo');
    await waitFor('the photo editor to close', async () => ((await this.count('dialog', 'Surgeon Photo')) === 0 ? true : undefined), 15000);
  }

  async closeDrawer(): Promise<void> {
    await this.click('button', 'Close');
  }
}
