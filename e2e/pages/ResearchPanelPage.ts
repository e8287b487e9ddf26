/** The "Research & AI" side panel: opened from the procedure top bar's "AI" button. */
import { waitFor } from '../harness';
import { Screen } from './locate';

export class ResearchPanelPage extends Screen {
  async open(): Promise<this> {
    await this.click('button', 'AI');
    await this.find('complementary', 'Research & AI');
    return this;
  }

  async close(): Promise<void> {
    await this.click('button', 'Close');
    await waitFor('the panel to close', async () => ((await this.count('complementary', 'Research & AI')) === 0 ? true : undefined));
  }

  async goToSettings(): Promise<void> {
    await this.click('button', 'Go to Settings →');
  }

  isOpen(): Promise<boolean> {
    return this.count('complementary', 'Research & AI').then((n) => n === 1);
  }
}
