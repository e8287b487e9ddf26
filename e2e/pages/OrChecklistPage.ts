/** The OR checklist the procedure page turns into in OR mode. */
import { Screen, elementRef } from './locate';

export class OrChecklistPage extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.waitForText('Surgical Steps', timeoutMs);
    return this;
  }

  /** Ticks (or unticks) a step by its box, named "Step <n>: <text>". */
  async tickBox(number: number, text: string): Promise<void> {
    await this.click('checkbox', `Step ${number}: ${text}`);
  }

  /** Ticks a step by clicking its text, as a user may in the OR. */
  async tickText(text: string): Promise<void> {
    const id = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('[aria-label="Surgical steps"] li span')].find((s) => s.textContent === arguments[0]) ?? null;`,
      text,
    );
    if (!id) throw new Error(`No step reads "${text}".`);
    await this.app.session.click(id);
  }

  /** The progress line and percentage, e.g. ["2 / 4 steps complete", "50%"]. */
  async progress(): Promise<[string, string]> {
    const bar = await this.find('progressbar', 'Steps complete');
    return this.app.evaluate<[string, string]>(
      `const box = arguments[0].parentElement; const [count, percent] = box.firstElementChild.children;
       return [count.textContent, percent.textContent];`,
      elementRef(bar),
    );
  }

  async stepStates(): Promise<boolean[]> {
    return this.app.evaluate<boolean[]>(
      `return [...document.querySelectorAll('[aria-label="Surgical steps"] [role="checkbox"]')].map((b) => b.getAttribute('aria-checked') === 'true');`,
    );
  }
}
