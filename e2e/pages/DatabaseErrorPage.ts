/** The screen shown instead of the app when the vault could not be opened. */
import { Screen } from './locate';

export class DatabaseErrorPage extends Screen {
  async waitUntilShown(timeoutMs = 30000): Promise<this> {
    await this.find('button', 'Retry', timeoutMs);
    return this;
  }

  async contents(): Promise<{ title: string; error: string; buttons: string[] }> {
    return this.app.evaluate(
      `const screen = [...document.querySelectorAll('[role=alert]')].find((el) => el.querySelector('pre'));
       return { title: screen.querySelector('h1').textContent, error: screen.querySelector('pre').textContent,
                buttons: [...screen.querySelectorAll('button')].map((b) => b.textContent) };`,
    );
  }
}
