/** The surgeons view: the directory of surgeon cards with its search, or one surgeon's preference sheet. */
import { Screen } from './locate';

export class SurgeonsScreen extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('textbox', 'Search surgeons', timeoutMs);
    return this;
  }

  /** The names on the directory's cards, in order. */
  cardNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('.surgeon-card-name')].map((e) => e.textContent);`);
  }

  /** The directory's text (its intro line and empty state). */
  bodyText(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('.surgeon-directory')?.textContent ?? '';`);
  }
}
