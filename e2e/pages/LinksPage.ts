/** The Links view: the reference links, the user's own links and the form that adds one. */
import { Screen } from './locate';

const ENTER = '\uE007';

export class LinksPage extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('button', 'Add Link', timeoutMs);
    return this;
  }

  async openForm(): Promise<void> {
    await this.click('button', 'Add Link');
    await this.find('textbox', 'Label');
  }

  /** Types the two fields of the open form. */
  async fill(label: string, url: string): Promise<void> {
    await this.type('Label', label);
    await this.type('URL', url);
  }

  /** Enter in the URL field saves, as a user would finish the form. */
  async saveWithEnter(): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'URL'), ENTER);
  }

  async isSaveUsable(): Promise<boolean> {
    return this.app.evaluate<boolean>('return !arguments[0].disabled;', { 'element-6066-11e4-a52e-4f735466cecf': await this.find('button', 'Save') });
  }

  /** The labels of a section's links ("Reference" or "My Links"), in order. */
  links(section: 'Reference' | 'My Links'): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('section[aria-label="' + arguments[0] + '"] li')].map((li) => li.querySelector('button[title^="Open "] span')?.textContent ?? '');`,
      section,
    );
  }

  /** The italic line a section shows when it has no links. */
  emptyLine(section: 'Reference' | 'My Links'): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('section[aria-label="' + arguments[0] + '"] p')?.textContent ?? null;`, section);
  }

  private async rowButton(label: string, buttonName: string): Promise<void> {
    const id = await this.app.session.elementByScript(
      `const [label, name] = arguments;
       const row = [...document.querySelectorAll('main li')].find((li) => li.querySelector('button[title^="Open "] span')?.textContent === label);
       return row ? [...row.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === name) ?? null : null;`,
      label,
      buttonName,
    );
    if (!id) throw new Error(`No "${buttonName}" in the row of "${label}".`);
    await this.app.session.click(id);
  }

  /** Presses the row's remove button; the native confirmation opens (answer it with NativeBox). */
  pressRemove(label: string): Promise<void> {
    return this.rowButton(label, 'Remove link');
  }

  pressOpen(label: string): Promise<void> {
    return this.rowButton(label, 'Open');
  }

  /** Whether the row shows the site's favicon (true) or the plain link icon (false). */
  showsFavicon(label: string): Promise<boolean> {
    return this.app.evaluate<boolean>(
      `const row = [...document.querySelectorAll('main li')].find((li) => li.querySelector('button[title^="Open "] span')?.textContent === arguments[0]);
       const img = row?.querySelector('img');
       return !!img && img.complete && img.naturalWidth > 0;`,
      label,
    );
  }
}
