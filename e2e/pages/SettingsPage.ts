/** The settings page: its jump bar, the theme, backup and restore, the update check and the media library. */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';
import type { ShellPage } from './ShellPage';

export interface MediaLibraryRow {
  name: string;
  meta: string;
}

const SECTIONS = {
  Appearance: 'settings-appearance',
  Backup: 'settings-backup',
  'Cloud Sync': 'settings-sync',
  Media: 'settings-media',
  'API Keys': 'settings-keys',
  Help: 'settings-help',
  About: 'settings-about',
} as const;
export type JumpTarget = keyof typeof SECTIONS;

export class SettingsPage extends Screen {
  /** Opens Settings from the sidebar and waits for the page. */
  static async open(shell: ShellPage, app: ConstructorParameters<typeof SettingsPage>[0]): Promise<SettingsPage> {
    await shell.open('Settings');
    return new SettingsPage(app).waitUntilShown();
  }

  async waitUntilShown(): Promise<this> {
    await this.find('navigation', 'Settings sections');
    return this;
  }

  /** The jump bar's buttons, in order. */
  jumpLabels(): Promise<string[]> {
    return this.app.evaluate<string[]>(`return [...document.querySelector('nav[aria-label="Settings sections"]').querySelectorAll('button')].map((b) => b.textContent.trim());`);
  }

  /** Presses a jump bar button and waits until its section's top has come to rest near the top of the pane. */
  async jumpTo(target: JumpTarget): Promise<number> {
    await this.app.session.click(await this.findIn('nav[aria-label="Settings sections"]', 'button', target));
    // The scroll is smooth: wait until the section has reached the top (or the pane its end) and stays there.
    let last = Number.NaN;
    return waitFor(`the ${target} section at the top`, async () => {
      const top = await this.sectionTop(target);
      const arrived = top === last && ((top >= 0 && top < 80) || (await this.paneAtEnd()));
      last = top;
      return arrived ? top : undefined;
    }, 20000);
  }

  /** How far the section's top is below the top of the scrolling pane, in pixels. */
  sectionTop(target: JumpTarget): Promise<number> {
    return this.app.evaluate<number>(
      `const s = document.getElementById(arguments[0]); const pane = s.closest('.content-pane');
       return Math.round(s.getBoundingClientRect().top - pane.getBoundingClientRect().top);`,
      SECTIONS[target],
    );
  }

  /** Whether the pane is scrolled to its end. */
  paneAtEnd(): Promise<boolean> {
    return this.app.evaluate<boolean>(`const p = document.querySelector('.settings-page').closest('.content-pane'); return p.scrollTop + p.clientHeight >= p.scrollHeight - 2;`);
  }

  async chooseTheme(theme: 'Light' | 'Dark'): Promise<void> {
    await this.scrollTo('Appearance');
    await this.click('button', theme);
  }

  /** The document's theme attribute and the stored theme key. */
  theme(): Promise<{ attribute: string | null; stored: string | null }> {
    return this.app.evaluate(`return { attribute: document.documentElement.getAttribute('data-theme'), stored: localStorage.getItem('brisdel_theme') };`);
  }

  /** Presses "Back Up Now"; answer the save dialog through FileDialog. */
  pressBackUp(): Promise<void> {
    return this.click('button', 'Back Up Now');
  }

  /** Presses "Restore From Backup…"; answer the question through NativeBox, then the file dialog. */
  pressRestore(): Promise<void> {
    return this.click('button', 'Restore From Backup…');
  }

  /** Waits for the backup section's result line and answers it. */
  backupResult(timeoutMs = 20000): Promise<string> {
    return waitFor('the backup result', async () => (await this.app.evaluate<string | null>(`return document.querySelector('#settings-backup [role="status"]')?.textContent ?? null;`)) ?? undefined, timeoutMs);
  }

  async checkForUpdates(): Promise<void> {
    await this.click('button', 'Check if you are up to date');
  }

