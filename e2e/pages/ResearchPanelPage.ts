/** The "Research & AI" side panel: opened from the procedure top bar's "AI" button. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class ResearchPanelPage extends Screen {
  async open(): Promise<this> {
    await this.click('button', 'AI');
    await this.find('complementary', 'Research & AI');
    return this;
  }

  async close(): Promise<void> {
    await this.click('button', 'Close');
    await waitFor('the panel to close', async () => ((await this.count('complementary', 'Research & AI')) === 0 ? true : undefined));
  }

  async goToSettings(): Promise<void> {
    await this.click('button', 'Go to Settings →');
  }

  isOpen(): Promise<boolean> {
    return this.count('complementary', 'Research & AI').then((n) => n === 1);
  }

  /** Presses the suggestion at this place of the list. */
  async askSuggestion(index: number): Promise<void> {
    const button = await waitFor('the suggestions', async () =>
      (await this.app.session.elementByScript('return document.querySelectorAll(".assistant-suggestion")[arguments[0]] ?? null;', index)) ?? undefined,
    );
    await this.app.session.click(button);
  }

  /** Types the lines into the question field (Shift+Enter between them) and sends with Enter. */
  async ask(...lines: string[]): Promise<void> {
    const field = await this.find('textbox', 'Question');
    const shiftEnter = '\uE008\uE007\uE008';
    await this.app.session.sendKeys(field, `${lines.join(shiftEnter)}\uE007`);
  }
}
