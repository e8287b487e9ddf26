/**
 * Page model of the sidebar's procedure tree and its dialogs, found by role
 * and visible text. Typing and clicks go through WebDriver; a right-click and
 * a drag are dispatched in the page (WebKitWebDriver has no drag actions).
 */
import { pointerGesture, waitFor, type SelvaneApp } from '../harness';

const ENTER = '\uE007';

/** Finds the element of a role (or selector) whose visible text is `text`. */
const BY_TEXT = `
  const [selector, text] = arguments;
  return [...document.querySelectorAll(selector)].find((el) => el.textContent.trim() === text) || null;`;

export class ProcedureTreePage {
  constructor(private readonly app: SelvaneApp) {}

  private get wd() {
    return this.app.session;
  }

  /** Waits for an element of `selector` with the visible text, answering its id. */
  async element(selector: string, text: string): Promise<string> {
    return waitFor(`"${text}" (${selector})`, async () => (await this.wd.findByScript(BY_TEXT, selector, text)) ?? undefined);
  }

  async clickText(selector: string, text: string): Promise<void> {
    await this.wd.click(await this.element(selector, text));
  }

  async field(label: string): Promise<string> {
    return waitFor(`the field "${label}"`, async () =>
      (await this.wd.findByScript('return document.querySelector(`input[aria-label="${arguments[0]}"]`)', label)) ?? undefined,
    );
  }

  async type(label: string, text: string, opts: { replace?: boolean; enter?: boolean } = {}): Promise<void> {
    const el = await this.field(label);
    if (opts.replace) await this.wd.clear(el);
    await this.wd.sendKeys(el, opts.enter ? text + ENTER : text);
  }

  async waitForTree(): Promise<void> {
    await waitFor('the procedure tree', async () =>
      (await this.app.evaluate<boolean>('return !!document.querySelector(\'[role="tree"][aria-label="Procedures"]\')')) || undefined,
    );
  }

  /** The tree as lines: "NAME (n)" for headers, "  [group] (n)" for groups, "  name" / "    name" for entries. */
  lines(): Promise<string[]> {
    return this.app.evaluate<string[]>(`
      return [...document.querySelectorAll('.tree-header, .tree-group-header, .tree-proc')].map((el) => {
        if (el.classList.contains('tree-proc')) return (el.classList.contains('indented') ? '    ' : '  ') + el.textContent;
        const count = el.querySelector('.tree-count').textContent;
        const label = el.querySelector('.tree-header-name, .tree-group-name').textContent;
        return el.classList.contains('tree-header') ? label + ' (' + count + ')' : '  [' + label + '] (' + count + ')';
      });`);
  }

  async waitForLines(expected: string[]): Promise<void> {
    let last: string[] = [];
    await waitFor(`the tree to show ${JSON.stringify(expected)} (last ${JSON.stringify(last)})`, async () => {
      last = await this.lines();
      return JSON.stringify(last) === JSON.stringify(expected) ? true : undefined;
    });
  }

  async addSpecialty(name: string): Promise<void> {
    await this.clickText('button', '+ New Specialty');
    await this.type('Specialty name', name, { enter: true });
    await this.element('.tree-header-name', name.toUpperCase());
  }

  async openAddProcedure(name: string, specialty: string): Promise<{ code: string; checked: boolean }[]> {
    await this.clickText('button', '+ New Procedure');
    await this.app.evaluate(
      `const select = document.querySelector('select[aria-label="Specialty"]');
       const option = [...select.options].find((o) => o.textContent === arguments[0]);
       const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       set.call(select, option.value);
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      specialty,
    );
    await this.type('Procedure name', name);
    return this.app.evaluate(
      `return [...document.querySelectorAll('.catalogue-cpt-box .cpt-match-choice')].map((l) => ({ code: l.querySelector('strong').textContent, checked: l.querySelector('input').checked }));`,
    );
  }

  async submitAddProcedure(): Promise<void> {
    await this.clickText('.catalogue-form button', 'Add');
  }

  /** Where the add form's "Add" button is, in page pixels. */
  addButtonBox(): Promise<{ left: number; top: number; width: number; height: number }> {
    return this.app.evaluate(
      `const b = [...document.querySelectorAll('.catalogue-form button')].find((x) => x.textContent === 'Add');
       const r = b.getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    );
  }

