// The X-ray planning editor in the real window, opened from a gallery on the
// test host page, signed out (local vault only). The picture is a portrait
// 300 x 600 PNG made here, so the canvas letterboxes it; gestures are real
// WebDriver pointer actions, and what is stored is checked in picture pixels.
// Pictures of the editor at 1024x700 and 1400x900 go to
// $SELVANE_SCREENSHOT_DIR or a temporary folder.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp, makeTempHome, waitFor, type TempHome } from '../harness';
import { decodePng, solidPng } from '../fixtures/pngFixtures';
import { MediaGalleryPage, PlanningEditorPage, PLANNING_KEYS as KEYS, SCREEN_SIZES, atSize, type GalleryRow } from '../pages';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-planning-'));
mkdirSync(outDir, { recursive: true });

const PICTURE: [number, number, number] = [40, 80, 160];
const RED: [number, number, number] = [239, 68, 68];

let home: TempHome;
let app: SelvaneApp;
let gallery: MediaGalleryPage;
let editor: PlanningEditorPage;
let source: GalleryRow;

interface Layer {
  w: number;
  h: number;
  planMediaId: number | null;
  objects: { type: string; x1?: number; y1?: number; x2?: number; y2?: number; kind?: string }[];
}

const layerOf = (id: number) => gallery.store<Layer | null>('return s.getImageAnnotation(args[0]);', id);
const rowNamed = async (suffix: string) => (await gallery.rows()).filter((r) => r.file_name.endsWith(suffix));

/** The pixel [r, g, b] at (x, y) of a stored file, decoded by the page; and the picture's size. */
function pixelsOf(path: string, points: [number, number][]) {
  return app.evaluateAsync<{ w: number; h: number; px: number[][] }>(
    `const bytes = await window.ipcBridge.invoke('plugin:fs|read_file', { path: args[0] });
     const img = new Image();
     img.src = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
     await img.decode();
     const c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;
     const g = c.getContext('2d'); g.drawImage(img, 0, 0);
     return { w: img.naturalWidth, h: img.naturalHeight, px: args[1].map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]) };`,
    path,
    points,
  );
}

const near = (a: number[], b: number[], tolerance = 12) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

async function openEditorOn(name: string): Promise<void> {
  await waitFor('the editor button', async () => ((await gallery.hasTileButton(name, 'Open X-ray / pre-op planning editor')) ? true : undefined), 15000);
  await gallery.pressTileButton(name, 'Open X-ray / pre-op planning editor');
  editor = await new PlanningEditorPage(app).waitUntilShown();
  await editor.waitForPicture();
}

beforeAll(async () => {
  home = makeTempHome();
  const pictures = join(home.dir, 'pictures');
  mkdirSync(pictures, { recursive: true });
  writeFileSync(join(pictures, 'knee.png'), solidPng(300, 600, PICTURE));
  writeFileSync(join(pictures, 'hip.png'), solidPng(200, 100, [10, 120, 40]));
  app = await SelvaneApp.launch({ home });
  gallery = await MediaGalleryPage.open(app, { context: 'xray_preop', label: 'Preoperative X-Rays' });
  for (const name of ['knee.png', 'hip.png']) {
    await gallery.store('return s.addMedia({ filePath: args[0], fileName: args[1], context: "xray_preop" });', join(pictures, name), `1700000000000_${name}`);
  }
  await gallery.waitForTiles(2);
  source = (await rowNamed('knee.png'))[0];
}, 90000);
afterAll(async () => {
  await app?.close();
  home?.remove();
});

