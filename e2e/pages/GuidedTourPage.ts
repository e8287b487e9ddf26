/** The guided tour over the shell: its pages, the markers on the screenshots, the keys and the sample-case panel. */
import { keyChord, waitFor } from '../harness';
import { Screen } from './locate';

export const TOUR_KEYS = { right: '\uE014', left: '\uE012', escape: '\uE00C' } as const;

export class GuidedTourPage extends Screen {
  async waitUntilShown(timeoutMs = 15000): Promise<this> {
    await this.find('dialog', 'Guided tour', timeoutMs);
    return this;
  }

  /** Whether the tour shows now. */
  async isOpen(): Promise<boolean> {
    return (await this.count('dialog', 'Guided tour')) > 0;
  }

  waitUntilGone(): Promise<true> {
    return waitFor('the tour to close', async () => ((await this.isOpen()) ? undefined : true));
  }

  title(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('[aria-label="Guided tour"] h2')?.textContent ?? '';`);
  }

  /** "Step n of 13" of the rail. */
  stepLine(): Promise<string> {
    return this.app.evaluate<string>(`return document.querySelector('[aria-label="Tour steps"] p')?.textContent ?? '';`);
  }

  async waitForTitle(title: string): Promise<void> {
    await waitFor(`the tour page "${title}"`, async () => ((await this.title()) === title ? true : undefined));
  }

  /** The base name of the screenshot shown ("16-procedure-open"). */
  picture(): Promise<string> {
    return this.app.evaluate<string>(
      `const src = document.querySelector('[aria-label="Guided tour"] img')?.getAttribute('src') ?? '';
       return src.replace(/^.*\\//, '').replace(/-[A-Za-z0-9_-]{8}\\.png$|\\.png$/, '');`,
    );
  }

  /** Whether the screenshot has been drawn (its picture loaded). */
  pictureLoaded(): Promise<boolean> {
    return this.app.evaluate<boolean>(`const i = document.querySelector('[aria-label="Guided tour"] img'); return !!i && i.complete && i.naturalWidth > 0;`);
  }

  next(): Promise<void> {
    return this.click('button', 'Next →');
  }

  back(): Promise<void> {
    return this.click('button', '← Back');
  }

  skip(): Promise<void> {
    return this.click('button', 'Skip tour');
  }

  letsGo(): Promise<void> {
    return this.click('button', 'Let’s go');
  }

  /** Jumps with the rail's button of a page. */
  jumpTo(title: string): Promise<void> {
    return this.click('button', title);
  }

  async press(key: keyof typeof TOUR_KEYS): Promise<void> {
    await keyChord(this.app.session, [TOUR_KEYS[key]]);
  }

  clickMarker(label: string): Promise<void> {
    return this.click('button', `Click ${label}`);
  }

  /** The explanation box's text, or null when none is open. */
  explanation(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('[aria-label="Guided tour"] [role="status"]:not(.done)')?.textContent ?? null;`);
  }

  async loadSample(): Promise<void> {
    await this.click('button', 'Load Sample Procedure');
  }
}
