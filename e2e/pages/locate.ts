/**
 * Finding the app's controls as a user does: by role (explicit, or the
 * element's own) and by visible text or label, never by class names.
 */
import { pointerGesture, waitFor, type SelvaneApp } from '../harness';

// Run in the page: the elements of a role whose accessible name is the given text.
const FIND = `
const [role, name, within] = arguments;
const own = {
  button: 'button', link: 'a[href]', checkbox: 'input[type=checkbox]', combobox: 'select',
  textbox: 'input:not([type]), input[type=text], input[type=email], input[type=password], textarea',
  heading: 'h1, h2, h3, h4, h5, h6', dialog: 'dialog', alert: '', navigation: 'nav', img: 'img',
};
const selector = [\`[role="\${role}"]\`, ...(own[role] ? own[role].split(',').map((s) => s.trim() + ':not([role])') : [])].join(',');
const scope = within ? document.querySelector(within) : document;
const label = (el) => {
  const lab = el.closest('label');
  if (!lab) return null;
  const first = lab.querySelector('span');
  return (first ?? lab).textContent;
};
const nameOf = (el) =>
  (el.getAttribute('aria-label') ?? (el.matches('input, select, textarea') ? label(el) : null) ?? el.textContent ?? '').trim();
const visible = (el) => !!(el.offsetWidth || el.offsetHeight || el.getClientRects().length);
return [...(scope ?? document).querySelectorAll(selector)].filter((el) => visible(el) && (name === null || nameOf(el) === name || nameOf(el).startsWith(name + ' ')));
`;

export class Screen {
  constructor(protected readonly app: SelvaneApp) {}

  /** The one element of the role and name, waiting for it to appear. */
  protected find(role: string, name: string | null = null, timeoutMs = 15000): Promise<string> {
    return this.findIn(null, role, name, timeoutMs);
  }

  /** As `find`, inside the first element the selector matches (the sidebar and the main pane can show the same control). */
  protected findIn(within: string | null, role: string, name: string | null = null, timeoutMs = 15000): Promise<string> {
    return waitFor(`the ${role} "${name ?? ''}"${within ? ` in ${within}` : ''}`, async () => {
      const id = await this.app.session.elementByScript(`const found = (() => {${FIND}})(); return found.length === 1 ? found[0] : null;`, role, name, within);
      return id ?? undefined;
    }, timeoutMs);
  }

  /** How many elements of the role (and name) show now. */
  protected count(role: string, name: string | null = null): Promise<number> {
    return this.app.evaluate<number>(`return (() => {${FIND}})().length;`, role, name, null);
  }

  /** The names of the elements of a role, in document order. */
  protected namesOf(role: string): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return (() => {${FIND}})().map((el) => (el.getAttribute('aria-label') ?? el.textContent ?? '').trim());`,
      role,
      null,
      null,
    );
  }

  protected async click(role: string, name: string): Promise<void> {
    await this.app.session.click(await this.find(role, name));
  }

  /**
   * Presses the element with the mouse as a user does: the pointer moves to
   * its centre, goes down and comes up there. Focus moves at the press, so
   * whatever a field's blur moves under the pointer decides what the release hits.
   */
  protected async press(role: string, name: string): Promise<void> {
    const id = await this.find(role, name);
    const { x, y } = await this.app.evaluate<{ x: number; y: number }>(
      'const r = arguments[0].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };',
      elementRef(id),
    );
    await pointerGesture(this.app.session, [{ type: 'pointerMove', x, y }, { type: 'pointerDown' }, { type: 'pointerUp' }]);
  }

  /** Replaces a field's text by typing. */
  protected async type(label: string, text: string): Promise<void> {
    const field = await this.find('textbox', label);
    await this.app.session.clear(field);
    if (text) await this.app.session.sendKeys(field, text);
  }

  /** Picks the option with this text in the choice of this label. */
  protected async choose(label: string, option: string): Promise<void> {
    const select = await this.find('combobox', label);
    await this.app.evaluate(
      `const [select, option] = arguments;
       const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       setter.call(select, [...select.options].find((o) => o.textContent === option).value);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return null;`,
      elementRef(select),
      option,
    );
  }

  protected async value(label: string, role = 'textbox'): Promise<string> {
    return this.app.evaluate<string>('return arguments[0].value;', { 'element-6066-11e4-a52e-4f735466cecf': await this.find(role, label) });
  }

  /** Visible text of the element of a role (the first one when several). */
  protected async text(role: string, name: string | null = null): Promise<string> {
    return this.app.session.elementText(await this.find(role, name));
  }

  /** Whether something with this exact text shows on the screen. */
  async shows(text: string): Promise<boolean> {
    return this.app.evaluate<boolean>(
      `const t = arguments[0];
       return [...document.querySelectorAll('body *')].some((el) => el.children.length === 0 && el.textContent.trim() === t && el.offsetParent !== null);`,
      text,
    );
  }

  /** Waits until this text shows. */
  waitForText(text: string, timeoutMs = 15000): Promise<true> {
    return waitFor(`the text "${text}"`, async () => ((await this.shows(text)) ? true : undefined), timeoutMs);
  }

  /** A PNG of the window as drawn now. */
  screenshot(): Promise<Buffer> {
    return this.app.session.screenshot();
  }
}

export const elementRef = (id: string) => ({ 'element-6066-11e4-a52e-4f735466cecf': id });