  /** Takes the focus away from the form's field, as a press elsewhere does. */
  async blurField(): Promise<void> {
    await this.app.evaluate('document.activeElement?.blur(); return null;');
  }

  async focusField(label: string): Promise<void> {
    await this.app.evaluate('document.querySelector(`input[aria-label="${arguments[0]}"]`).focus(); return null;', label);
  }

  /** Presses "Add" with the pointer at its centre: one down and up through WebDriver actions. */
  async pressAddProcedure(): Promise<void> {
    const { left, top, width, height } = await this.addButtonBox();
    await pointerGesture(this.wd, [{ type: 'pointerMove', x: left + width / 2, y: top + height / 2 }, { type: 'pointerDown' }, { type: 'pointerUp' }]);
  }

  async toggleHeader(specialty: string): Promise<void> {
    await this.clickText('.tree-header-name', specialty.toUpperCase());
  }

  /** Expands a specialty unless it is expanded already (the open procedure's expands by itself). */
  async expandHeader(specialty: string): Promise<void> {
    const name = await this.element('.tree-header-name', specialty.toUpperCase());
    const expanded = await this.app.evaluate<string | null>(
      `return arguments[0].closest('[aria-expanded]')?.getAttribute('aria-expanded') ?? null;`,
      { 'element-6066-11e4-a52e-4f735466cecf': name },
    );
    if (expanded !== 'true') await this.wd.click(name);
    await waitFor(`${specialty} expanded`, async () =>
      (await this.app.evaluate<string | null>(
        `return [...document.querySelectorAll('.tree-header')].find((h) => h.querySelector('.tree-header-name')?.textContent.trim() === arguments[0])?.getAttribute('aria-expanded') ?? null;`,
        specialty.toUpperCase(),
      )) === 'true'
        ? true
        : undefined,
    );
  }

  /** Right-clicks an element (procedure entry, header or group) and chooses a menu item. */
  async menu(selector: string, text: string, item: string): Promise<void> {
    await this.element(selector, text);
    await this.app.evaluate(
      `const [selector, text] = arguments;
       const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
       const r = el.getBoundingClientRect();
       el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 5 }));`,
      selector,
      text,
    );
    await this.clickText('[role="menuitem"]', item);
  }

  procedureMenu(name: string, item: string) {
    return this.menu('.tree-proc', name, item);
  }

  headerMenu(specialty: string, item: string) {
    return this.menu('.tree-header-name', specialty.toUpperCase(), item);
  }

  /** The open dialog's title and text. */
  dialog(): Promise<{ title: string; text: string } | null> {
    return this.app.evaluate(`
      const d = document.querySelector('[role="dialog"]');
      if (!d) return null;
      const p = d.querySelector('.catalogue-dialog-text');
      return { title: d.querySelector('h2').textContent, text: p ? p.textContent : '' };`);
  }

  /** Waits for the dialog of that title, answering its text. */
  async waitForDialog(title: string): Promise<string> {
    return waitFor(`the dialog "${title}"`, async () => {
      const d = await this.dialog();
      return d && d.title === title ? d.text : undefined;
    });
  }

  async dialogButton(label: string): Promise<void> {
    await this.clickText('[role="dialog"] button', label);
  }

  /** Drags procedure entry `from` onto entry `to` with the page's own drag events. */
  async drag(from: string, to: string): Promise<void> {
    await this.element('.tree-proc', from);
    await this.element('.tree-proc', to);
    await this.app.evaluate(
      `const [from, to] = arguments;
       const find = (t) => [...document.querySelectorAll('.tree-proc')].find((e) => e.textContent === t);
       const a = find(from), b = find(to);
       const dt = new DataTransfer();
       const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
       fire(a, 'dragstart'); fire(b, 'dragenter'); fire(b, 'dragover'); fire(b, 'drop'); fire(a, 'dragend');`,
      from,
      to,
    );
  }
}
