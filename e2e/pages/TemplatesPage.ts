/** The Templates page with its status banner, import result and the surgeon profiles and procedure template dialogs. */
import { waitFor } from '../harness';
import { FileDialog } from './FileDialog';
import { elementRef, Screen } from './locate';

const DIALOG = '[role=dialog]';

export class TemplatesPage extends Screen {
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('button', '↓ Export All Templates', timeoutMs);
    return this;
  }

  /** The badge of "Export All Templates" ("3 procedures"). */
  badge(): Promise<string> {
    return this.app.evaluate<string>("return document.querySelector('[data-view=Templates] .tpl-badge')?.textContent ?? '';");
  }

  /** The banner's text with its mark, or null when none shows. */
  banner(): Promise<string | null> {
    return this.app.evaluate<string | null>("return document.querySelector('[data-view=Templates] .tpl-banner')?.textContent ?? null;");
  }

  waitForBanner(pattern: RegExp, timeoutMs = 30000): Promise<string> {
    return waitFor(`a banner matching ${pattern}`, async () => {
      const text = await this.banner();
      return text !== null && pattern.test(text) ? text : undefined;
    }, timeoutMs);
  }

  waitForNoBanner(timeoutMs = 15000): Promise<true> {
    return waitFor('the banner to go', async () => ((await this.banner()) === null ? true : undefined), timeoutMs);
  }

  /**
   * A button of the page itself: pressed once no dialog covers the page (a closing one would take the click)
   * and no banner is about to clear itself (its going moves every button below it up, so a press timed
   * with it would land beside its button).
   */
  async press(name: string): Promise<void> {
    await waitFor('the dialogs to close and the banner to settle', async () =>
      (await this.app.evaluate<boolean>(
        `return document.querySelector('${DIALOG}') === null && document.querySelector('[data-view=Templates] .tpl-banner:is(.success, .error)') === null;`,
      ))
        ? true
        : undefined,
    );
    return this.click('button', name);
  }

  async isEnabled(name: string): Promise<boolean> {
    return this.app.evaluate<boolean>('return !arguments[0].disabled;', elementRef(await this.find('button', name)));
  }

  /** "↑ Import Templates or Catalog" with a path typed into the chooser; waits for the page to come back with the result. */
  async importFile(path: string): Promise<void> {
    await this.press('↑ Import Templates or Catalog');
    await (await FileDialog.waitFor(this.app)).choose(path);
    await this.waitForResult();
  }

  waitForResult(timeoutMs = 60000): Promise<string> {
    return waitFor('the import result', async () => {
      const text = await this.app.evaluate<string | null>("return document.querySelector('[role=region][aria-label=\"Import result\"]')?.innerText ?? null;");
      return text ?? undefined;
    }, timeoutMs);
  }

  /** The result box: its title, its rows as [label, value], and the problems listed. */
  result(): Promise<{ title: string; rows: [string, string][]; problems: string[] } | null> {
    return this.app.evaluate(
      `const box = document.querySelector('[role=region][aria-label="Import result"]');
       if (!box) return null;
       return {
         title: box.querySelector('strong').textContent,
         rows: [...box.querySelectorAll('dl > div')].map((d) => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]),
         problems: [...box.querySelectorAll('li')].map((li) => li.textContent),
       };`,
    );
  }

  dismissResult(): Promise<void> {
    return this.click('button', 'Dismiss');
  }

  /** Picks an option of one of the page's selects ("Surgeon", "Procedure"). */
  pick(label: string, option: string): Promise<void> {
    return this.choose(label, option);
  }

  /** Presses an export button and accepts the save dialog's proposed folder and name. */
  async exportAccepting(button: string): Promise<void> {
    await this.press(button);
    await (await FileDialog.waitFor(this.app)).accept();
  }

  // ---- dialogs

  dialogTitle(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('${DIALOG} h2')?.textContent ?? null;`);
  }

  dialogText(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('${DIALOG}')?.innerText ?? '';`);
  }

  async waitForDialogText(text: string, timeoutMs = 30000): Promise<true> {
    try {
      return await waitFor(`"${text}" in the dialog`, async () => ((await this.dialogText()).includes(text) ? true : undefined), timeoutMs);
    } catch (e) {
      throw new Error(`${String(e)}; the dialog shows: ${JSON.stringify(await this.dialogText())}`, { cause: e });
    }
  }

  async pressInDialog(name: string): Promise<void> {
    await this.app.session.click(await this.findIn(DIALOG, 'button', name));
  }

  async dialogButtonEnabled(name: string): Promise<boolean> {
    return this.app.evaluate<boolean>('return !arguments[0].disabled;', elementRef(await this.findIn(DIALOG, 'button', name)));
  }

  /** The surgeons of the profiles dialog's list with whether each is ticked. */
  checkedSurgeons(): Promise<[string, boolean][]> {
    return this.app.evaluate<[string, boolean][]>(
      `return [...document.querySelectorAll('${DIALOG} li label')].map((l) => [l.textContent.trim(), l.querySelector('input').checked]);`,
    );
  }

  async toggleSurgeon(name: string): Promise<void> {
    await this.app.session.click(await this.findIn(DIALOG, 'checkbox', name));
  }

  /** Picks an option of a plain select of the dialog. */
  async pickInDialog(label: string, option: string): Promise<void> {
    const select = await this.findIn(DIALOG, 'combobox', label);
    await this.app.evaluate(
      `const [select, option] = arguments;
       const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       setter.call(select, [...select.options].find((o) => o.textContent === option).value);
       select.dispatchEvent(new Event('change', { bubbles: true }));
       return null;`,
      elementRef(select),
      option,
    );
  }

  /** The option texts of a plain select of the dialog, and the chosen one. */
  async dialogSelect(label: string): Promise<{ options: string[]; chosen: string }> {
    const select = await this.findIn(DIALOG, 'combobox', label);
    return this.app.evaluate('const s = arguments[0]; return { options: [...s.options].map((o) => o.textContent), chosen: s.selectedOptions[0]?.textContent ?? "" };', elementRef(select));
  }

  /** Picks an entry of the dialog's searchable surgeon field. */
  async pickSearchable(option: string): Promise<void> {
    const box = await waitFor('the searchable field', async () =>
      (await this.app.session.elementByScript(`return document.querySelector('${DIALOG} [role=combobox]:not(select)');`)) ?? undefined,
    ).catch(async (e: unknown) => {
      // Say what the window showed instead, so a failure in a long run can be read from its log.
      const shown = await this.app.evaluate<string>(
        `return [...document.querySelectorAll('${DIALOG}')].map((d) => d.innerText).join(' | ') || 'no dialog; ' + (document.querySelector('[data-view=Templates] .tpl-banner')?.textContent ?? 'no banner');`,
      );
      throw new Error(`${String(e)} — the window showed: ${shown}`);
    });
    await this.app.session.click(box);
    const entry = await waitFor(`the entry "${option}"`, async () =>
      (await this.app.session.elementByScript(
        `return [...document.querySelectorAll('${DIALOG} [role=option]')].find((o) => o.textContent === arguments[0]) ?? null;`,
        option,
      )) ?? undefined,
    );
    // The list answers mousedown, as a pointer press does.
    await this.app.evaluate("arguments[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true })); return null;", elementRef(entry));
  }

  /** A dialog button that saves, with the save dialog's proposal accepted. */
  async saveFromDialog(button: string): Promise<void> {
    await this.pressInDialog(button);
    await (await FileDialog.waitFor(this.app)).accept();
  }

  /** A dialog button that opens a file, with the path typed into the chooser. */
  async openFromDialog(button: string, path: string): Promise<void> {
    await this.pressInDialog(button);
    await (await FileDialog.waitFor(this.app)).choose(path);
  }

  waitForDialogGone(): Promise<true> {
    return waitFor('the dialog to close', async () => ((await this.dialogTitle()) === null ? true : undefined));
  }
}
