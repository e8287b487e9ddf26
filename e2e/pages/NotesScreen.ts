/** The notes screen: the home with its section cards, and an open page with its editor. */
import { waitFor } from '../harness';
import { elementRef, Screen } from './locate';
import { FileDialog } from './FileDialog';
import { NativeBox } from './NativeBox';

export class NotesScreen extends Screen {
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.findIn('main', 'button', '+ New Section', timeoutMs);
    return this;
  }

  /** Adds a section through the top bar's "+ New Section" form. */
  async addSection(name: string): Promise<void> {
    await this.app.session.click(await this.findIn('main', 'button', '+ New Section'));
    await this.type('Section name', name);
    await this.click('button', 'Add');
    await this.find('region', name);
  }

  /** Presses "+ Add Page" of the (only) card; the new page opens. */
  async addPage(): Promise<void> {
    await this.click('button', '+ Add Page');
    await this.find('button', '← Notes');
  }

  /** Replaces the title as a user does: select all, then type (a cleared field can keep its old text in React's eyes). */
  async typeTitle(text: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Page title'), `\uE009a\uE009${text}`);
  }

  /** Types into the note's text area. */
  async typeNote(text: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Note text'), text);
  }

  /** The note's text, tab characters included (the shown text turns them into blanks). */
  async noteText(): Promise<string> {
    return this.app.evaluate<string>('return arguments[0].textContent;', elementRef(await this.find('textbox', 'Note text')));
  }

  /** Presses a toolbar button by its title. */
  tool(title: string): Promise<void> {
    return this.click('button', title);
  }

  /** Types into the link dialog's field and presses Enter. */
  async submitLink(address: string): Promise<void> {
    await this.type('Link URL', address);
    await this.app.session.sendKeys(await this.find('textbox', 'Link URL'), '\uE007');
  }

  /** The addresses of the links in the note. */
  links(): Promise<string[]> {
    return this.app.evaluate<string[]>('return [...document.querySelectorAll("[aria-label=\'Note text\'] a")].map((a) => a.getAttribute("href"));');
  }

  backToHome(): Promise<void> {
    return this.click('button', '← Notes');
  }

  /** Opens a page from its row in its section's card on the home (the sidebar lists it too). */
  async openPage(section: string, title: string): Promise<void> {
    const row = await waitFor(`the page "${title}" in "${section}"`, async () =>
      (await this.app.session.elementByScript(
        `const [section, title] = arguments;
         const card = [...document.querySelectorAll('[role=region]')].find((r) => r.getAttribute('aria-label') === section);
         return card ? [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === title) ?? null : null;`,
        section,
        title,
      )) ?? undefined,
    );
    await this.app.session.click(row);
    await this.find('button', '← Notes');
  }

  /** "Insert image", the picture typed into the native chooser; waits until the note shows it. */
  async insertPicture(path: string): Promise<void> {
    await this.tool('Insert image');
    await (await FileDialog.waitFor(this.app)).choose(path);
    await waitFor('the picture in the note', async () =>
      (await this.app.evaluate<boolean>('return !!document.querySelector("[aria-label=\'Note text\'] img");')) ? true : undefined,
    );
  }

  /** "Export", one of its entries, and the save dialog answered into `folder` under the proposed name. */
  async exportInto(entry: 'Export as PDF' | 'Export as Word (.docx)', folder: string): Promise<void> {
    await this.click('button', 'Export');
    await this.click('menuitem', entry);
    await (await FileDialog.waitFor(this.app)).saveInto(folder);
    await this.find('button', 'Export');
  }

  /** "+ Upload File", then the file typed into the native chooser; waits for its chip. */
  async attach(path: string): Promise<void> {
    await this.click('button', '+ Upload File');
    await (await FileDialog.waitFor(this.app)).choose(path);
    await this.find('listitem', path.split('/').pop()!);
  }

  /** The names of the attachment chips. */
  attachments(): Promise<string[]> {
    return this.namesOf('listitem').then((names) => names.filter((n) => /\.(pdf|docx?)$/i.test(n)));
  }

  /** "Preview" on a chip; waits for the preview to show. */
  async preview(fileName: string): Promise<void> {
    const chip = await this.find('listitem', fileName);
    const button = await this.app.session.elementByScript('return arguments[0].querySelector("button[title=Preview]");', { 'element-6066-11e4-a52e-4f735466cecf': chip });
    await this.app.session.click(button!);
    await this.find('dialog', fileName);
  }

  closePreview(): Promise<void> {
    return this.click('button', 'Close');
  }

  /** "×" on a chip, answering the native confirmation. */
  async remove(fileName: string, confirm: boolean): Promise<void> {
    const chip = await this.find('listitem', fileName);
    const button = await this.app.session.elementByScript('return arguments[0].querySelector("button[title=Remove]");', { 'element-6066-11e4-a52e-4f735466cecf': chip });
    await this.app.session.click(button!);
    const box = await NativeBox.waitFor(this.app);
    if (confirm) await box.ok();
    else await box.cancel();
  }
}
