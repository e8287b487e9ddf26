/**
 * The PDF viewer as a user meets it: its screens, toolbar buttons by their
 * titles, the page field, find, and the pointer on a page (positions as
 * fractions of the page). Opened on the test host page.
 */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';

export interface ShownPage {
  page: number;
  /** The picture's address kind ("data:image/jpeg", "data:," or none) and its pixel size. */
  picture: string | null;
  naturalWidth: number;
  naturalHeight: number;
  width: number;
  textSpans: number;
}

export interface StoredAnnotation {
  id: number;
  type: string;
  page: number | null;
  anchor: string;
  color: string;
  text: string;
}

const CTRL = '\uE009';

// Run in the page: the page element of a number.
const PAGE = 'const pageEl = document.querySelector(`.pdf-page[data-page="${arguments[0]}"]`);';

export class PdfViewerPage extends Screen {
  /** Opens the viewer on the host page and waits for one of its screens. */
  async open(params: Record<string, string | number>): Promise<this> {
    // Another host address differs only after "#": the page must load again to mount afresh.
    const onHost = (await this.app.main.url()).includes('/test-host.html');
    await this.app.main.openHost('PdfViewer', params);
    if (onHost) {
      await this.app.evaluate('document.body.dataset.host = ""; location.reload(); return null;');
      await waitFor('the host page to load again', async () =>
        (await this.app.evaluate<boolean>('return document.readyState === "complete" && document.body.dataset.host === "PdfViewer" && !!document.querySelector("#root > *") && !document.querySelector("[data-host-loading]");').catch(() => false))
          ? true
          : undefined,
      );
    }
    return this;
  }

  /** Waits until the loading screen is gone; answers which screen shows ("viewer" or "error"). */
  async settled(timeoutMs = 60000): Promise<'viewer' | 'error'> {
    return waitFor(
      'the PDF to render',
      async () => {
        const state = await this.app.evaluate<string>(
          `if (document.querySelector('[role=alert]')) return 'error';
           const viewers = [...document.querySelectorAll('.pdf-viewer')];
           if (viewers.length && viewers.every((v) => v.getAttribute('role') === 'region')) return 'viewer';
           return 'loading';`,
        );
        return state === 'loading' ? undefined : (state as 'viewer' | 'error');
      },
      timeoutMs,
    );
  }

  async waitUntilRendered(timeoutMs?: number): Promise<this> {
    const screen = await this.settled(timeoutMs);
    if (screen !== 'viewer') throw new Error(`the viewer shows an error: ${await this.errorText()}`);
    return this;
  }

  /** The error screen's heading and text. */
  async errorText(): Promise<[string, string]> {
    return this.app.evaluate<[string, string]>(
      `const el = document.querySelector('[role=alert]');
       return el ? [el.querySelector('strong')?.textContent ?? '', el.querySelector('.pdf-error-text')?.textContent ?? el.textContent] : ['', ''];`,
    );
  }

  /** Clicks the button of this title and lets the viewer render the change. */
  async press(title: string): Promise<void> {
    await this.click('button', title);
    await this.painted();
  }

  /** Waits for two frames: what a click or key changed has been rendered and painted. */
  async painted(): Promise<void> {
    await this.app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
  }

  /** Whether the button of this title is disabled. */
  async isDisabled(title: string): Promise<boolean> {
    return this.app.evaluate<boolean>('return arguments[0].disabled;', elementRef(await this.find('button', title)));
  }

  /** Whether the button of this title shows as the active choice. */
  async isActive(title: string): Promise<boolean> {
    return this.app.evaluate<boolean>('return arguments[0].getAttribute("aria-pressed") === "true";', elementRef(await this.find('button', title)));
  }

  /** The titles of the buttons of a toolbar, in order. */
  toolbarTitles(toolbar: 'Annotation tools' | 'View' | 'Pages'): Promise<string[]> {
    return this.app.evaluate<string[]>(
      'return [...document.querySelectorAll(`[role=toolbar][aria-label="${arguments[0]}"] [title]`)].map((b) => b.title);',
      toolbar,
    );
  }

  /** The colour swatches shown (only with a marking or note tool at rotation 0). */
  swatchCount(): Promise<number> {
    return this.count('radio');
  }

  async chooseColour(color: string): Promise<void> {
    await this.click('radio', `Colour ${color}`);
  }

