/** A native message box over the main window (a confirmation), answered with the keyboard as a user would. */
import { typeKeys, windowText, type SelvaneApp, type XWindow } from '../harness';

export class NativeBox {
  private constructor(
    private readonly app: SelvaneApp,
    readonly window: XWindow,
  ) {}

  /** Waits for a box that belongs to the main window. */
  static async waitFor(app: SelvaneApp): Promise<NativeBox> {
    const [main] = app.windows().filter((w) => !w.transientFor);
    const box = await app.waitForWindows('the message box', (ws) => ws.find((w) => w.transientFor === main.id));
    return new NativeBox(app, box);
  }

  get title(): string {
    return this.window.title;
  }

  /** The box's button labels, left to right, as the shell shows them (it names them on the box window under automation). */
  buttons(): string[] {
    return (windowText(this.window.id, '_SELVANE_BUTTONS') ?? '').split('\n').filter(Boolean);
  }

  /** Presses Escape. */
  async escape(): Promise<void> {
    typeKeys(this.window.id, ['Escape']);
    await this.gone();
  }

  /** Presses the box's last button (OK, or the action it names) from the keyboard. */
  async ok(): Promise<void> {
    typeKeys(this.window.id, ['Tab', 'Return']);
    await this.gone();
  }

  /** Declines, as the close button does. */
  async cancel(): Promise<void> {
    this.app.pressClose(this.window);
    await this.gone();
  }

  private gone(): Promise<true> {
    return this.app.waitForWindows('the box to close', (ws) => (ws.some((w) => w.id === this.window.id) ? undefined : true));
  }
}
