/**
 * The X-ray planning editor overlay: tools and stamps by their labels, pointer
 * gestures on the canvas given in picture pixels (mapped to the screen through
 * the drawing's own transform, so letterboxing is the page's business), keys,
 * the properties panel, save and export.
 */
import { keyChord, pointerGesture, waitFor, type SelvaneApp } from '../harness';
import { Screen } from './locate';

type Point = [number, number];

const CANVAS = "document.querySelector('.planning-svg')";

export class PlanningEditorPage extends Screen {
  constructor(app: SelvaneApp) {
    super(app);
  }

  async waitUntilShown(): Promise<this> {
    await waitFor('the planning canvas', async () =>
      (await this.app.evaluate<boolean>(`return !!${CANVAS};`)) ? true : undefined, 20000);
    return this;
  }

  isOpen(): Promise<boolean> {
    return this.app.evaluate<boolean>("return !!document.querySelector('.planning-editor');");
  }

  title(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('.planning-editor h2').textContent;");
  }

  /** Waits until the picture is drawn on the canvas (its size is known). */
  async waitForPicture(): Promise<void> {
    await waitFor('the picture', async () =>
      (await this.app.evaluate<boolean>(`return !!${CANVAS}?.querySelector('image');`)) ? true : undefined, 20000);
  }

  /** The canvas's view box size: the picture's pixel size. */
  viewBox(): Promise<[number, number]> {
    return this.app.evaluate<[number, number]>(`const b = ${CANVAS}.viewBox.baseVal; return [b.width, b.height];`);
  }

  /** Where a picture pixel lies on the screen (viewport pixels). */
  toScreen([x, y]: Point): Promise<Point> {
    return this.app.evaluate<Point>(
      `const svg = ${CANVAS}; const p = new DOMPoint(arguments[0], arguments[1]).matrixTransform(svg.getScreenCTM()); return [p.x, p.y];`,
      x,
      y,
    );
  }

  /** The canvas element's own box on the screen (larger than the picture when letterboxed). */
  canvasBox(): Promise<{ left: number; top: number; width: number; height: number }> {
    return this.app.evaluate(`const r = ${CANVAS}.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };`);
  }

  async tool(label: string): Promise<void> {
    await this.press(label);
  }

  async stamp(label: string): Promise<void> {
    await this.press(label);
  }

  /** A press at the first point, moves through the rest and a release, all in picture pixels. */
  async gesture(points: Point[]): Promise<void> {
    const screen = await Promise.all(points.map((p) => this.toScreen(p)));
    const [first, ...rest] = screen;
    await pointerGesture(this.app.session, [
      { type: 'pointerMove', x: first[0], y: first[1] },
      { type: 'pointerDown' },
      ...rest.map(([x, y]) => ({ type: 'pointerMove' as const, x, y, duration: 20 })),
      { type: 'pointerUp' },
    ]);
  }

  /** The ids of the drawn objects, in drawing order. */
  objectIds(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...${CANVAS}.querySelectorAll('[data-object-id]')].map((g) => g.dataset.objectId);`);
  }

  async objectCount(): Promise<number> {
    return (await this.objectIds()).length;
  }

  footer(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('.planning-footer').textContent;");
  }

  status(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('.planning-status').textContent;");
  }

  waitForStatus(text: string, timeoutMs = 20000): Promise<string> {
    return waitFor(`the status "${text}"`, async () => {
      const s = await this.status();
      return s.includes(text) ? s : undefined;
    }, timeoutMs);
  }

  /** The properties panel's heading. */
  panelTitle(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('.planning-properties h3').textContent;");
  }

  /** The editor's button whose label or text is exactly this ("Save" beside "Save & Close"). */
  private button(name: string): Promise<string> {
    return waitFor(`the button "${name}"`, async () => {
      const id = await this.app.session.elementByScript(
        `const found = [...document.querySelectorAll('.planning-editor button')].filter((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === arguments[0]);
         return found.length === 1 ? found[0] : null;`,
        name,
      );
      return id ?? undefined;
    }, 10000);
  }

  async press(name: string): Promise<void> {
    await this.app.session.click(await this.button(name));
  }

  async buttonEnabled(name: string): Promise<boolean> {
    return this.app.evaluate<boolean>('return !arguments[0].disabled;', { 'element-6066-11e4-a52e-4f735466cecf': await this.button(name) });
  }

  /** A key on the focused element (WebDriver key names: "\uE00C" Escape, "\uE017" Delete). */
  async key(...keys: string[]): Promise<void> {
    await keyChord(this.app.session, keys);
  }

  /** The question asked on closing with unsaved objects: its title and text, or null when none is shown. */
  closeQuestion(): Promise<string | null> {
    return this.app.evaluate<string | null>(
      "const q = document.querySelector('.planning-editor [role=alertdialog]'); return q ? q.innerText.replace(/\\s+/g, ' ').trim() : null;",
    );
  }

  /** Answers the close question with one of its buttons ("Save", "Discard", "Cancel"). */
  async answerClose(name: string): Promise<void> {
    const id = await waitFor(`the answer "${name}"`, async () =>
      (await this.app.session.elementByScript(
        `return [...document.querySelectorAll('.planning-editor [role=alertdialog] button')].find((b) => b.textContent.trim() === arguments[0]) ?? null;`,
        name,
      )) ?? undefined, 10000);
    await this.app.session.click(id);
  }

  /** Clicks the dark backdrop around the editor box. */
  async clickBackdrop(): Promise<void> {
    await pointerGesture(this.app.session, [{ type: 'pointerMove', x: 4, y: 4 }, { type: 'pointerDown' }, { type: 'pointerUp' }]);
  }

  /** Puts the focus into the label's "Text" field. */
  async focusTextField(): Promise<void> {
    const field = await this.find('textbox', 'Text');
    await this.app.session.click(field);
  }
}

export const KEYS = { escape: '\uE00C', delete: '\uE017', backspace: '\uE003', control: '\uE009', shift: '\uE008' } as const;