  /** Waits until the fitted page fills the page area's width (after a resize). */
  async waitForFit(): Promise<void> {
    await waitFor('the page to fit the width', async () =>
      (await this.app.evaluate<boolean>(
        'const a = document.querySelector(".pdf-scroll"); const p = document.querySelector(".pdf-page"); return Math.abs(p.getBoundingClientRect().width - (a.clientWidth - 40)) < 1;',
      ))
        ? true
        : undefined,
    );
  }

  zoomLabel(): Promise<string> {
    return this.app.evaluate<string>('return document.querySelector("[aria-label=Zoom]").textContent;');
  }

  pageField(): Promise<string> {
    return this.value('Jump to page');
  }

  async jumpTo(page: number | string): Promise<void> {
    const field = await this.find('textbox', 'Jump to page');
    await this.app.session.clear(field);
    await this.app.session.sendKeys(field, `${page}\uE007`);
    await this.painted();
  }

  /** The pages on screen, in order. */
  shownPages(): Promise<ShownPage[]> {
    return this.app.evaluate<ShownPage[]>(
      `return [...document.querySelectorAll('.pdf-page')].map((el) => {
         const img = el.querySelector('img');
         const src = img ? img.getAttribute('src') : null;
         return {
           page: Number(el.dataset.page),
           picture: src === null ? null : src === 'data:,' ? 'data:,' : src.slice(0, src.indexOf(';')),
           naturalWidth: img ? img.naturalWidth : 0,
           naturalHeight: img ? img.naturalHeight : 0,
           width: Math.round(el.getBoundingClientRect().width),
           textSpans: el.querySelectorAll('.textLayer span').length,
         };
       });`,
    );
  }

  /** The share of a page's picture that is not white (a blank page gives 0). */
  inkShare(page: number): Promise<number> {
    return this.app.evaluateAsync<number>(
      `${PAGE}
       const img = pageEl.querySelector('img');
       if (!img) return 0;
       await img.decode().catch(() => undefined);
       const c = document.createElement('canvas');
       c.width = 400; c.height = Math.max(1, Math.round(400 * img.naturalHeight / Math.max(1, img.naturalWidth)));
       const ctx = c.getContext('2d');
       ctx.drawImage(img, 0, 0, c.width, c.height);
       const d = ctx.getImageData(0, 0, c.width, c.height).data;
       let ink = 0;
       for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] < 600) ink++;
       return ink / (d.length / 4);`,
      page,
    );
  }

  // ---- find