describe('the planning editor', () => {
  test('draws and drags in picture pixels on a letterboxed picture; a click and a 3 px line add nothing', async () => {
    await openEditorOn('knee.png');
    expect(await editor.title()).toBe('Pre-op planning — knee.png');
    expect(await editor.viewBox()).toEqual([300, 600]);
    // Letterboxed: the picture's left edge lies well inside the canvas box.
    const box = await editor.canvasBox();
    const [left] = await editor.toScreen([0, 0]);
    expect(left - box.left).toBeGreaterThan(40);

    await editor.tool('Line');
    await editor.gesture([[50, 100], [150, 100], [250, 100]]);
    expect(await editor.objectCount()).toBe(1);
    expect(await editor.panelTitle()).toBe('Line');

    await editor.tool('Draw');
    await editor.gesture([[100, 400]]);
    await editor.tool('Line');
    await editor.gesture([[100, 400], [103, 400]]);
    expect(await editor.objectCount()).toBe(1);

    await editor.tool('Select');
    await editor.gesture([[150, 100], [150, 200], [150, 300]]);
    await editor.press('Save');
    await editor.waitForStatus('Saved');
    const layer = (await layerOf(source.id))!;
    expect([layer.w, layer.h]).toEqual([300, 600]);
    expect(layer.objects).toHaveLength(1);
    const [line] = layer.objects;
    const ends: [number | undefined, number][] = [[line.x1, 50], [line.y1, 300], [line.x2, 250], [line.y2, 300]];
    for (const [got, want] of ends) expect(Math.abs(got! - want)).toBeLessThan(2.5);
  });

  test('saving twice keeps one plan row and replaces its file; the flattened PNG has the natural size and both colours', async () => {
    const [first] = await rowNamed('_plan.png');
    expect(first.file_name).toMatch(/^\d+_knee_plan\.png$/);
    await editor.press('Save');
    await editor.waitForStatus('Saved');
    const plans = await waitFor('the replaced plan file', async () => {
      const rows = await rowNamed('_plan.png');
      return rows.length === 1 && rows[0].file_path !== first.file_path ? rows : undefined;
    });
    expect(plans[0].id).toBe(first.id);
    expect((await layerOf(source.id))!.planMediaId).toBe(first.id);
    const flat = await pixelsOf(plans[0].file_path, [[150, 300], [20, 20]]);
    expect([flat.w, flat.h]).toEqual([300, 600]);
    expect(near(flat.px[0], RED)).toBe(true);
    expect(near(flat.px[1], PICTURE)).toBe(true);

    // The file as another decoder reads it (every chunk and the zlib stream
    // checked): opaque throughout, the picture's own colour exactly wherever
    // the line at y = 300 is not, and the line's colour on it.
    const read = decodePng(readFileSync(plans[0].file_path));
    expect([read.format, read.width, read.height]).toEqual(['PNG', 300, 600]);
    const at = (x: number, y: number) => [...read.rgba.subarray((y * 300 + x) * 4, (y * 300 + x) * 4 + 4)];
    const off: string[] = [];
    for (let y = 0; y < 600; y++) {
      for (let x = 0; x < 300; x++) {
        const [r, g, b, a] = at(x, y);
        if (a !== 255) off.push(`(${x}, ${y}) alpha ${a}`);
        else if (Math.abs(y - 300) > 20 && (r !== PICTURE[0] || g !== PICTURE[1] || b !== PICTURE[2])) off.push(`(${x}, ${y}) ${[r, g, b]}`);
      }
    }
    expect(off.slice(0, 5)).toEqual([]);
    expect(near(at(150, 300).slice(0, 3), RED)).toBe(true);
  });

  test('labels switch to Select; Delete in "Text" is ignored; Escape clears the selection, then asks before dropping the unsaved label', async () => {
    await editor.tool('Label');
    await editor.gesture([[150, 480]]);
    expect(await editor.panelTitle()).toBe('Text label');
    expect(await app.evaluate<string>("return document.querySelector('button[aria-label=Select]').getAttribute('aria-pressed');")).toBe('true');
    await editor.focusTextField();
    await editor.key(KEYS.delete);
    expect(await editor.objectCount()).toBe(2);
    await app.evaluate('document.activeElement.blur(); return null;');
    await editor.key(KEYS.escape);
    expect(await editor.panelTitle()).toBe('History');
    expect(await editor.isOpen()).toBe(true);
    // Escape, the backdrop and ✕ each ask; Cancel and Escape keep the editor and its objects.
    await editor.key(KEYS.escape);
    const question = await waitFor('the close question', async () => (await editor.closeQuestion()) ?? undefined);
    expect(question).toBe('Save the plan before closing? 2 objects on this picture are not saved. Discarding drops them. Cancel Discard Save');
    await editor.key(KEYS.escape);
    await waitFor('the question to go', async () => ((await editor.closeQuestion()) === null ? true : undefined));
    await editor.clickBackdrop();
    await waitFor('the close question', async () => (await editor.closeQuestion()) ?? undefined);
    await editor.answerClose('Cancel');
    expect([await editor.isOpen(), await editor.objectCount()]).toEqual([true, 2]);
    await editor.press('Close');
    await waitFor('the close question', async () => (await editor.closeQuestion()) ?? undefined);
    await editor.answerClose('Discard');
    await waitFor('the editor to close', async () => ((await editor.isOpen()) ? undefined : true));
    expect((await layerOf(source.id))!.objects.map((o) => o.type)).toEqual(['line']);
    expect(await gallery.badge('knee.png')).toBe('Planned');
    expect(await gallery.badge('knee_plan.png')).toBe('Plan');
    expect(await gallery.hasTileButton('knee_plan.png', 'Open X-ray / pre-op planning editor')).toBe(false);
  });

  test('61 changes keep 60 undo steps; keys undo and redo', async () => {
    await openEditorOn('knee.png');
    expect(await editor.objectCount()).toBe(1);
    for (let i = 0; i < 61; i++) await editor.stamp('Cortical screw');
    expect(await editor.objectCount()).toBe(62);
    for (let i = 0; i < 60; i++) await editor.key(KEYS.control, 'z');
    expect(await editor.objectCount()).toBe(2);
    expect(await editor.buttonEnabled('↶ Undo')).toBe(false);
    await editor.key(KEYS.control, KEYS.shift, 'z');
    await editor.key(KEYS.control, 'y');
    expect(await editor.objectCount()).toBe(4);
  });

  test('pictures of the editor at 1024x700 and 1400x900', async () => {
    await editor.stamp('Locking plate');
    await editor.stamp('Pointed clamp');
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      await new Promise((r) => setTimeout(r, 300));
      writeFileSync(join(outDir, `planning-editor-${w}x${h}.png`), await editor.screenshot());
    }
  });

  test('"Clear all" and Save remove the layer, the plan row and the "Planned" badge', async () => {
    await editor.press('Clear all');
    expect(await editor.footer()).toBe('0 objects · Original image is never modified.');
    await editor.press('Save & Close');
    await waitFor('the editor to close', async () => ((await editor.isOpen()) ? undefined : true));
    expect(await layerOf(source.id)).toBeNull();
    await waitFor('the plan row to go', async () => ((await rowNamed('_plan.png')).length === 0 ? true : undefined));
    await waitFor('the badge to go', async () => ((await gallery.badge('knee.png')) === null ? true : undefined));
  });

  test('export with no objects stores no layer and adds "<name>_planned.png" of the bare picture', async () => {
    await openEditorOn('knee.png');
    await editor.press('⤓ Export copy');
    await editor.waitForStatus('Exported flattened copy ✓');
    const [copy] = await waitFor('the exported row', async () => {
      const rows = await rowNamed('knee_planned.png');
      return rows.length === 1 ? rows : undefined;
    });
    expect(await layerOf(source.id)).toBeNull();
    const flat = await pixelsOf(copy.file_path, [[150, 300]]);
    expect([flat.w, flat.h]).toEqual([300, 600]);
    expect(near(flat.px[0], PICTURE)).toBe(true);
    await editor.press('Close');
  });

  test('a row renamed "../../x" writes its plan inside the gallery folder', async () => {
    await gallery.rename('knee.png', '../../x');
    await gallery.waitForTiles(3);
    await openEditorOn('../../x');
    await editor.tool('Arrow');
    await editor.gesture([[40, 40], [200, 200]]);
    await editor.press('Save & Close');
    await waitFor('the editor to close', async () => ((await editor.isOpen()) ? undefined : true), 20000);
    const [plan] = await waitFor('the plan row', async () => {
      const rows = await rowNamed('_plan.png');
      return rows.length === 1 ? rows : undefined;
    });
    expect(plan.file_name).toMatch(/^\d+_x_plan\.png$/);
    const folder = join(home.dir, '.local', 'share', 'com.selvane.app', 'procedure_media');
    expect(plan.file_path.startsWith(`${folder}/`)).toBe(true);
    expect(plan.file_path.split('/').includes('..')).toBe(false);
  });

  test('a plan id naming another picture (synced from elsewhere) leaves that picture untouched', async () => {
    const [hip] = await rowNamed('hip.png');
    const [oldPlan] = await rowNamed('_plan.png');
    const layer = { version: 1, w: 300, h: 600, planMediaId: hip.id, objects: [{ id: 'o1', type: 'line', color: '#ef4444', x1: 0, y1: 0, x2: 100, y2: 100, w: 4, arrow: false }] };
    await gallery.store('return s.saveImageAnnotation(args[0], args[1]);', source.id, layer);
    await openEditorOn('../../x');
    await editor.press('Save & Close');
    await waitFor('the editor to close', async () => ((await editor.isOpen()) ? undefined : true));
    const after = (await gallery.rows()).find((r) => r.id === hip.id)!;
    expect([after.file_name, after.file_path]).toEqual([hip.file_name, hip.file_path]);
    const saved = (await layerOf(source.id))!;
    expect(saved.planMediaId).not.toBe(hip.id);
    expect(saved.planMediaId).not.toBe(oldPlan.id);
    expect(await gallery.badge('hip.png')).toBeNull();
  });

  test('signed out, new rows are neither uploaded nor noticed', async () => {
    expect((await gallery.rows()).every((r) => r.storage_path === null)).toBe(true);
    expect(await gallery.notice()).toBeNull();
  });
});
