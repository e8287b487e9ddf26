/** "Import from Operative Report", opened from the sidebar's "Import Op Report…": paste or upload, confirm, review, save. */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';

const DIALOG = '[role="dialog"][aria-label="Import from Operative Report"]';

export class OpReportImportPage extends Screen {
  /** Presses the sidebar's action and waits for the dialog. */
  async openFromSidebar(): Promise<this> {
    await this.findIn('.sidebar', 'button', 'Import Op Report…').then((b) => this.app.session.click(b));
    return this.waitUntilShown();
  }

  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('dialog', 'Import from Operative Report', timeoutMs);
    return this;
  }

  async isOpen(): Promise<boolean> {
    return (await this.count('dialog', 'Import from Operative Report')) === 1;
  }

  waitUntilClosed(): Promise<true> {
    return waitFor('the import dialog to close', async () => ((await this.isOpen()) ? undefined : true));
  }

  /** The current step tab ("1. Upload", "2. Confirm", "3. Edit & Review"). */
  currentStep(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('${DIALOG} [aria-current="step"]')?.textContent ?? '';`);
  }

  /** Puts the text into the report box as a paste does (one input event). */
  async pasteReport(text: string): Promise<void> {
    const box = await this.find('textbox', 'Operative Report Text');
    await this.app.evaluate(
      `const [box, text] = arguments;
       box.focus();
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, text);
       box.dispatchEvent(new Event('input', { bubbles: true }));
       return null;`,
      elementRef(box),
      text,
    );
  }

  reportText(): Promise<string> {
    return this.value('Operative Report Text');
  }

  /** Presses "Upload file (.txt, .pdf, .doc)"; the native chooser opens. */
  pressUpload(): Promise<void> {
    return this.click('button', 'Upload file (.txt, .pdf, .doc)');
  }

  press(name: string): Promise<void> {
    return this.click('button', name);
  }

  /** The dialog's visible text. */
  bodyText(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('${DIALOG}')?.innerText ?? '';`);
  }

  selectedOption(label: string): Promise<string> {
    return this.find('combobox', label).then((el) => this.app.evaluate<string>('return arguments[0].selectedOptions[0]?.textContent ?? "";', elementRef(el)));
  }

  field(label: string): Promise<string> {
    return this.value(label);
  }

  async setField(label: string, text: string): Promise<void> {
    await this.type(label, text);
  }

  /** The review's step texts, in order. */
  steps(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('${DIALOG} textarea[aria-label^="Step "]')].map((t) => t.value);`);
  }

  /** Which review steps are flagged critical. */
  criticalFlags(): Promise<boolean[]> {
    return this.app.evaluate<boolean[]>(`return [...document.querySelectorAll('${DIALOG} button[aria-label="Mark critical"]')].map((b) => b.getAttribute('aria-pressed') === 'true');`);
  }

  /** Toggles the flag of the step at this index (0-based). */
  async toggleCritical(index: number): Promise<void> {
    const button = await this.app.session.elementByScript(`return document.querySelectorAll('${DIALOG} button[aria-label="Mark critical"]')[arguments[0]] ?? null;`, index);
    if (!button) throw new Error(`no step ${index + 1}`);
    await this.app.session.click(button);
  }

  implantNames(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('${DIALOG} input[aria-label="Implant name"]')].map((i) => i.value);`);
  }

  /** The "Leave without saving?" prompt's two answers. */
  async answerUnsaved(answer: 'Keep editing' | 'Leave anyway'): Promise<void> {
    await this.find('heading', 'Leave without saving?');
    await this.click('button', answer);
  }

  async unsavedPromptShown(): Promise<boolean> {
    return (await this.count('alertdialog')) === 1;
  }
}
