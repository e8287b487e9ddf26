/**
 * The evidence screens: the procedure page's Evidence tab, the Evidence
 * library home, a procedure's view in the library and a custom section page.
 */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';

const byPlaceholder = `
const [placeholder] = arguments;
return [...document.querySelectorAll('[placeholder], [aria-placeholder]')].find((el) =>
  (el.getAttribute('placeholder') ?? el.getAttribute('aria-placeholder')) === placeholder && el.offsetParent !== null) ?? null;`;

export class EvidenceScreens extends Screen {
  /** The field, text area or rich text area with this placeholder. */
  async fieldWithPlaceholder(placeholder: string): Promise<string> {
    return waitFor(`the field "${placeholder}"`, async () => (await this.app.session.elementByScript(byPlaceholder, placeholder)) ?? undefined);
  }

  /** Sends the whole text to a field in one burst of keys. */
  async burst(placeholder: string, text: string, { replace = false, atEnd = false } = {}): Promise<void> {
    const field = await this.fieldWithPlaceholder(placeholder);
    await this.app.session.click(field);
    // Control+End: the caret after the text already there.
    if (atEnd) await this.app.session.sendKeys(field, '\uE009\uE010\uE000');
    // Select all and delete first, as a user replacing the text would.
    // The chord goes in a call of its own: the driver lets go of Control only at the end of a call.
    if (replace) await this.app.session.sendKeys(field, '\uE009a\uE000\uE003');
    if (text) await this.app.session.sendKeys(field, text);
  }

  /** The text a field (input, text area or rich text area) holds now. */
  fieldText(placeholder: string): Promise<string> {
    return this.app.evaluate<string>(
      `const el = (() => {${byPlaceholder}})(); return el ? (el.value ?? el.innerText) : '';`,
      placeholder,
    );
  }

  /** Presses a button of the screen: the main pane's when the sidebar shows one of the same name ("+ New Section"). */
  async press(name: string): Promise<void> {
    const inMain = await this.app.evaluate<boolean>(
      `return [...document.querySelectorAll('main button')].some((b) => (b.getAttribute('aria-label') ?? b.textContent ?? '').trim() === arguments[0]);`,
      name,
    );
    const button = await (inMain ? this.findIn('main', 'button', name) : this.find('button', name));
    // A sticky bar can cover a button the driver scrolled only to the edge.
    await this.app.evaluate(`arguments[0].scrollIntoView({ block: 'center' }); return null;`, elementRef(button));
    await this.app.session.click(button);
  }

  /** Selects a tab of the library views ("Papers (1)", "Notes"). */
  async openTab(name: string): Promise<void> {
    await this.click('tab', name);
  }

  async pressLink(name: string): Promise<void> {
    await this.click('link', name);
  }

  /** Types into the reference form's fields by their labels. */
  async fillReference(fields: Partial<Record<'Title *' | 'Authors' | 'Journal' | 'Year', string>>): Promise<void> {
    for (const [label, value] of Object.entries(fields)) await this.type(label, value);
  }

  /** What the reference form's fields hold now. */
  async referenceForm(): Promise<Record<'Title *' | 'Authors' | 'Journal' | 'Year', string>> {
    return {
      'Title *': await this.value('Title *'),
      Authors: await this.value('Authors'),
      Journal: await this.value('Journal'),
      Year: await this.value('Year'),
    };
  }

  /** Whether the reference form shows. */
  async formOpen(): Promise<boolean> {
    return (await this.count('textbox', 'Title *')) === 1;
  }

  /** Replaces a field's text from the keyboard (an emptied field included). */
  search(placeholder: string, text: string): Promise<void> {
    return this.burst(placeholder, text, { replace: true });
  }

