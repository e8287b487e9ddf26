// The media gallery in the real window, on the test host page, signed in to a
// local selvane-cloud: adding through the native chooser (staged, uploaded,
// shown from the cloud copy), reorder, resize, rename, remove, paste, preview,
// Retry, download, planning a cloud-only picture, and a failed upload kept
// with its notice. Pictures of the gallery at 1024x700 and 1400x900 go to
// $SELVANE_SCREENSHOT_DIR or a temporary folder.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { SelvaneApp, makeTempHome, waitFor, type TempHome } from '../harness';
import { refuseStorage } from '../fixtures/cloudFaults';
import { solidPng } from '../fixtures/pngFixtures';
import { FileDialog, MediaGalleryPage, PlanningEditorPage, SCREEN_SIZES, atSize, fitsWindow, type GalleryRow } from '../pages';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-gallery-'));
mkdirSync(outDir, { recursive: true });
// The chooser is answered by typing, so the folder's path holds only lower-case letters, digits and "-".
const picked = `/tmp/selvane-gallery-${process.pid}`;

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
let gallery: MediaGalleryPage;

const rowsNamed = async (suffix: string): Promise<GalleryRow[]> => (await gallery.rows('xray_preop')).filter((r) => r.file_name.endsWith(suffix));
const one = async (suffix: string): Promise<GalleryRow> =>
  waitFor(`the row "${suffix}"`, async () => {
    const rows = await rowsNamed(suffix);
    return rows.length === 1 ? rows[0] : undefined;
  }, 20000);
const uploaded = (suffix: string) =>
  waitFor(`"${suffix}" uploaded`, async () => {
    const [row] = await rowsNamed(suffix);
    return row?.storage_path && row.file_path === '' ? row : undefined;
  }, 30000);

beforeAll(async () => {
  mkdirSync(picked, { recursive: true });
  writeFileSync(join(picked, 'knee-ap.png'), solidPng(320, 200, [200, 60, 60]));
  writeFileSync(join(picked, 'hip.png'), solidPng(160, 160, [60, 160, 90]));
  writeFileSync(join(picked, 'lateral.png'), solidPng(200, 320, [90, 90, 200]));
  cloud = await startCloud();
  home = makeTempHome();
  // A desktop account has its Downloads folder; the write scope is checked against the real folder.
  mkdirSync(join(home.dir, 'Downloads'));
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1' } });
  const { email, password } = await cloud.account('gallery');
  gallery = await MediaGalleryPage.open(app, { context: 'xray_preop', label: 'Preoperative X-Rays', email, password });
}, 120000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  rmSync(picked, { recursive: true, force: true });
});

