/**
 * The Word viewer as the test host page mounts it: its screens, toolbar,
 * page bar, find bar, the sheet with its marks and pins, and the note card.
 */
import { waitFor, type SelvaneApp } from '../harness';
import { elementRef, Screen } from './locate';

export interface OpenOptions {
  name?: string;
  /** File the document as a media row first, so the annotation tools show. */
  annotate?: boolean;
}

const SHEET = '.word-sheet';

export class WordViewerPage extends Screen {
  constructor(app: SelvaneApp) {
    super(app);
  }

  async open(file: string, { name, annotate = false }: OpenOptions = {}): Promise<this> {
    await this.app.main.openHost('WordDocumentViewer', { file, name: name ?? file.split('/').pop() ?? '', annotate: annotate ? 1 : 0 });
    return this;
  }

  /** Waits for the sheet or the error screen; answers which. */
  waitUntilSettled(timeoutMs = 30000): Promise<'sheet' | 'error'> {
    return waitFor(
      'the document or its error',
      async () => {
        const state = await this.app.evaluate<string | null>(
          `if (document.querySelector('${SHEET} .word-block')) return 'sheet';
           return [...document.querySelectorAll('.word-state h2')].some((h) => h.textContent === 'Could not render document') ? 'error' : null;`,
        );
        return (state as 'sheet' | 'error' | null) ?? undefined;
      },
      timeoutMs,
    );
  }

  errorText(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('.word-state p')?.textContent ?? '';");
  }

  /** "Page <n> of <count>", or null without a page bar. */
  pageLabel(): Promise<string | null> {
    return this.app.evaluate<string | null>("return document.querySelector('.word-pagebar [aria-live]')?.textContent ?? null;");
  }

  pageCount(): Promise<number> {
    return this.pageLabel().then((l) => Number(/of (\d+)/.exec(l ?? '')?.[1] ?? 1));
  }

  async goToPage(n: number): Promise<void> {
    await this.replaceText('Jump to page', String(n));
    await waitFor(`page ${n}`, async () => ((await this.pageLabel())?.startsWith(`Page ${n} `) ? true : undefined));
  }

  next(): Promise<void> {
    return this.click('button', 'Next page');
  }

  chooseTool(title: string): Promise<void> {
    return this.click('button', title);
  }

  undo(): Promise<void> {
    return this.click('button', 'Undo (Ctrl+Z)');
  }

  undoEnabled(): Promise<boolean> {
    return this.app.evaluate<boolean>("return !document.querySelector('button[title=\"Undo (Ctrl+Z)\"]').disabled;");
  }

