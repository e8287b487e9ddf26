/** The command palette: opened with Ctrl+K, a search field, filter chips and the hits grouped by kind. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export interface PaletteGroupView {
  group: string;
  /** Each hit as its visible lines: title, then subtitle when it has one. */
  hits: string[][];
}

// WebDriver's key codes: the Control key stays pressed until the "no key" code.
const CONTROL = '\uE009';
const RELEASE = '\uE000';
const KEYS = { ArrowUp: '\uE013', ArrowDown: '\uE015', Enter: '\uE007' } as const;

// Run in the page: the palette's result groups, each a region named by its group; a group still being drawn
// (its first lines only) reads as "busy".
const GROUPS = `
const dialog = document.querySelector('[role="dialog"][aria-label="Search Selvane"]');
if (!dialog) return null;
if (dialog.querySelector('section[aria-busy="true"]')) return 'busy';
return [...dialog.querySelectorAll('section[aria-label]')].map((section) => ({
  group: section.getAttribute('aria-label'),
  hits: [...section.querySelectorAll('button')].map((b) => b.innerText.split('\\n').map((l) => l.trim()).filter(Boolean)),
}));
`;

export class CommandPalettePage extends Screen {
  /** Presses Ctrl+K with the focus on the control of this role and name. */
  async pressCtrlK(role: string, name: string): Promise<this> {
    await this.app.session.sendKeys(await this.find(role, name), `${CONTROL}k${RELEASE}`);
    return this;
  }

  async waitUntilShown(timeoutMs = 10000): Promise<this> {
    await this.find('dialog', 'Search Selvane', timeoutMs);
    return this;
  }

  waitUntilGone(): Promise<true> {
    return waitFor('the palette to close', async () => ((await this.count('dialog', 'Search Selvane')) === 0 ? true : undefined));
  }

  async isOpen(): Promise<boolean> {
    return (await this.count('dialog', 'Search Selvane')) === 1;
  }

  /** Whether the search field has the focus. */
  inputHasFocus(): Promise<boolean> {
    return this.app.evaluate<boolean>(`return document.activeElement?.getAttribute('aria-label') === 'Search or run a command';`);
  }

  /** Types at the end of the search field. */
  async type(text: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Search or run a command'), text);
  }

  /** Replaces the search field's text by typing. */
  clearAndType(text: string): Promise<void> {
    return super.type('Search or run a command', text);
  }

  /** Presses ↑, ↓ or Enter in the search field. */
  async pressKey(key: keyof typeof KEYS): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Search or run a command'), KEYS[key]);
  }

  /** The first lines of the highlighted entries (one at most when the palette works). */
  highlighted(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `const dialog = document.querySelector('[role="dialog"][aria-label="Search Selvane"]');
       return [...(dialog?.querySelectorAll('button[aria-current="true"]') ?? [])].map((b) => b.innerText.split('\\n')[0].trim());`,
    );
  }

  /** Waits until the one highlighted entry is the one whose first line is `title`. */
  waitForHighlighted(title: string): Promise<true> {
    return waitFor(`"${title}" highlighted`, async () => {
      const shown = await this.highlighted();
      return shown.length === 1 && shown[0] === title ? true : undefined;
    });
  }

  /** The groups shown now, "Quick Actions" first when any (once every group is drawn whole). */
  async groups(): Promise<PaletteGroupView[]> {
    const groups = await waitFor('the palette groups drawn whole', async () => {
      const read = await this.app.evaluate<PaletteGroupView[] | 'busy' | null>(GROUPS);
      return read === 'busy' ? undefined : read;
    });
    return groups ?? [];
  }

  /** Waits until the groups are as `ready` wants them (the search runs after a pause in typing). */
  waitForGroups(ready: (groups: PaletteGroupView[]) => boolean, timeoutMs = 10000): Promise<PaletteGroupView[]> {
    return waitFor('the palette results', async () => {
      const groups = await this.groups();
      return ready(groups) ? groups : undefined;
    }, timeoutMs);
  }

  /** Opens the hit (or quick action) whose first line is `title`, in the group of that name. */
  async open(group: string, title: string): Promise<void> {
    const hit = await waitFor(`the hit "${title}"`, async () =>
      (await this.app.session.elementByScript(
        `const [group, title] = arguments;
         const section = document.querySelector('[role="dialog"] section[aria-label="' + group + '"]');
         return [...(section?.querySelectorAll('button') ?? [])].find((b) => b.innerText.split('\\n')[0].trim() === title) ?? null;`,
        group,
        title,
      )) ?? undefined,
    );
    await this.app.session.click(hit);
  }

  /** The filter chips' texts (label and count). */
  async chips(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[role="group"][aria-label="Filter results"] button')].map((b) => b.innerText.replace(/\\s+/g, ' ').trim());`,
    );
  }

  close(): Promise<void> {
    return this.click('button', 'Close search');
  }
}

