/**
 * A media gallery mounted on the test build's host page (MediaGallery.host.tsx):
 * its tiles by name, adding through the native chooser, pasting, dragging,
 * resizing, renaming, removing, previews, downloads and the upload notice.
 */
import { pointerGesture, waitFor, type SelvaneApp } from '../harness';
import { FileDialog } from './FileDialog';
import { Screen } from './locate';
import { NativeBox } from './NativeBox';

export interface GalleryRow {
  id: number;
  file_name: string;
  file_path: string;
  storage_path: string | null;
  sort_order?: number;
  display_size?: string;
  context: string;
}

const TILE = (name: string) => `[...document.querySelectorAll('.media-gallery li[aria-label]')].find((li) => li.getAttribute('aria-label') === ${JSON.stringify(name)})`;

export class MediaGalleryPage extends Screen {
  /** Opens the host page with a gallery; `email`/`password` sign in first. */
  static async open(app: SelvaneApp, params: Record<string, string | number> = {}): Promise<MediaGalleryPage> {
    await app.main.openHost('MediaGallery', params);
    await waitFor('the gallery host', async () =>
      (await app.evaluate<boolean>('return !!document.querySelector("[data-host-ready]") || !!document.querySelector("[role=alert]");')) ? true : undefined, 30000);
    const failure = await app.evaluate<string | null>('return document.querySelector("[role=alert]")?.textContent ?? null;');
    if (failure) throw new Error(`The gallery host did not start: ${failure}`);
    return new MediaGalleryPage(app);
  }

  /** The rows the store holds for the open procedure. */
  rows(context?: string): Promise<GalleryRow[]> {
    return this.app.evaluate<GalleryRow[]>(
      'return window.selvaneStore.getState().media.filter((m) => !arguments[0] || m.context === arguments[0]);',
      context ?? null,
    );
  }

