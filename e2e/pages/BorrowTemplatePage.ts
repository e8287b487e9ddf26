/** The Borrow Template wizard over the procedure page: source fields, section cards and the summary. */
import { waitFor, type SelvaneApp } from '../harness';
import { ChoiceDialogPage } from './WordExportDialogPage';

export interface SectionCard {
  label: string;
  checked: boolean;
  enabled: boolean;
  preview: string;
}

export class BorrowTemplatePage extends ChoiceDialogPage {
  constructor(app: SelvaneApp) {
    super(app, 'Borrow from Template');
  }

  /** Opens the wizard from the top bar's "More actions" menu. */
  async open(): Promise<this> {
    await this.click('button', 'More actions');
    await this.click('menuitem', 'Borrow Template…');
    return this.waitUntilShown();
  }

  /** The dialog's header lines ("Into: …") and the step marked current. */
  header(): Promise<{ into: string; step: string }> {
    return this.app.evaluate<{ into: string; step: string }>(
      `const d = document.querySelector('[role=dialog]');
       return { into: d.querySelector('header p').textContent, step: d.querySelector('[aria-current=step]')?.textContent ?? '' };`,
    );
  }

  /** Waits for the section cards (the source has been read). */
  async cards(timeoutMs = 20000): Promise<SectionCard[]> {
    await waitFor('the section cards', async () => ((await this.count('checkbox')) > 0 ? true : undefined), timeoutMs);
    return this.app.evaluate<SectionCard[]>(
      `return [...document.querySelectorAll('[role=dialog] [role=checkbox]')].map((c) => ({
         label: c.getAttribute('aria-label'), checked: c.getAttribute('aria-checked') === 'true',
         enabled: c.getAttribute('aria-disabled') !== 'true', preview: c.querySelector('.borrow-preview')?.textContent ?? '' }));`,
    );
  }

  toggle(label: string): Promise<void> {
    return this.click('checkbox', label);
  }

  /** The summary lines once copied. */
  async summary(timeoutMs = 30000): Promise<string[]> {
    await this.waitForText('Preferences Copied!', timeoutMs);
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('[role=dialog] strong ~ span, [role=dialog] strong')].map((e) => e.textContent);`);
  }
}
