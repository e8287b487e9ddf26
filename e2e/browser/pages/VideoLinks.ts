/** The link list of the Videos tab in a browser: the add form, the rows and their embedded players. */
import type { Locator, Page } from 'playwright-core';

export interface PlayerFrame {
  src: string | null;
  title: string | null;
  allow: string | null;
  frameBorder: string | null;
  fullScreen: boolean;
}

export class VideoLinks {
  constructor(private readonly page: Page) {}

  async waitUntilShown(timeout = 20000): Promise<this> {
    await this.page.getByRole('textbox', { name: 'Video URL' }).waitFor({ timeout });
    return this;
  }

  async add(url: string, title = ''): Promise<void> {
    await this.page.getByRole('textbox', { name: 'Video URL' }).fill(url);
    await this.page.getByRole('textbox', { name: 'Video title' }).fill(title);
    await this.page.getByRole('button', { name: 'Add link' }).click();
    await this.row(title || url).waitFor();
  }

  private row(label: string): Locator {
    return this.page.getByTestId('video-link-row').filter({ has: this.page.locator('.video-link-title', { hasText: label }) });
  }

  /** Presses the row's Play or Close button, whichever it shows. */
  async togglePlayer(label: string): Promise<void> {
    await this.row(label).getByRole('button', { name: /^(▶ Play|■ Close)$/ }).click();
  }

  playCaption(label: string): Promise<string | null> {
    return this.row(label).getByRole('button', { name: /^(▶ Play|■ Close)$/ }).textContent();
  }

  async frame(label: string): Promise<PlayerFrame | null> {
    const frame = this.row(label).locator('iframe');
    if ((await frame.count()) === 0) return null;
    return frame.evaluate((f: HTMLIFrameElement) => ({
      src: f.getAttribute('src'),
      title: f.getAttribute('title'),
      allow: f.getAttribute('allow'),
      frameBorder: f.getAttribute('frameborder'),
      fullScreen: f.hasAttribute('allowfullscreen'),
    }));
  }

  /** The player box's width over its height. */
  async frameRatio(label: string): Promise<number> {
    const box = await this.row(label).getByTestId('video-frame-box').boundingBox();
    return box ? box.width / box.height : 0;
  }
}
