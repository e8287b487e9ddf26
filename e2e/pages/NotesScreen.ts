/** The notes screen: the home with its section cards, and an open page with its editor. */
import { Screen } from './locate';

export class NotesScreen extends Screen {
  async waitUntilShown(timeoutMs = 20000): Promise<this> {
    await this.find('button', '+ New Section', timeoutMs);
    return this;
  }

  /** Adds a section through the top bar's "+ New Section" form. */
  async addSection(name: string): Promise<void> {
    await this.click('button', '+ New Section');
    await this.type('Section name', name);
    await this.click('button', 'Add');
    await this.find('region', name);
  }

  /** Presses "+ Add Page" of the (only) card; the new page opens. */
  async addPage(): Promise<void> {
    await this.click('button', '+ Add Page');
    await this.find('button', '← Notes');
  }

  async typeTitle(text: string): Promise<void> {
    await this.type('Page title', text);
  }

  /** Types into the note's text area. */
  async typeNote(text: string): Promise<void> {
    await this.app.session.sendKeys(await this.find('textbox', 'Note text'), text);
  }

  backToHome(): Promise<void> {
    return this.click('button', '← Notes');
  }
}