  /** Runs a store action in the page and answers its result. */
  store<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.app.evaluateAsync<T>(`const s = window.selvaneStore.getState(); return await (async () => { ${body} })();`, ...args);
  }

  /** The names of the tiles, in display order. */
  tileNames(): Promise<string[]> {
    return this.app.evaluate<string[]>("return [...document.querySelectorAll('.media-gallery li[aria-label]')].map((li) => li.getAttribute('aria-label'));");
  }

  waitForTiles(count: number): Promise<string[]> {
    return waitFor(`${count} tiles`, async () => {
      const names = await this.tileNames();
      return names.length === count ? names : undefined;
    }, 20000);
  }

  /** Adds a file through "+ Add Image"/"+ Add File" and the native chooser. */
  async add(path: string | null, button = '+ Add Image'): Promise<void> {
    await this.click('button', button);
    const chooser = await FileDialog.waitFor(this.app);
    if (path) await chooser.choose(path);
    else await chooser.cancel();
  }

  /** Whether the add button is enabled again (the add has finished). */
  async waitForAddDone(button = '+ Add Image'): Promise<void> {
    await this.find('button', button, 30000);
  }

  private async tileButton(name: string, title: string): Promise<string> {
    const id = await this.app.session.elementByScript(
      `const li = ${TILE(name)}; return li ? li.querySelector('button[title=' + JSON.stringify(arguments[0]) + ']') : null;`,
      title,
    );
    if (!id) throw new Error(`The tile "${name}" has no button "${title}".`);
    return id;
  }

  async hasTileButton(name: string, title: string): Promise<boolean> {
    return this.app.evaluate<boolean>(`const li = ${TILE(name)}; return !!li?.querySelector('button[title=' + JSON.stringify(arguments[0]) + ']');`, title);
  }

  /** The badge of a tile ("Plan", "Planned") or null. */
  badge(name: string): Promise<string | null> {
    return this.app.evaluate<string | null>(`return ${TILE(name)}?.querySelector('.media-badge')?.textContent ?? null;`);
  }

  /** The visible text of a tile's thumbnail ("Loading…", "⚠️Image unavailableRetry", …). */
  thumbText(name: string): Promise<string> {
    return this.app.evaluate<string>(`return ${TILE(name)}?.querySelector('.media-tile-thumb')?.textContent ?? '';`);
  }

  /** Waits until the tile's picture has been drawn (its address resolved and decoded). */
  async waitForPicture(name: string): Promise<void> {
    await waitFor(`the picture of ${name}`, async () =>
      (await this.app.evaluate<boolean>(`const img = ${TILE(name)}?.querySelector('img'); return !!img && img.complete && img.naturalWidth > 0;`)) ? true : undefined,
    20000);
  }

  async clickThumb(name: string): Promise<void> {
    const id = await this.app.session.elementByScript(`return ${TILE(name)}?.querySelector('.media-tile-thumb') ?? null;`);
    await this.app.session.click(id!);
  }

  async pressTileButton(name: string, title: string): Promise<void> {
    await this.app.session.click(await this.tileButton(name, title));
  }

  async rename(name: string, next: string): Promise<void> {
    await this.pressTileButton(name, 'Rename');
    const field = await this.find('textbox', 'File name');
    await this.app.session.clear(field);
    await this.app.session.sendKeys(field, `${next}\uE007`);
  }

  async remove(name: string, confirm = true): Promise<void> {
    await this.pressTileButton(name, 'Remove');
    const box = await NativeBox.waitFor(this.app);
    if (confirm) await box.ok();
    else await box.cancel();
  }

  /** Drags a tile onto another by HTML drag events, as the web view delivers a drag. */
  async drag(fromName: string, toName: string): Promise<void> {
    await this.app.evaluate(
      `const [from, to] = [${TILE(fromName)}, ${TILE(toName)}];
       const dt = new DataTransfer();
       from.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: dt }));
       return null;`,
    );
    // Let React render the drag state before the drop.
    await this.app.evaluate(
      `const to = ${TILE(toName)}; const dt = new DataTransfer();
       to.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt }));
       return null;`,
    );
    await this.app.evaluate(
      `const [from, to] = [${TILE(fromName)}, ${TILE(toName)}]; const dt = new DataTransfer();
       to.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
       from.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: dt }));
       return null;`,
    );
  }

  /** Moves the real mouse pointer over the gallery, or well outside it. */
  async hover(over: boolean): Promise<void> {
    const [x, y] = await this.app.evaluate<[number, number]>(
      `const r = document.querySelector('.media-gallery').getBoundingClientRect();
       return arguments[0] ? [r.left + r.width / 2, r.top + 20] : [r.left + r.width / 2, Math.min(window.innerHeight - 5, r.bottom + 40)];`,
      over,
    );
    await pointerGesture(this.app.session, [{ type: 'pointerMove', x, y }]);
  }

  /** Fires a paste on the window holding a picture made in the page, or a text. */
  async paste(kind: 'image' | 'text'): Promise<void> {
    await this.app.evaluateAsync(
      `const dt = new DataTransfer();
       if (arguments[0] === 'image') {
         const c = document.createElement('canvas'); c.width = 40; c.height = 30;
         const g = c.getContext('2d'); g.fillStyle = '#2563eb'; g.fillRect(0, 0, 40, 30);
         const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
         dt.items.add(new File([blob], 'clip.png', { type: 'image/png' }));
       } else {
         dt.items.add('just some text', 'text/plain');
       }
       window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
       return null;`,
      kind,
    );
  }

  /** Drags a tile's corner handle by dx pixels with the real mouse. */
  async resize(name: string, dx: number): Promise<void> {
    const [x, y] = await this.app.evaluate<[number, number]>(
      `const h = ${TILE(name)}.querySelector('.media-tile-resize').getBoundingClientRect(); return [h.left + h.width / 2, h.top + h.height / 2];`,
    );
    await pointerGesture(this.app.session, [
      { type: 'pointerMove', x, y },
      { type: 'pointerDown' },
      { type: 'pointerMove', x: x + dx / 2, y, duration: 50 },
      { type: 'pointerMove', x: x + dx, y, duration: 50 },
      { type: 'pointerUp' },
    ]);
  }

  tileWidth(name: string): Promise<number> {
    return this.app.evaluate<number>(`return ${TILE(name)}.querySelector('.media-tile-thumb').getBoundingClientRect().width;`);
  }

  /** The upload notice shown under the gallery, or null. */
  notice(): Promise<string | null> {
    return this.app.evaluate<string | null>("return document.querySelector('[aria-label=\"Upload notice\"]')?.textContent ?? null;");
  }

  /** The preview overlay's dialog, when open. */
  previewOpen(): Promise<boolean> {
    return this.app.evaluate<boolean>("return !!document.querySelector('.media-preview');");
  }

  async closePreview(): Promise<void> {
    await this.app.session.click(await this.app.session.elementByScript("return document.querySelector('.media-preview button[title=Close]');") as string);
  }

}
