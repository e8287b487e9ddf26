/** The publish / copy-to-vault dialog, opened from a sidebar entry's right-click menu. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class PublishDialogPage extends Screen {
  /** Right-clicks a procedure of the sidebar's tree and chooses the publish or copy entry. */
  async openForProcedure(name: string, item: 'Publish to Program…' | 'Copy to my vault…' = 'Publish to Program…'): Promise<this> {
    const entry = await waitFor(`the procedure "${name}" in the sidebar`, async () =>
      (await this.app.session.findByScript(`return [...document.querySelectorAll('.tree-proc')].find((e) => e.textContent.trim() === arguments[0]) ?? null;`, name)) ??
      undefined,
    );
    await this.app.evaluate(
      `const r = arguments[0].getBoundingClientRect();
       arguments[0].dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 5 }));
       return null;`,
      { 'element-6066-11e4-a52e-4f735466cecf': entry },
    );
    await this.click('menuitem', item);
    return this.waitUntilShown();
  }

  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await waitFor('the publish dialog', async () => ((await this.title()) ? true : undefined), timeoutMs);
    return this;
  }

  /** "Publish to Program" or "Copy to my vault"; "" when the dialog is closed. */
  title(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('.pub-dialog h2')?.textContent ?? '';`);
  }

  /** The destination buttons' labels. */
  targets(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelectorAll('.pub-target')].map((b) => b.textContent.trim());`);
  }

  async chooseTarget(label: string): Promise<void> {
    await this.click('button', label);
  }

  /** Waits for the result view and answers its first line, e.g. Copied “TKA” with 1 file. */
  async waitForResult(timeoutMs = 60000): Promise<string> {
    return waitFor('the copy result', async () => {
      const line = await this.app.evaluate<string>(`return document.querySelector('.pub-success')?.textContent ?? '';`);
      const failure = await this.app.evaluate<string>(`return document.querySelector('.pub-dialog [role="alert"]')?.textContent ?? '';`);
      if (failure) throw new Error(`the copy failed: ${failure}`);
      return line || undefined;
    }, timeoutMs);
  }

  async openDestination(label: 'Open in program' | 'Open in my vault' = 'Open in program'): Promise<void> {
    await this.click('button', label);
    await waitFor('the dialog to close', async () => ((await this.title()) ? undefined : true), 60000);
  }
}