  /** The tab's count line of the references card. */
  referenceCount(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('[data-reference-count]')?.textContent ?? '';`);
  }

  /** The titles of the reference cards shown, in order (a filter hides the others in place). */
  referenceTitles(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[data-reference-card]')].filter((c) => c.getClientRects().length > 0).map((c) => c.firstElementChild.querySelector('div[style*="font-weight: 600"]')?.textContent ?? '');`,
    );
  }

  /** Presses a card's button (Edit, Delete, Export BibTeX) on the card with this title. */
  async onCard(title: string, button: string): Promise<void> {
    const id = await this.app.session.elementByScript(
      `const [title, button] = arguments;
       const card = [...document.querySelectorAll('[data-reference-card]')].find((c) => c.getClientRects().length > 0 && c.textContent.includes(title));
       return card ? card.querySelector('button[aria-label="' + button + '"]') : null;`,
      title,
      button,
    );
    if (!id) throw new Error(`no card "${title}" with "${button}"`);
    await this.app.session.click(id);
  }

  /** Presses a button of the tab's paper row with this name. */
  async onPaper(name: string, button: string): Promise<void> {
    const id = await this.app.session.elementByScript(
      `const [name, button] = arguments;
       const row = [...document.querySelectorAll('.evidence-paper')].find((r) => r.getClientRects().length > 0 && r.textContent.includes(name));
       return row ? [...row.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === button) ?? null : null;`,
      name,
      button,
    );
    if (!id) throw new Error(`no paper "${name}" with "${button}"`);
    await this.app.session.click(id);
  }

  /** The texts of the home's total chips ("8References", ...). */
  chips(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-stat]')].map((c) => c.textContent);`);
  }

  /** The group headers of the home ("Knee, 2 procedures"). */
  groups(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-library-home] [aria-expanded]')].map((g) => g.getAttribute('aria-label'));`);
  }

  sectionNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-section-name]')].map((n) => n.textContent);`);
  }

  /** Double-clicks a custom section's name. */
  async doubleClickSection(name: string): Promise<void> {
    await this.app.evaluate(
      `const el = [...document.querySelectorAll('[data-section-name]')].find((n) => n.textContent === arguments[0]);
       el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
       return null;`,
      name,
    );
  }

  /** Opens a section card's context menu. */
  async rightClickSection(name: string): Promise<void> {
    await this.app.evaluate(
      `const el = [...document.querySelectorAll('[data-section-card]')].find((n) => n.getAttribute('aria-label') === arguments[0]);
       const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 20 }));
       return null;`,
      name,
    );
  }

  async menuItem(name: string): Promise<void> {
    await this.click('menuitem', name);
  }

  /** The names of the paper rows shown. */
  paperNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[data-paper-row], .evidence-paper')].filter((r) => r.getClientRects().length > 0).map((r) => r.getAttribute('data-paper-row') ?? r.querySelector('span:nth-of-type(1)')?.textContent ?? '');`,
    );
  }

  /** Whether a paper's name is a link (opens the preview). */
  async nameIsLink(name: string): Promise<boolean> {
    return (await this.count('link', name)) === 1;
  }

  async typeInto(label: string, text: string): Promise<void> {
    await this.type(label, text);
  }

  /** Sends a key to the field with this placeholder. */
  async sendKey(placeholder: string, key: string): Promise<void> {
    await this.app.session.sendKeys(await this.fieldWithPlaceholder(placeholder), key);
  }

  /** Whether the dialog named after a file shows. */
  async dialogShown(name: string): Promise<boolean> {
    return (await this.count('dialog', name)) === 1;
  }

  async focusOut(): Promise<void> {
    await this.app.evaluate(`document.activeElement?.blur(); return null;`);
  }

  /** Opens the context menu of a custom section in the sidebar's evidence panel. */
  async rightClickSidebarSection(name: string): Promise<void> {
    const found = await this.app.evaluate<boolean>(
      `const el = [...document.querySelectorAll('[aria-label="Sidebar"] [data-section] [role="button"]')].find((h) => h.textContent.replace('▶', '').trim() === arguments[0]);
       if (!el) return false;
       const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 8 }));
       return true;`,
      name,
    );
    if (!found) throw new Error(`no section "${name}" in the sidebar`);
  }

  /** Whether the library home shows. */
  homeShown(): Promise<boolean> {
    return this.app.evaluate<boolean>(`return !!document.querySelector('[data-library-home]');`);
  }

  element = elementRef;
}
