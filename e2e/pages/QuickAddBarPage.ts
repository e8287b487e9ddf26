/** The quick-add bar above the main screen: "+ Specialty", "+ Surgeon" and "+ Procedure" with their popovers. */
import { waitFor } from '../harness';
import { Screen } from './locate';

const POPOVERS = {
  '+ Specialty': 'Add a specialty',
  '+ Surgeon': 'Add a surgeon',
  '+ Procedure': 'Add a procedure',
} as const;
type Pill = keyof typeof POPOVERS;

export class QuickAddBarPage extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('toolbar', 'Quick add', timeoutMs);
    return this;
  }

  /** Clicks a pill and waits for its popover. */
  async open(pill: Pill): Promise<void> {
    await this.click('button', pill);
    await this.find('dialog', POPOVERS[pill]);
  }

  /** The names of the open popovers (one at most). */
  async openPopovers(): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelectorAll('[role="toolbar"][aria-label="Quick add"] [role="dialog"]')].map((d) => d.getAttribute('aria-label'));`,
    );
  }

  waitUntilClosed(): Promise<true> {
    return waitFor('the popover to close', async () => ((await this.openPopovers()).length === 0 ? true : undefined));
  }

  typeName(label: 'Specialty name' | 'Surgeon name' | 'Procedure name', text: string): Promise<void> {
    return this.type(label, text);
  }

  chooseSpecialty(label: 'Surgeon specialty' | 'Procedure specialty', option: string): Promise<void> {
    return this.choose(label, option);
  }

  /** The texts of a specialty choice's options. */
  specialtyOptions(label: 'Surgeon specialty' | 'Procedure specialty'): Promise<string[]> {
    return this.app.evaluate<string[]>(
      `return [...document.querySelector('select[aria-label="' + arguments[0] + '"]').options].map((o) => o.textContent);`,
      label,
    );
  }

  /** The matched CPT codes as their checkbox labels read, with whether each is ticked. */
  async matchedCodes(): Promise<{ text: string; ticked: boolean }[]> {
    return this.app.evaluate(
      `const box = document.querySelector('[role="dialog"] [role="group"][aria-label="Matched CPT Codes"]');
       return [...(box?.querySelectorAll('label') ?? [])].map((l) => ({ text: l.textContent, ticked: l.querySelector('input').checked }));`,
    );
  }

  add(): Promise<void> {
    return this.click('button', 'Add');
  }

  /** Presses "Add" with the mouse (see Screen.press). */
  pressAdd(): Promise<void> {
    return this.press('button', 'Add');
  }

  /** The height of the "Matched CPT Codes" box in pixels, or null without one. */
  matchedBoxHeight(): Promise<number | null> {
    return this.app.evaluate<number | null>(
      `const box = document.querySelector('[role="dialog"] [role="group"][aria-label="Matched CPT Codes"]');
       return box ? box.getBoundingClientRect().height : null;`,
    );
  }

  /** Where the open popover's "Add" button is, in page pixels. */
  addButtonBox(): Promise<{ left: number; top: number; width: number; height: number }> {
    return this.app.evaluate(
      `const b = [...document.querySelectorAll('[role="dialog"] button')].find((x) => x.textContent === 'Add');
       const r = b.getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height };`,
    );
  }

  /** Takes the focus away from the popover's name field, as a press elsewhere does. */
  blurName(): Promise<void> {
    return this.app.evaluate(`document.activeElement?.blur(); return null;`);
  }

  /** Puts the caret back in the popover's first field. */
  focusName(): Promise<void> {
    return this.app.evaluate(`document.querySelector('[role="dialog"] input[type="text"]').focus(); return null;`);
  }

  /** The popover's error line, or null. */
  async error(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[role="dialog"] [role="alert"]')?.textContent ?? null;`);
  }
}
