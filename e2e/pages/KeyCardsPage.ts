/** The settings page's API keys: the Gemini and Claude key cards. */
import { waitFor } from '../harness';
import { Screen } from './locate';

type Card = 'Claude AI' | 'Google Gemini';

const CARD = `const card = [...document.querySelectorAll('#settings-keys h3')].find((h) => h.textContent.trim() === arguments[0])?.closest('section, article, div.key-card');`;

export class KeyCardsPage extends Screen {
  async waitUntilShown(): Promise<this> {
    await waitFor('the key cards', async () => ((await this.app.evaluate<number>(`return document.querySelectorAll('#settings-keys h3').length;`)) === 2 ? true : undefined));
    return this;
  }

  /** The card titles, in page order. */
  titles(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('#settings-keys h3')].map((h) => h.textContent.trim());`);
  }

  private async inCard(card: Card, selector: string, name?: string): Promise<string> {
    return waitFor(`${selector} ${name ?? ''} in ${card}`, async () =>
      (await this.app.session.elementByScript(
        `${CARD} if (!card) return null;
         return [...card.querySelectorAll(arguments[1])].find((el) => arguments[2] === null || el.textContent.trim() === arguments[2]) ?? null;`,
        card,
        selector,
        name ?? null,
      )) ?? undefined,
    );
  }

  async typeKey(card: Card, text: string): Promise<void> {
    const field = await this.inCard(card, 'input');
    await this.app.session.clear(field);
    await this.app.session.sendKeys(field, text);
  }

  async press(card: Card, label: string): Promise<void> {
    await this.app.session.click(await this.inCard(card, 'button', label));
  }

  /** Every button label and the badge of a card, as shown now. */
  cardText(card: Card): Promise<string> {
    return this.app.evaluate<string>(`${CARD} return card ? card.innerText : '';`, card);
  }

  async waitForCardText(card: Card, text: string, timeoutMs = 15000): Promise<void> {
    await waitFor(`"${text}" in ${card}`, async () => ((await this.cardText(card)).includes(text) ? true : undefined), timeoutMs);
  }
}
