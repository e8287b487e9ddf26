/**
 * The export dialogs of procedure cards ("Export Preferences" and
 * "OR-Ready Print Checklist"): their searchable surgeon and procedure
 * fields, the section boxes and the footer buttons.
 */
import { waitFor, type SelvaneApp } from '../harness';
import { elementRef, Screen } from './locate';

/** A dialog of searchable fields, found by its title. */
export class ChoiceDialogPage extends Screen {
  constructor(
    app: SelvaneApp,
    readonly title: string,
  ) {
    super(app);
  }

  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('dialog', this.title, timeoutMs);
    return this;
  }

  /** Opens the field, types part of the entry's text and presses the entry. */
  async pick(field: string, option: string): Promise<void> {
    await this.click('combobox', field);
    const input = await this.app.session.elementByScript('return document.activeElement?.matches("input[placeholder=\'Type to search…\']") ? document.activeElement : null;');
    if (!input) throw new Error(`the field "${field}" opened without its search input`);
    await this.app.session.sendKeys(input, option.slice(0, 4));
    await this.click('option', option);
    await waitFor(`the list of "${field}" to close`, async () => ((await this.count('listbox')) === 0 ? true : undefined));
  }

  /** What the field shows (the chosen entry or its placeholder). */
  async fieldText(field: string): Promise<string> {
    const box = await this.find('combobox', field);
    return this.app.evaluate<string>('return (arguments[0].querySelector("span")?.textContent ?? "").trim();', elementRef(box));
  }

  /** The entries the open list of a field offers. */
  async entries(field: string): Promise<string[]> {
    await this.click('combobox', field);
    const names = await this.app.evaluate<string[]>(`return [...document.querySelectorAll('[role=option]')].map((o) => o.textContent);`);
    // A press outside closes the list (Escape would close the dialog).
    await this.app.evaluate(`document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })); return null;`);
    return names;
  }

  /** The section boxes as [label, ticked]. */
  sections(): Promise<[string, boolean][]> {
    return this.app.evaluate<[string, boolean][]>(
      `return [...document.querySelectorAll('[role=dialog] label input[type=checkbox]')].map((b) => [b.closest('label').textContent.trim(), b.checked]);`,
    );
  }

  async toggleSection(label: string): Promise<void> {
    await this.click('checkbox', label);
  }

  pressLink(label: 'Select All' | 'Clear All'): Promise<void> {
    return this.click('button', label);
  }

  /** The footer's main button: its label and whether it takes a press. */
  async mainButton(label: string): Promise<{ label: string; enabled: boolean }> {
    const id = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('[role=dialog] footer button')].find((b) => b.textContent.startsWith(arguments[0])) ?? null;`,
      label,
    );
    if (!id) throw new Error(`no footer button "${label}"`);
    const [text, disabled] = await this.app.evaluate<[string, boolean]>('return [arguments[0].textContent, arguments[0].disabled];', elementRef(id));
    return { label: text, enabled: !disabled };
  }

  press(label: string): Promise<void> {
    return this.click('button', label);
  }

  /** Waits until the footer's main button reads this label. */
  waitForButton(label: string, timeoutMs = 20000): Promise<true> {
    return waitFor(`the button "${label}"`, async () => ((await this.count('button', label)) === 1 ? true : undefined), timeoutMs);
  }

  async closed(): Promise<boolean> {
    return (await this.count('dialog', this.title)) === 0;
  }
}

export class WordExportDialogPage extends ChoiceDialogPage {
  constructor(app: SelvaneApp) {
    super(app, 'Export Preferences');
  }
}

export class OrChecklistDialogPage extends ChoiceDialogPage {
  constructor(app: SelvaneApp) {
    super(app, 'OR-Ready Print Checklist');
  }
}
