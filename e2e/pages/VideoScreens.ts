/**
 * The video screens: the procedure's Videos tab, the Videos library (home,
 * procedure view, custom section) — they share the upload button, the
 * uploaded cards, the add-link form and the link rows.
 */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';

const CARD = '[data-testid="video-file-card"]';
const ROW = '[data-testid="video-link-row"]';

export class VideoScreens extends Screen {
  /** The tab or a library collection: waits for its link form. */
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('textbox', 'Video URL', timeoutMs);
    return this;
  }

  /** The library home: waits for its search field. */
  async waitForHome(timeoutMs = 20000): Promise<this> {
    await waitFor('the videos home', async () => ((await this.app.evaluate<boolean>(`return !!document.querySelector('input[placeholder="Search procedures or sections..."]');`)) ? true : undefined), timeoutMs);
    return this;
  }

  /** The file names of the uploaded cards, in order. */
  fileNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-testid="video-file-name"]')].map((e) => e.textContent);`);
  }

  /** The line under each card's file name. */
  fileMetas(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[data-testid="video-file-name"] + div')].map((e) => e.textContent);`);
  }

  /** The labels of the link rows (the title, or the address). */
  linkLabels(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('${ROW} .video-link-title')].map((e) => e.textContent);`);
  }

  /** Presses "+ Upload Video" (the native chooser then opens). */
  pressUpload(): Promise<void> {
    return this.click('button', '+ Upload Video');
  }

  uploadLabel(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('.video-upload-btn')?.textContent ?? '';`);
  }

  async addLink(url: string, title = ''): Promise<void> {
    await this.type('Video URL', url);
    await this.type('Video title', title);
    await this.click('button', 'Add link');
  }

  formValues(): Promise<[string, string]> {
    return Promise.all([this.value('Video URL'), this.value('Video title')]);
  }

  /** Presses a button of the link row with this label. */
  async pressOnLink(label: string, button: string): Promise<void> {
    const id = await this.rowWith(ROW, '.video-link-title', label);
    const target = await this.app.session.elementByScript(
      `const [row, name] = arguments; return [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === name || b.getAttribute('aria-label') === name) ?? null;`,
      elementRef(id),
      button,
    );
    if (!target) throw new Error(`no "${button}" on the link "${label}"`);
    await this.app.session.click(target);
  }

  /** Presses a button of the uploaded card of this file. */
  async pressOnFile(fileName: string, button: string): Promise<void> {
    const id = await this.rowWith(CARD, '[data-testid="video-file-name"]', fileName);
    const target = await this.app.session.elementByScript(
      `const [card, name] = arguments; return [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === name || b.getAttribute('aria-label') === name) ?? null;`,
      elementRef(id),
      button,
    );
    if (!target) throw new Error(`no "${button}" on the file "${fileName}"`);
    await this.app.session.click(target);
  }

  /** The captions of a link row's buttons. */
  linkButtons(label: string): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `const [label] = arguments;
       const row = [...document.querySelectorAll('${ROW}')].find((r) => r.querySelector('.video-link-title')?.textContent === label);
       return row ? [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent.trim()).slice(1) : [];`,
      label,
    );
  }

  /** The address of the video player of this file, once it shows. */
  playerSource(fileName: string): Promise<string> {
    return waitFor(`the player of ${fileName}`, async () => {
      const src = await this.app.evaluate<string | null>(
        `const [name] = arguments;
         const card = [...document.querySelectorAll('${CARD}')].find((c) => c.querySelector('[data-testid="video-file-name"]')?.textContent === name);
         return card?.querySelector('video')?.getAttribute('src') ?? null;`,
        fileName,
      );
      return src ?? undefined;
    });
  }

  /** Library home: opens a procedure card (its group header is "<subspecialty>, <n> procedure(s)"). */
  async openProcedure(group: string, procedure: string): Promise<void> {
    await this.click('button', group);
    await this.click('button', procedure);
  }

  async openSection(name: string): Promise<void> {
    const id = await waitFor(`the section "${name}"`, async () =>
      (await this.app.session.elementByScript(`const [n] = arguments; return [...document.querySelectorAll('[data-section-name]')].find((e) => e.textContent === n) ?? null;`, name)) ?? undefined,
    );
    await this.app.session.click(id);
  }

  async newSection(name: string): Promise<void> {
    await this.app.session.click(await this.findIn('main', 'button', '+ New Section'));
    const field = await waitFor('the section name field', async () =>
      (await this.app.session.elementByScript(`return document.querySelector('input[placeholder="Section name..."]');`)) ?? undefined,
    );
    await this.app.session.sendKeys(field, name);
    await this.click('button', 'Add');
  }

  backToLibrary(): Promise<void> {
    return this.click('button', '← All Library');
  }

  private rowWith(rowSelector: string, labelSelector: string, label: string): Promise<string> {
    return waitFor(`the row "${label}"`, async () =>
      (await this.app.session.elementByScript(
        `const [rs, ls, label] = arguments; return [...document.querySelectorAll(rs)].find((r) => r.querySelector(ls)?.textContent === label) ?? null;`,
        rowSelector,
        labelSelector,
        label,
      )) ?? undefined,
    );
  }
}
