/**
 * A native file chooser over the main window, answered from the keyboard as a
 * user would. Keys are typed only once the X server reports the chooser
 * holding the keyboard focus, and only while it keeps it (selvane-wm-keys
 * stops with an error otherwise, and nothing is typed again), so a chooser
 * slow to take the keyboard delays the typing instead of losing keys. On a
 * loaded machine a chooser may take long to show, list its folder and close:
 * the waits below allow for that.
 */
import { typeKeys, type SelvaneApp, type XWindow } from '../harness';

/** How long a chooser may take to show, or to close once answered, on a loaded machine. */
const CHOOSER_WAIT_MS = 45000;

// The X key names of the characters a path may hold (without the shift key).
const KEY_NAMES: Record<string, string> = { '/': 'slash', '.': 'period', '-': 'minus', ' ': 'space', ',': 'comma', '=': 'equal' };

function keysOf(path: string): string[] {
  return [...path].map((c) => {
    if (/^[a-z0-9]$/.test(c)) return c;
    const name = KEY_NAMES[c];
    if (!name) throw new Error(`The path "${path}" holds "${c}", which the chooser cannot be typed here; use lower-case letters, digits and / . - space.`);
    return name;
  });
}

export class FileDialog {
  private constructor(
    private readonly app: SelvaneApp,
    readonly window: XWindow,
  ) {}

  /** Waits for a chooser that belongs to the main window. */
  static async waitFor(app: SelvaneApp): Promise<FileDialog> {
    const [main] = app.windows().filter((w) => !w.transientFor);
    const box = await app.waitForWindows('the file chooser', (ws) => ws.find((w) => w.transientFor === main.id), CHOOSER_WAIT_MS);
    return new FileDialog(app, box);
  }

  get title(): string {
    return this.window.title;
  }

  /** Types an absolute path (a leading "/" opens the chooser's location field) and presses Return. */
  async choose(path: string): Promise<void> {
    if (!path.startsWith('/')) throw new Error(`"${path}" is not an absolute path.`);
    typeKeys(this.window.id, [...keysOf(path), 'Return']);
    await this.gone(`after ${path} was typed`);
  }

  /** Accepts what the chooser proposes (a save dialog's suggested name and folder) with Return. */
  async accept(): Promise<void> {
    typeKeys(this.window.id, ['Return']);
    await this.gone();
  }

  /**
   * Saves under the name the dialog proposes, into `folder`: the folder is
   * typed in front of the proposed name, so a wrong proposal shows in the
   * written file's name.
   */
  async saveInto(folder: string): Promise<void> {
    if (!folder.startsWith('/')) throw new Error(`"${folder}" is not an absolute path.`);
    typeKeys(this.window.id, ['Home', ...keysOf(folder.endsWith('/') ? folder : `${folder}/`), 'Return']);
    await this.gone();
  }

  /** Declines with Escape. */
  async cancel(): Promise<void> {
    typeKeys(this.window.id, ['Escape']);
    await this.gone();
  }

  private gone(after = 'once answered'): Promise<true> {
    return this.app.waitForWindows(`the chooser to close ${after}`, (ws) => (ws.some((w) => w.id === this.window.id) ? undefined : true), CHOOSER_WAIT_MS);
  }
}