describe('the media gallery', () => {
  test('a picked file is staged under procedure_media, uploaded, and shown from its cloud copy', async () => {
    await gallery.add(`${picked}/knee-ap.png`);
    await gallery.waitForTiles(1);
    const staged = await one('knee-ap.png');
    expect(staged.file_name).toMatch(/^\d+_knee-ap\.png$/);
    const row = await uploaded('knee-ap.png');
    expect(row.storage_path).toContain('knee-ap.png');
    expect(await gallery.tileNames()).toEqual(['knee-ap.png']);
    await waitFor('the picture', async () => (await app.evaluate<boolean>("return !!document.querySelector('.media-tile-thumb img')")) ? true : undefined);
    expect(await gallery.notice()).toBeNull();

    await gallery.add(null);
    await gallery.waitForAddDone();
    expect(await gallery.tileNames()).toHaveLength(1);
    for (const name of ['hip.png', 'lateral.png']) {
      await gallery.add(`${picked}/${name}`);
      await gallery.waitForAddDone();
    }
    await gallery.waitForTiles(3);
    await uploaded('lateral.png');
  });

  test('pictures of the gallery at 1024x700 and 1400x900', async () => {
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      await new Promise((r) => setTimeout(r, 300));
      writeFileSync(join(outDir, `media-gallery-${w}x${h}.png`), await gallery.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
  });

  test('a drop on itself writes nothing; a drag writes sort_order 0..n-1 in the new order', async () => {
    const before = (await gallery.rows()).map((r) => [r.id, r.sort_order]);
    await gallery.drag('hip.png', 'hip.png');
    expect((await gallery.rows()).map((r) => [r.id, r.sort_order])).toEqual(before);
    await gallery.drag('knee-ap.png', 'lateral.png');
    await waitFor('the new order', async () => {
      const names = await gallery.tileNames();
      return names.join() === 'hip.png,lateral.png,knee-ap.png' ? true : undefined;
    });
    const orders = (await gallery.rows()).sort((a, b) => a.sort_order! - b.sort_order!).map((r) => [r.file_name.replace(/^\d+_/, ''), r.sort_order]);
    expect(orders).toEqual([['hip.png', 0], ['lateral.png', 1], ['knee-ap.png', 2]]);
  });

  test('the corner handle resizes a tile and stores the rounded width', async () => {
    expect(await gallery.tileWidth('hip.png')).toBe(120);
    await gallery.resize('hip.png', 60);
    const row = await waitFor('the stored width', async () => {
      const [r] = await rowsNamed('hip.png');
      return /^\d+$/.test(r.display_size ?? '') ? r : undefined;
    });
    expect(Number(row.display_size)).toBeGreaterThanOrEqual(170);
    expect(Number(row.display_size)).toBeLessThanOrEqual(190);
    expect(await gallery.tileWidth('hip.png')).toBe(Number(row.display_size));
  });

  test('rename stores the trimmed name; remove asks first', async () => {
    await gallery.rename('lateral.png', '  lateral view.png ');
    await waitFor('the new name', async () => ((await gallery.tileNames()).includes('lateral view.png') ? true : undefined));
    await gallery.remove('lateral view.png', false);
    expect(await gallery.tileNames()).toContain('lateral view.png');
    await gallery.remove('lateral view.png');
    await gallery.waitForTiles(2);
  });

  test('only a picture pasted over the gallery is added, as "paste_<ms>.png", with "✓ Pasted"', async () => {
    await gallery.hover(false);
    await gallery.paste('image');
    await gallery.hover(true);
    await gallery.paste('text');
    await new Promise((r) => setTimeout(r, 500));
    expect(await gallery.tileNames()).toHaveLength(2);
    await gallery.paste('image');
    const names = await gallery.waitForTiles(3);
    expect(names.filter((n) => /^paste_\d+\.png$/.test(n))).toHaveLength(1);
    await gallery.waitForText('✓ Pasted');
  });

  test('a picture opens its preview; a document without a local copy does not; an unresolved picture offers Retry', async () => {
    await gallery.waitForPicture('hip.png');
    await gallery.clickThumb('hip.png');
    expect(await gallery.previewOpen()).toBe(true);
    await gallery.waitForText('↓ Download');
    await gallery.closePreview();
    expect(await gallery.previewOpen()).toBe(false);

    await gallery.store('return s.addMedia({ filePath: "", fileName: "op-note.pdf", context: "xray_preop" });');
    await gallery.store('return s.addMedia({ filePath: "", fileName: "gone.png", context: "xray_preop" });');
    await gallery.waitForTiles(5);
    await gallery.clickThumb('op-note.pdf');
    expect(await gallery.previewOpen()).toBe(false);
    await waitFor('the unavailable tile', async () => ((await gallery.thumbText('gone.png')).includes('Image unavailable') ? true : undefined));
    expect(await gallery.thumbText('gone.png')).toBe('⚠️Image unavailableRetry');
    // Retry looks the picture up again and, finding no copy anywhere, marks it again.
    await app.session.click((await app.session.elementByScript("return [...document.querySelectorAll('.media-gallery li')].find((li) => li.getAttribute('aria-label') === 'gone.png').querySelector('.media-tile-missing button');"))!);
    await waitFor('the mark again', async () => ((await gallery.thumbText('gone.png')) === '⚠️Image unavailableRetry' ? true : undefined));
  });

  test('"↓" saves the file where the save dialog proposes: the Downloads folder', async () => {
    await gallery.waitForPicture('hip.png');
    await gallery.pressTileButton('hip.png', 'Download');
    await (await FileDialog.waitFor(app)).accept();
    const downloads = join(home.dir, 'Downloads');
    await waitFor('the downloaded file', async () => (existsSync(downloads) && readdirSync(downloads).includes('hip.png') ? true : undefined))
      .catch((e: unknown) => {
        throw new Error(`${String(e)}\n${app.consoleMessages().filter((m) => m.includes('[gallery]')).join('\n')}`);
      });
  });

  test('a cloud-only picture saves a plan and exports a copy (flattened from its bytes)', async () => {
    const row = await uploaded('knee-ap.png');
    expect(row.file_path).toBe('');
    await gallery.pressTileButton('knee-ap.png', 'Open X-ray / pre-op planning editor');
    const editor = await new PlanningEditorPage(app).waitUntilShown();
    await editor.waitForPicture();
    await editor.stamp('Locking plate');
    await editor.press('Save');
    await editor.waitForStatus('Saved');
    await one('knee-ap_plan.png');
    await editor.press('⤓ Export copy');
    await editor.waitForStatus('Exported flattened copy ✓');
    await one('knee-ap_planned.png');
    await editor.press('Close');
  });

  test('a failed upload in the shell keeps the row and says it will retry', async () => {
    refuseStorage(cloud);
    await gallery.add(`${picked}/lateral.png`);
    const notice = await waitFor('the notice', () => gallery.notice().then((n) => n ?? undefined), 30000);
    expect(notice).toMatch(/^"\d+_lateral\.png" is saved on this device but could not reach the cloud — it will retry automatically\.$/);
    const row = await one('lateral.png');
    // Not stored yet: empty once the row has come back from the cloud, null before.
    expect(row.storage_path || null).toBeNull();
    expect(existsSync(row.file_path)).toBe(true);
  });

  test('removing a picture kept only on this device removes its file under procedure_media', async () => {
    const row = await one('lateral.png');
    expect(row.file_path).toContain('/procedure_media/');
    expect(existsSync(row.file_path)).toBe(true);
    const before = (await gallery.tileNames()).length;
    await gallery.remove('lateral.png');
    await gallery.waitForTiles(before - 1);
    await waitFor('the local file removed', async () => (existsSync(row.file_path) ? undefined : true));
  });
});
