/** The procedure page and its top bar: tabs, rename, star, Save, "More actions" and the mode toggle. */
import { keyStream, pointerGesture, waitFor } from '../harness';
import { elementRef, Screen } from './locate';

export const KEY = { enter: '\uE007', escape: '\uE00C', control: '\uE009', release: '\uE000', tab: '\uE004' } as const;

export class ProcedureScreen extends Screen {

  async waitUntilShown(timeoutMs = 30000): Promise<this> {
    await this.find('tablist', 'Procedure sections', timeoutMs);
    return this;
  }

  /** On the procedure list: expands the group (its header reads "<name>, <n> procedures") and opens the procedure. */
  async openFromList(groupLabel: string, procedure: string): Promise<void> {
    await this.click('button', groupLabel);
    await this.click('button', procedure);
    await this.waitUntilShown();
  }

  /** The names the "Operating Surgeon" picker offers (a " *" content mark left off). */
  operatingSurgeons(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `const s = document.querySelector('.surgeon-picker select');
       return s ? [...s.options].filter((o) => o.value !== '').map((o) => o.textContent.replace(/ \\*$/, '')) : [];`,
    );
  }

  tabs(): Promise<string[]> {
    return this.namesOf('tab');
  }

  /** The label of the tab marked selected (null when none is). */
  selectedTab(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[role="tab"][aria-selected="true"]')?.textContent ?? null;`);
  }

  clickTab(label: string): Promise<void> {
    return this.click('tab', label);
  }

  /** Moves the keyboard focus to a tab and presses a key there. */
  async keyOnTab(label: string, key: string): Promise<void> {
    const tab = await this.find('tab', label);
    await this.app.evaluate('arguments[0].focus();', elementRef(tab));
    await this.app.session.sendKeys(tab, key);
  }

  /** Who the top bar says is editing this procedure ("<name> is editing this"), or "" when it says nobody. */
  presence(): Promise<string> {
    return this.app.evaluate<string>(
      `const found = [...document.querySelectorAll('header *')].filter((el) =>
         el.offsetParent !== null && / (is|are) editing this$/.test(el.textContent.trim()) &&
         ![...el.children].some((c) => / (is|are) editing this$/.test(c.textContent.trim())));
       return found[0]?.textContent.trim() ?? '';`,
    );
  }

  /** The procedure's name as the bar shows it. */
  title(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('header h1')?.textContent ?? '';`);
  }

  /** Clicks the name, types the text into the rename field and ends with a key (Enter or Escape). */
  async rename(text: string, key: string): Promise<void> {
    await this.app.session.click(await this.find('heading', await this.title()));
    const field = await this.find('textbox', 'Procedure name');
    // The field opens with its text selected, so typing replaces it (clearing would leave the field and commit).
    await this.app.session.sendKeys(field, text);
    await this.app.session.sendKeys(field, key);
    await waitFor('the rename field to close', async () => ((await this.count('textbox', 'Procedure name')) === 0 ? true : undefined));
  }

  async star(): Promise<void> {
    await this.click('button', (await this.count('button', 'Add to favorites')) ? 'Add to favorites' : 'Remove from favorites');
  }

  starred(): Promise<boolean> {
    return this.count('button', 'Remove from favorites').then((n) => n === 1);
  }

  saveLabel(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('header [title="Save all changes (Ctrl+S)"]')?.textContent ?? '';`);
  }

  /** From now on, records every label the Save button shows (a flash comes and goes between two looks). */
  async watchSaveLabels(): Promise<void> {
    await this.app.evaluate(
      `const button = document.querySelector('header [title="Save all changes (Ctrl+S)"]');
       window.__saveLabels = [];
       new MutationObserver(() => window.__saveLabels.push(button.textContent)).observe(button, { childList: true, characterData: true, subtree: true });
       return null;`,
    );
  }

  /** The labels the Save button showed since watchSaveLabels. */
  seenSaveLabels(): Promise<string[]> {
    return this.app.evaluate<string[]>('return window.__saveLabels ?? [];');
  }

  async pressSave(): Promise<void> {
    const button = await this.app.session.elementByScript(`return document.querySelector('header [title="Save all changes (Ctrl+S)"]');`);
    if (!button) throw new Error('no Save button');
    await this.app.session.click(button);
  }

  /** Ctrl+S, pressed where the focus is. */
  async pressCtrlS(): Promise<void> {
    const body = await this.app.session.findElement('body');
    await this.app.session.sendKeys(body, `${KEY.control}s${KEY.release}`);
  }

  /** Opens "More actions" and waits for its menu. */
  async openMoreActions(): Promise<void> {
    await this.click('button', 'More actions');
    await this.find('menu', 'More actions');
  }

  /** Closes "More actions" with Escape. */
  async closeMoreActions(): Promise<void> {
    await this.app.session.sendKeys(await this.find('button', 'More actions'), KEY.escape);
    await waitFor('the menu to close', async () => ((await this.count('menu', 'More actions')) === 0 ? true : undefined));
  }

  /** Starts editing a shared section and right-clicks in its text: the Format menu opens. */
  async openFormatMenu(title: string): Promise<void> {
    const inCard = (selector: string) => this.inSectionCard(title, selector);
    if (!(await inCard('.section-editor-area'))) await this.app.session.click(await waitFor(`the Edit button of ${title}`, async () => (await inCard('.section-edit-button')) ?? undefined));
    const area = await waitFor(`the editor of ${title}`, async () => (await inCard('.section-editor-area')) ?? undefined);
    const at = await this.app.evaluate<{ x: number; y: number }>('const r = arguments[0].getBoundingClientRect(); return { x: r.left + 20, y: r.top + 12 };', elementRef(area));
    await pointerGesture(this.app.session, [{ type: 'pointerMove', ...at }, { type: 'pointerDown', button: 2 }, { type: 'pointerUp', button: 2 }]);
    await this.find('menu', 'Format');
  }

  /** Opens a submenu of the Format menu ("Font Size ›", "Font Color ›"). */
  async openFormatSubmenu(label: string): Promise<void> {
    await this.click('menuitem', label);
    await this.find('menu', label.replace(/ ›$/, ''));
  }

  /** Closes the Format menu with a click beside it. */
  async closeFormatMenu(): Promise<void> {
    await pointerGesture(this.app.session, [{ type: 'pointerMove', x: 2, y: 2 }, { type: 'pointerDown' }, { type: 'pointerUp' }]);
    await waitFor('the Format menu to close', async () => ((await this.count('menu', 'Format')) === 0 ? true : undefined));
  }

  /** Opens "More actions" and presses " Delete Procedure…"; the native box opens. */
  async pressDelete(): Promise<void> {
    await this.click('button', 'More actions');
    await this.click('menuitem', 'Delete Procedure…');
  }

  pressMode(name: 'Study' | 'OR Mode'): Promise<void> {
    return this.click('button', name);
  }

  mode(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[aria-label="Mode"] [aria-pressed="true"]')?.textContent ?? null;`);
  }

  // ---- tab contents

  /** Clicks the thumbnail of a position (its tooltip is the position's name). */
  async clickPositionThumbnail(name: string): Promise<void> {
    const button = await waitFor(`the thumbnail "${name}"`, async () =>
      (await this.app.session.elementByScript(`return [...document.querySelectorAll('button[title]')].find((b) => b.title === arguments[0] && b.querySelector('img')) ?? null;`, name)) ?? undefined,
    );
    await this.app.session.click(button);
  }

  /** The preview's heading and whether its picture decoded (natural width above 0). */
  positionPreview(): Promise<{ name: string; decoded: boolean } | null> {
    return this.app.evaluate(
      `const box = document.querySelector('[data-testid="position-preview"]');
       if (!box) return null;
       const img = box.querySelector('img');
       return { name: box.querySelector('strong')?.textContent ?? '', decoded: !!img && img.complete && img.naturalWidth > 0 };`,
    );
  }

  /** The text of the selected option of a drop-down. */
  selectedOption(label: string): Promise<string> {
    return this.find('combobox', label).then((el) =>
      this.app.evaluate<string>('return arguments[0].selectedOptions[0]?.textContent ?? "";', elementRef(el)),
    );
  }

  pressButton(name: string): Promise<void> {
    return this.click('button', name);
  }

  /** An Overview card's text and whether each of its pictures decoded. */
  overviewCard(title: string): Promise<{ text: string; pictures: boolean[] } | null> {
    return this.app.evaluate(
      `const card = [...document.querySelectorAll('[data-card]')].find((c) => c.dataset.card === arguments[0]);
       if (!card) return null;
       return { text: card.innerText, pictures: [...card.querySelectorAll('img')].map((i) => i.complete && i.naturalWidth > 0) };`,
      title,
    );
  }

  /** Types into the field with this placeholder or label and presses Enter. */
  async typeAndEnter(label: string, text: string): Promise<void> {
    const field = await this.find('textbox', label);
    await this.app.session.sendKeys(field, text);
    await this.app.session.sendKeys(field, KEY.enter);
  }

  /**
   * Clicks the field with this label, then types each text in one keyboard
   * stream with Tab after each (so every field is left while the next is typed).
   */
  async typeFieldsWithTab(firstLabel: string, texts: readonly string[]): Promise<void> {
    await this.app.session.click(await this.find('textbox', firstLabel));
    await keyStream(this.app.session, texts.flatMap((t) => [...t, KEY.tab]));
  }

  /** Whether the operative note's text area is open. */
  noteEditorOpen(): Promise<boolean> {
    return this.app.evaluate<boolean>(`return !!document.querySelector('textarea[aria-label="Operative note"]');`);
  }

  /** The value a text field with this label holds. */
  async fieldValue(label: string): Promise<string> {
    return this.app.evaluate<string>('return arguments[0].value;', elementRef(await this.find('textbox', label)));
  }

  /** The visible texts of the elements a selector names (test ids of the lists). */
  listTexts(testId: string): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"]')].map((e) => e.innerText.trim());`, testId);
  }

  /** What a section card shows in place of its editor's button: "<name> is editing" or "Edit". */
  sectionEditorState(title: string): Promise<string> {
    return this.app.evaluate<string>(
      `const card = [...document.querySelectorAll('section.section-card')].find((c) => c.querySelector('h3')?.textContent === arguments[0]);
       if (!card) return '';
       const chip = card.querySelector('.lock-chip');
       if (chip) return chip.textContent.trim();
       return card.querySelector('.section-edit-button')?.textContent.trim() ?? '';`,
      title,
    );
  }

  /** The element a selector names inside the section card of that title, or null. */
  private inSectionCard(title: string, selector: string): Promise<string | null> {
    return this.app.session.elementByScript(
      `const card = [...document.querySelectorAll('section.section-card')].find((c) => c.querySelector('h3')?.textContent === arguments[0]);
       return card?.querySelector(arguments[1]) ?? null;`,
      title,
      selector,
    );
  }

  /** Edits a shared section (Indications, …): "Edit", the text typed at the end, "Save changes". */
  async editSection(title: string, text: string): Promise<void> {
    const button = (selector: string) => this.inSectionCard(title, selector);
    const edit = await waitFor(`the Edit button of ${title}`, async () => (await button('.section-edit-button')) ?? undefined);
    await this.app.session.click(edit);
    const area = await waitFor(`the editor of ${title}`, async () => (await button('.section-editor-area')) ?? undefined);
    await this.app.session.sendKeys(area, text);
    await this.app.session.click((await button('.section-save-button'))!);
    await waitFor(`the editor of ${title} to close`, async () => ((await button('.section-editor-area')) ? undefined : true));
  }
}