  /** The visible text of the sheet (the page shown). */
  sheetText(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('${SHEET}').innerText;`);
  }

  /** The number each list item on the page reads (its list's start and type). */
  listNumbers(): Promise<{ start: number; type: string; text: string }[]> {
    return this.app.evaluate(
      `return [...document.querySelectorAll('${SHEET} ol')].flatMap((ol) => [...ol.children].map((li, i) => ({ start: ol.start + i, type: ol.type || '1', text: li.textContent })));`,
    );
  }

  /** Height in px from the top of the page's first block to the bottom of its last. */
  contentHeight(): Promise<number> {
    return this.app.evaluate<number>(
      `const blocks = document.querySelectorAll('${SHEET} .word-block');
       return blocks[blocks.length - 1].getBoundingClientRect().bottom - blocks[0].getBoundingClientRect().top;`,
    );
  }

  hasPicture(): Promise<boolean> {
    return this.app.evaluate<boolean>(`const img = document.querySelector('${SHEET} img'); return !!img && img.complete && img.naturalWidth > 0;`);
  }

  /** The texts of the marks of an annotation type on the page, in order. */
  marks(type: string): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('${SHEET} mark.word-mark-${type}')].map((m) => m.textContent);`);
  }

  /** The titles of the note pins on the page. */
  pins(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('${SHEET} .word-pin-button')].map((b) => b.title);`);
  }

  /**
   * Selects the text of the page from one character offset to another and
   * lets go of the mouse on the sheet, as a drag over the text ends.
   */
  async selectText(start: number, end: number): Promise<void> {
    await this.app.evaluate(
      `const [start, end] = arguments;
       const sheet = document.querySelector('${SHEET}');
       const walker = document.createTreeWalker(sheet, NodeFilter.SHOW_TEXT);
       const range = document.createRange();
       let at = 0;
       for (let n = walker.nextNode(); n; n = walker.nextNode()) {
         const len = n.data.length;
         if (start >= at && start <= at + len && !range.__started) { range.setStart(n, start - at); range.__started = true; }
         if (end >= at && end <= at + len) { range.setEnd(n, end - at); break; }
         at += len;
       }
       const sel = getSelection();
       sel.removeAllRanges();
       sel.addRange(range);
       const r = range.getBoundingClientRect();
       sheet.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, clientX: r.right, clientY: r.bottom }));
       return null;`,
      start,
      end,
    );
  }

  /** Clicks the sheet just before the character at a page offset (the note tool places a pin there). */
  async clickBeforeCharacter(offset: number): Promise<void> {
    await this.app.evaluate(
      `const [offset] = arguments;
       const sheet = document.querySelector('${SHEET}');
       const walker = document.createTreeWalker(sheet, NodeFilter.SHOW_TEXT);
       let at = 0;
       for (let n = walker.nextNode(); n; n = walker.nextNode()) {
         if (offset < at + n.data.length) {
           const range = document.createRange();
           range.setStart(n, offset - at);
           range.setEnd(n, offset - at + 1);
           const r = range.getClientRects()[0];
           const x = r.left + 1, y = r.top + r.height / 2;
           const target = document.elementFromPoint(x, y);
           for (const type of ['mousedown', 'mouseup', 'click']) target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
           return null;
         }
         at += n.data.length;
       }
       throw new Error('no character at ' + offset);`,
      offset,
    );
  }

  /** Opens the card of the pin with this title. */
  async openPin(title: string): Promise<void> {
    const pin = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('${SHEET} .word-pin-button')].find((b) => b.title === arguments[0]) ?? null;`,
      title,
    );
    if (!pin) throw new Error(`no pin titled ${title}`);
    await this.app.session.click(pin);
    await this.find('dialog', 'Note');
  }

  async cardText(): Promise<string> {
    return this.value('Note text');
  }

  /** Types into the card's text area (after what it holds). */
  async typeInCard(keys: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Note text'), keys);
  }

  /** Empties the card's text area, as selecting its text and deleting it does. */
  clearCard(): Promise<void> {
    return this.replaceText('Note text', '');
  }

  /** Ctrl+Z with the focus in the card's text area. */
  async pressUndoInCard(): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Note text'), '\uE009z\uE000');
  }

  async saveCard(): Promise<void> {
    await this.click('button', 'Save');
    await waitFor('the card to close', async () => ((await this.count('dialog', 'Note')) === 0 ? true : undefined));
  }

  async cancelCard(): Promise<void> {
    await this.click('button', 'Cancel');
    await waitFor('the card to close', async () => ((await this.count('dialog', 'Note')) === 0 ? true : undefined));
  }

  cardOpen(): Promise<boolean> {
    return this.count('dialog', 'Note').then((n) => n > 0);
  }

  /** Clicks the first link of the sheet, as a user does. */
  async clickLink(text: string): Promise<void> {
    const link = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('${SHEET} a[href]')].find((a) => a.textContent === arguments[0]) ?? null;`,
      text,
    );
    if (!link) throw new Error(`no link ${text}`);
    await this.app.session.click(link);
  }

  async openFind(): Promise<void> {
    await this.click('button', 'Find (Ctrl+F)');
    await this.find('textbox', 'Find in document');
  }

  async findText(query: string): Promise<void> {
    await this.type('Find in document', query);
  }

  findCount(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('[role=search] [aria-live]')?.textContent ?? '';");
  }

  nextMatch(): Promise<void> {
    return this.click('button', 'Next match');
  }

  activeMatchText(): Promise<string | null> {
    return this.app.evaluate<string | null>(
      `const m = [...document.querySelectorAll('${SHEET} .word-find-mark')]; return m.length ? m.map((x) => x.textContent).join('') : null;`,
    );
  }

  /** Replaces a field's whole text at once, as typing over a selection of all of it does. */
  private async replaceText(label: string, text: string): Promise<void> {
    await this.app.evaluate(
      `const [field, text] = arguments;
       const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
       Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, text);
       field.dispatchEvent(new Event('input', { bubbles: true }));
       return null;`,
      elementRef(await this.find('textbox', label)),
      text,
    );
  }

  /** The element ref of the sheet, for scripts of a test. */
  async sheet(): Promise<ReturnType<typeof elementRef>> {
    return elementRef(await this.app.session.findElement(SHEET));
  }
}