  /** Ctrl+F typed into a text field of the viewer (find opens even while typing there). */
  async openFindFromField(): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Jump to page'), `${CTRL}f${'\uE000'}`);
    await this.find('textbox', 'Find in document');
  }

  async findText(query: string): Promise<void> {
    const field = await this.find('textbox', 'Find in document');
    await this.app.session.clear(field);
    await this.app.session.sendKeys(field, query);
  }

  /** Enter (next) or Shift+Enter (previous) in the find field. */
  async findStep(direction: 'next' | 'previous'): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Find in document'), direction === 'next' ? '\uE007' : '\uE008\uE007\uE000');
  }

  findCount(): Promise<string> {
    return this.app.evaluate<string>('return document.querySelector("[role=search] [aria-live]").textContent;');
  }

  /** The text of the element lit as the active match, if any. */
  litMatch(): Promise<string | null> {
    return this.app.evaluate<string | null>(
      `const lit = [...document.querySelectorAll('.textLayer span')].find((s) => s.style.background.includes('255, 214, 0'));
       return lit ? lit.textContent : null;`,
    );
  }

  // ---- the pointer

  private mouse(kind: 'mousedown' | 'mousemove' | 'mouseup', page: number, x: number, y: number, target: 'page' | 'window' = 'page'): Promise<void> {
    return this.app.evaluate<void>(
      `${PAGE}
       const [, kind, x, y, target] = arguments;
       const box = pageEl.getBoundingClientRect();
       const init = { bubbles: true, cancelable: true, button: 0, buttons: kind === 'mouseup' ? 0 : 1, clientX: box.left + x * box.width, clientY: box.top + y * box.height, view: window };
       const at = document.elementFromPoint(init.clientX, init.clientY);
       const el = target === 'window' ? document.body : at && pageEl.contains(at) ? at : pageEl;
       el.dispatchEvent(new MouseEvent(kind, init));
       return null;`,
      page,
      kind,
      x,
      y,
      target,
    );
  }

  /** Presses at one point of a page and releases at another (in steps, as a hand moves). */
  async drag(page: number, from: [number, number], to: [number, number], steps = 4): Promise<void> {
    await this.mouse('mousedown', page, ...from);
    for (let i = 1; i <= steps; i++) await this.mouse('mousemove', page, from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
    await this.mouse('mouseup', page, ...to, 'window');
  }

  async clickAt(page: number, x: number, y: number): Promise<void> {
    await this.mouse('mousedown', page, x, y);
    await this.mouse('mouseup', page, x, y);
  }

  async hover(page: number, x: number, y: number): Promise<void> {
    await this.mouse('mousemove', page, x, y);
  }

  /** Selects the text of a page's text layer from one item to another, pressing and releasing as a hand does. */
  async selectText(page: number, fromItem: number, toItem: number): Promise<void> {
    await this.mouse('mousedown', page, 0.02, 0.02);
    await this.app.evaluate<void>(
      `${PAGE}
       const spans = pageEl.querySelectorAll('.textLayer span');
       const range = document.createRange();
       range.setStart(spans[arguments[1]].firstChild, 0);
       range.setEnd(spans[arguments[2]].firstChild, spans[arguments[2]].firstChild.length);
       const sel = window.getSelection();
       sel.removeAllRanges();
       sel.addRange(range);
       return null;`,
      page,
      fromItem,
      toItem,
    );
    await this.mouse('mouseup', page, 0.02, 0.02, 'window');
  }

  /** Drags a note's pin by its id to a point of the page. */
  async dragPin(noteId: number, page: number, to: [number, number]): Promise<void> {
    await this.app.evaluate<void>(
      `const pin = document.querySelector('.pdf-pin[data-note-id="' + arguments[0] + '"]');
       const b = pin.getBoundingClientRect();
       const x = b.left + 2, y = b.bottom - 2;
       pin.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, buttons: 1, clientX: x, clientY: y, view: window }));
       return null;`,
      noteId,
    );
    for (const share of [0.3, 0.6, 1]) {
      await this.app.evaluate<void>(
        `${PAGE}
         const [, share, tx, ty] = arguments;
         const box = pageEl.getBoundingClientRect();
         window.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + tx * box.width * share + 1, clientY: box.top + ty * box.height * share + 1, view: window }));
         return null;`,
        page,
        share,
        to[0],
        to[1],
      );
    }
    await this.mouse('mouseup', page, ...to, 'window');
  }

  pins(): Promise<{ id: number; title: string }[]> {
    return this.app.evaluate(`return [...document.querySelectorAll('.pdf-pin')].map((p) => ({ id: Number(p.dataset.noteId), title: p.title }));`);
  }

  marks(): Promise<string[]> {
    return this.app.evaluate(`return [...document.querySelectorAll('[data-mark]')].map((m) => m.dataset.mark);`);
  }

  hasDraftBox(): Promise<boolean> {
    return this.app.evaluate<boolean>('return !!document.querySelector("[data-draft]");');
  }

  noteCardOpen(): Promise<boolean> {
    return this.app.evaluate<boolean>('return !!document.querySelector("[role=dialog][aria-label=Note]");');
  }

  async typeNote(text: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Add a note…'), text);
  }

  async pressKeysInNote(keys: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Add a note…'), keys);
  }

  /** A PNG of the window once the latest layout has been painted. */
  override async screenshot(): Promise<Buffer> {
    await this.painted();
    return super.screenshot();
  }

  /** The media id the host made for the file. */
  mediaId(): Promise<number> {
    return this.app.evaluate<number>('return Number(document.querySelector("[data-media-id]").dataset.mediaId);');
  }

  /** The document's rows in the vault, oldest first. */
  async stored(): Promise<StoredAnnotation[]> {
    const id = await this.mediaId();
    return this.app.evaluateAsync<StoredAnnotation[]>('return await window.__pdfAnnotations(arguments[0]);', id);
  }

  /** Waits until the stored rows satisfy a check; answers them. */
  async storedWhen(what: string, check: (rows: StoredAnnotation[]) => boolean, timeoutMs = 10000): Promise<StoredAnnotation[]> {
    return waitFor(what, async () => {
      const rows = await this.stored();
      return check(rows) ? rows : undefined;
    }, timeoutMs);
  }

  /** How many times the page fetched pdf.js's worker script (the host counts the page's fetches). */
  workerFetches(): Promise<number> {
    return this.app.evaluate<number>(`return (window.__fetched ?? []).filter((u) => /pdf\\.worker/.test(u)).length;`);
  }
}
