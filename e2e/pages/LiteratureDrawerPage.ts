/** The literature search column at the window's right edge. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class LiteratureDrawerPage extends Screen {
  /** The drawer's drawn width in px. */
  width(): Promise<number> {
    return this.app.evaluate<number>(`return Math.round(document.querySelector('aside[aria-label="Literature search"]').getBoundingClientRect().width);`);
  }

  async waitForWidth(px: number): Promise<void> {
    await waitFor(`the drawer at ${px} px`, async () => ((await this.width()) === px ? true : undefined));
  }

  async toggle(): Promise<void> {
    const tab = await this.app.session.elementByScript(`return document.querySelector('aside[aria-label="Literature search"] button[aria-expanded]');`);
    await this.app.session.click(tab!);
  }

  /** Whether the keyboard focus is in the search field. */
  inputHasFocus(): Promise<boolean> {
    return this.app.evaluate<boolean>(`return document.activeElement?.placeholder === 'Search clinical evidence…';`);
  }

  private async input(): Promise<string> {
    return waitFor('the search field', async () =>
      (await this.app.session.elementByScript(`return document.querySelector('input[placeholder="Search clinical evidence…"]');`)) ?? undefined,
    );
  }

  async typeQuery(text: string): Promise<void> {
    const field = await this.input();
    await this.app.session.clear(field);
    await this.app.session.sendKeys(field, text);
  }

  /** Types a question and presses Enter. */
  async search(text: string): Promise<void> {
    await this.typeQuery(`${text}\uE007`);
  }

  async openEvidence(): Promise<void> {
    await this.click('button', 'Open in Open Evidence ↗');
  }

  async newSearch(): Promise<void> {
    await this.click('button', '✕');
  }

  async chooseService(name: 'Gemini' | 'Claude'): Promise<void> {
    await this.click('button', name);
  }

  /** The article titles listed, in order. */
  articles(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('aside[aria-label="Literature search"] article > button:first-child')].map((b) => b.textContent);`);
  }

  /** Presses the add button of the article with this title; answers once the click is made. */
  async addArticle(title: string): Promise<void> {
    const button = await waitFor(`the add button of "${title}"`, async () =>
      (await this.app.session.elementByScript(
        `const a = [...document.querySelectorAll('aside[aria-label="Literature search"] article')].find((x) => x.querySelector('button').textContent === arguments[0]);
         return a ? [...a.querySelectorAll('button')].find((b) => b.title === "Add to current procedure's Evidence tab") : null;`,
        title,
      )) ?? undefined,
    );
    await this.app.session.click(button);
  }

  /**
   * Presses the add buttons of these articles one after another within one task of the page, so every
   * add after the first starts while the first is still writing (as two quick clicks can).
   */
  async addArticlesAtOnce(titles: string[]): Promise<void> {
    const pressed = await this.app.evaluate<number>(
      `const buttons = arguments[0].map((t) => {
         const a = [...document.querySelectorAll('aside[aria-label="Literature search"] article')].find((x) => x.querySelector('button').textContent === t);
         return a ? [...a.querySelectorAll('button')].find((b) => b.title === "Add to current procedure's Evidence tab") : null;
       });
       if (buttons.some((b) => !b)) return 0;
       for (const b of buttons) b.click();
       return buttons.length;`,
      titles,
    );
    if (pressed !== titles.length) throw new Error(`not every article listed: ${titles.join(', ')}`);
  }

  /** The add button's text of the article with this title. */
  addLabel(title: string): Promise<string> {
    return this.app.evaluate<string>(
      `const a = [...document.querySelectorAll('aside[aria-label="Literature search"] article')].find((x) => x.querySelector('button').textContent === arguments[0]);
       return [...a.querySelectorAll('button')].find((b) => b.title === "Add to current procedure's Evidence tab").textContent;`,
      title,
    );
  }

  /** The chips of the "Recent" section, newest first. */
  recent(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('section[aria-label="Recent"] button')].map((b) => b.textContent);`);
  }

  async clickChip(text: string): Promise<void> {
    await this.click('button', text);
  }
}
