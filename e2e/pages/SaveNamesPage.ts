/** The host page with the save paths that propose a shared file's name (SaveNames.host.tsx). */
import type { SelvaneApp } from '../harness';
import { Screen } from './locate';

export const SAVE_PATHS = ['Save a copy', 'Download paper', 'Download from the evidence list'] as const;
export type SavePath = (typeof SAVE_PATHS)[number];

export class SaveNamesPage extends Screen {
  constructor(app: SelvaneApp) {
    super(app);
  }

  /** Shows the save paths for a file called `name` whose local copy is `source`. */
  async open(name: string, source: string): Promise<void> {
    await this.app.main.openHost('SaveNames', { name, source });
  }

  /** The text of the attachment bar's error line, or null while none shows. */
  async problem(): Promise<string | null> {
    return this.app.evaluate<string | null>(`return document.querySelector('.note-attachments [role="alert"]')?.textContent ?? null;`);
  }

  /** Whether a native chooser over the main window is open now. */
  chooserOpen(): boolean {
    const [main] = this.app.windows().filter((w) => !w.transientFor);
    return this.app.windows().some((w) => w.transientFor === main?.id);
  }

  /** Presses the button of one save path (its native save dialog then opens). */
  async press(path: SavePath): Promise<void> {
    await this.click('button', path);
  }
}