  /** The update row's text as shown now. */
  updateRow(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('#settings-about .settings-update')?.innerText ?? '';`);
  }

  async installNow(): Promise<void> {
    await this.click('button', 'Install now');
  }

  /** The update dialog's text, or null when it is not open. */
  updateDialog(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[role="dialog"][aria-label="Update available"]')?.innerText ?? null;`);
  }

  async dismissUpdate(): Promise<void> {
    const buttons = await this.app.session.elementByScript(
      `return [...document.querySelectorAll('[role="dialog"][aria-label="Update available"] button')].find((b) => b.textContent.trim() === 'Not now') ?? null;`,
    );
    if (!buttons) throw new Error('The update dialog has no "Not now" button.');
    await this.app.session.click(buttons);
  }

  // ---- media library

  /** The listed files, as shown. */
  mediaRows(): Promise<MediaLibraryRow[]> {
    return this.app.evaluate<MediaLibraryRow[]>(
      `return [...document.querySelectorAll('#settings-media li')].map((li) => ({
         name: li.querySelector('[title="Double-click to rename"]')?.textContent ?? li.querySelector('input')?.value ?? '',
         meta: li.querySelector('.medialib-meta')?.textContent ?? '' }));`,
    );
  }

  async waitForMediaRows(count: number): Promise<MediaLibraryRow[]> {
    let seen: MediaLibraryRow[] = [];
    return waitFor(`${count} media library rows`, async () => {
      seen = await this.mediaRows();
      return seen.length === count ? seen : undefined;
    }).catch((e: unknown) => {
      throw new Error(`${String(e)}; the list shows ${JSON.stringify(seen)}`);
    });
  }

  /** The header's count and total, e.g. "3 files 12.0 KB". */
  mediaHeader(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('#settings-media .medialib-count')?.innerText.replace(/\\s+/g, ' ').trim() ?? '';`);
  }

  async searchMedia(text: string): Promise<void> {
    const field = await this.find('textbox', 'Search files or procedures');
    await this.app.session.clear(field);
    // Clearing alone sends no input event; a typed space taken back does.
    await this.app.session.sendKeys(field, text || ' \uE003');
  }

  async filterMedia(option: string): Promise<void> {
    await this.choose('File type', option);
  }

  private async rowElement(name: string): Promise<string> {
    return waitFor(`the media row "${name}"`, async () =>
      (await this.app.session.elementByScript(
        `return [...document.querySelectorAll('#settings-media li')].find((li) => li.querySelector('[title="Double-click to rename"]')?.textContent === arguments[0]) ?? null;`,
        name,
      )) ?? undefined,
    );
  }

  private async rowButton(name: string, label: string): Promise<string> {
    const row = await this.rowElement(name);
    const button = await this.app.session.elementByScript(
      `return [...arguments[0].querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === arguments[1]) ?? null;`,
      elementRef(row),
      label,
    );
    if (!button) throw new Error(`The row "${name}" has no "${label}" button.`);
    return button;
  }

  /** Renames a file by double-clicking its name, typing and pressing Enter. */
  async rename(name: string, to: string): Promise<void> {
    const row = await this.rowElement(name);
    const label = await this.app.session.elementByScript(`return arguments[0].querySelector('[title="Double-click to rename"]');`, elementRef(row));
    await this.app.evaluate(`arguments[0].dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return null;`, elementRef(label!));
    const field = await this.find('textbox', 'File name');
    // The new text goes in as one input event (clearing would leave the field, which ends the rename); Enter commits.
    await this.app.evaluate(
      `const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(arguments[0], arguments[1]);
       arguments[0].dispatchEvent(new Event('input', { bubbles: true }));
       return null;`,
      elementRef(field),
      to,
    );
    await this.app.session.sendKeys(field, '\uE007');
    await this.rowElement(to);
  }

  async preview(name: string): Promise<void> {
    await this.app.session.click(await this.rowButton(name, 'Preview'));
    await this.find('dialog', name);
  }

  /** What the open preview shows: its name and its kind of content. */
  previewContent(): Promise<{ name: string; pdfPages: number; picture: boolean; text: string } | null> {
    return this.app.evaluate(
      `const d = document.querySelector('.medialib-preview'); if (!d) return null;
       const drawn = (img) => img.complete && img.naturalWidth > 0;
       return { name: d.getAttribute('aria-label'), pdfPages: [...d.querySelectorAll('.pdf-page img')].filter(drawn).length,
         picture: [...d.querySelectorAll('img.medialib-preview-picture')].some(drawn), text: d.innerText };`,
    );
  }

  async closePreview(): Promise<void> {
    await this.app.session.click(await this.findIn('.medialib-preview', 'button', 'Close'));
    await waitFor('the preview to close', async () => ((await this.previewContent()) === null ? true : undefined));
  }

  /** Presses a row's "Delete"; answer the question through NativeBox. */
  async pressDelete(name: string): Promise<void> {
    await this.app.session.click(await this.rowButton(name, 'Delete'));
  }

  /** Scrolls the pane so that the section is at the top, without the smooth jump (for pictures). */
  async scrollTo(target: JumpTarget): Promise<void> {
    await this.app.evaluate(`document.getElementById(arguments[0]).scrollIntoView({ block: 'start' }); return null;`, SECTIONS[target]);
  }
}
