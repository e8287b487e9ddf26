// The PDF viewer in the real window on PDFs written by the fixture script:
// toolbars, layouts and zoom, stored preferences, text layers and find,
// marks and notes with undo, rotation, the shared pdf.js load, the error
// screens, a huge page, a copy only the cloud holds; pictures at both window
// sizes (written to $SELVANE_SCREENSHOT_DIR or a temporary folder).
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { writePdfFixtures } from '../fixtures/pdfFixtures';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { atSize, fitsWindow, PdfViewerPage, SCREEN_SIZES } from '../pages';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-pdf-'));
mkdirSync(outDir, { recursive: true });

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
let files: Record<string, string>;
let viewer: PdfViewerPage;

beforeAll(async () => {
  cloud = await startCloud();
  home = makeTempHome();
  files = writePdfFixtures(join(home.dir, 'papers'));
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  viewer = new PdfViewerPage(app);
}, 120000);
// Each test starts from the default layout and zoom.
beforeEach(async () => {
  await app.evaluate('localStorage.removeItem("brisdel_pdf_viewer_prefs"); return null;');
});
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

const ANNOTATION_TITLES = [
  'Cursor',
  'Highlight — select text, or click and drag',
  'Underline — select text, or click and drag',
  'Strikethrough — select text, or click and drag',
  'Add note — click to place',
  'Magnifier',
  'Undo (Ctrl+Z)',
  'Redo (Ctrl+Shift+Z)',
];

const inUnit = (v: number) => v >= 0 && v <= 1;

describe('viewing', () => {
  test('toolbars carry their titles in order; the page bar and outline work', async () => {
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    expect(await viewer.toolbarTitles('View')).toEqual([
      'Thumbnails',
      'Table of contents',
      'Single page',
      'Continuous scroll',
      'Two-page',
      'Book mode',
      'Zoom out',
      'Zoom in',
      'Fit width',
      'Fit window',
      'Actual size',
      'Rotate',
      'Fullscreen',
      'Find (Ctrl+F)',
    ]);
    expect(await viewer.toolbarTitles('Pages')).toEqual(['First page', 'Previous', 'Jump to page', 'Next', 'Last page']);
    // Without a media id there are no annotation tools.
    expect(await viewer.toolbarTitles('Annotation tools')).toEqual([]);
    expect(await viewer.shows('of 4')).toBe(true);

    await viewer.press('Table of contents');
    expect(await viewer.shows('Appendix (no destination)')).toBe(true);
    expect(await app.evaluate('return [...document.querySelectorAll(".pdf-outline-entry")].map((b) => [b.textContent, b.title, b.disabled]);')).toEqual([
      ['Exposure', 'Go to page 1', false],
      ['Arthrotomy', 'Go to page 2', false],
      ['Bone cuts', 'Go to page 3', false],
      ['Appendix (no destination)', '', true],
      ['Closure', 'Go to page 4', false],
    ]);
    await viewer.press('Bone cuts');
    expect(await viewer.pageField()).toBe('3');
    await viewer.press('Table of contents');
    await viewer.jumpTo(99);
    expect(await viewer.pageField()).toBe('4');
    expect(await viewer.isDisabled('Next')).toBe(true);
  });

  test.each([
    // layout, start page, button, page after, pages shown, is Next then disabled
    ['Two-page', 3, 'Previous', 1, [1, 2], false],
    ['Two-page', 1, 'Next', 3, [3, 4], true],
    ['Book mode', 1, 'Next', 2, [2, 3], false],
    ['Book mode', 2, 'Next', 4, [4], true],
    ['Single page', 4, 'Previous', 3, [3], false],
  ] as const)('%s at page %i: %s goes to %i', async (layout, start, button, after, shown, nextDisabled) => {
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    await viewer.press(layout);
    await viewer.jumpTo(start);
    await viewer.press(button);
    expect(await viewer.pageField()).toBe(String(after));
    expect(await viewer.isDisabled('Next')).toBe(nextDisabled);
    expect((await viewer.shownPages()).map((p) => p.page)).toEqual(shown);
  });

  test('zoom: a document opens fitted to the width; zoom in starts from the fitted zoom and leaves fitting; zoom out stops at 25 %', async () => {
    await app.evaluate('localStorage.removeItem("brisdel_pdf_viewer_prefs"); return null;');
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    expect(await viewer.isActive('Fit width')).toBe(true);
    const fitted = parseInt(await viewer.zoomLabel(), 10);
    const areaWidth = await app.evaluate<number>('return document.querySelector(".pdf-scroll").clientWidth;');
    expect(fitted).toBe(Math.round(((areaWidth - 40) / 1224) * 100));
    // Fitted from the first frame drawn, not shown at the stored zoom first.
    expect(await app.evaluate('return window.__pdfFirstZoom;')).toBe(`${fitted}%`);
    expect((await viewer.shownPages())[0].width).toBe(areaWidth - 40);
    await viewer.press('Zoom in');
    expect(await viewer.isActive('Fit width')).toBe(false);
    expect(parseInt(await viewer.zoomLabel(), 10)).toBeCloseTo(fitted * 1.2, -0.5);
    for (let i = 0; i < 12; i++) await viewer.press('Zoom out');
    expect(await viewer.zoomLabel()).toBe('25%');
    await viewer.press('Actual size');
    expect(await viewer.zoomLabel()).toBe('100%');
    expect((await viewer.shownPages())[0].width).toBe(1224);
  });

  test('layout, zoom and fitting survive a reload; unreadable stored preferences give the defaults', async () => {
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    await viewer.press('Continuous scroll');
    await viewer.press('Actual size');
    await viewer.press('Zoom in');
    await (await viewer.open({ file: files.short })).waitUntilRendered();
    expect(await viewer.isActive('Continuous scroll')).toBe(true);
    expect(await viewer.isActive('Fit width')).toBe(false);
    expect(await viewer.zoomLabel()).toBe('120%');
    expect(JSON.parse(await app.evaluate<string>('return localStorage.getItem("brisdel_pdf_viewer_prefs");'))).toEqual({ layoutMode: 'continuous', zoom: 1.2, fit: null });

    // Fitting chosen again is kept too.
    await viewer.press('Fit window');
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    expect(await viewer.isActive('Fit window')).toBe(true);

    await app.evaluate('localStorage.setItem("brisdel_pdf_viewer_prefs", "{not json"); return null;');
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    expect(await viewer.isActive('Single page')).toBe(true);
    expect(await viewer.isActive('Fit width')).toBe(true);
  });

  test('continuous layout follows the page in view', async () => {
    await app.evaluate('localStorage.setItem("brisdel_pdf_viewer_prefs", JSON.stringify({ layoutMode: "continuous", zoom: 0.5 })); return null;');
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    expect((await viewer.shownPages()).map((p) => p.page)).toEqual([1, 2, 3, 4]);
    await viewer.jumpTo(3);
    await waitFor('page 3 at the top', async () =>
      (await app.evaluate<number>('const a = document.querySelector(".pdf-scroll"); return Math.round(document.querySelector(".pdf-page[data-page=\\"3\\"]").getBoundingClientRect().top - a.getBoundingClientRect().top);')) <= 1 ? true : undefined,
    );
    await app.evaluate('document.querySelector(".pdf-scroll").scrollTop = 0; return null;');
    await waitFor('page 1 current again', async () => ((await viewer.pageField()) === '1' ? true : undefined));
    await app.evaluate('localStorage.removeItem("brisdel_pdf_viewer_prefs"); return null;');
  });
});

describe('text and find', () => {
  test('text layers only on pages of 80 characters or more; a scan finds "0/0"', async () => {
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    await waitFor('the text layer', async () => ((await viewer.shownPages())[0].textSpans > 0 ? true : undefined));
    await (await viewer.open({ file: files.short })).waitUntilRendered();
    expect(await viewer.shownPages()).toMatchObject([{ page: 1, picture: 'data:image/jpeg', textSpans: 0 }]);
    expect(await app.evaluate('return document.querySelectorAll(".textLayer").length;')).toBe(0);

    await (await viewer.open({ file: files.scan })).waitUntilRendered();
    await viewer.press('Find (Ctrl+F)');
    await viewer.findText('retinaculum');
    expect(await viewer.findCount()).toBe('0/0');
    expect(await viewer.isDisabled('Next match')).toBe(true);
  });

  test('Ctrl+F opens find while typing in a field; five matches wrap both ways and the active one is lit', async () => {
    await (await viewer.open({ file: files.text })).waitUntilRendered();
    await viewer.openFindFromField();
    expect(await viewer.findCount()).toBe('');
    await viewer.findText('  RETINACULUM ');
    expect(await viewer.findCount()).toBe('1/5');
    expect(await viewer.pageField()).toBe('1');
    await waitFor('the first match lit', async () => ((await viewer.litMatch())?.toLowerCase().includes('retinaculum') ? true : undefined));
    const pages: string[] = [];
    for (let i = 0; i < 5; i++) {
      await viewer.findStep('next');
      pages.push(`${await viewer.findCount()}@${await viewer.pageField()}`);
    }
    expect(pages).toEqual(['2/5@1', '3/5@2', '4/5@2', '5/5@4', '1/5@1']);
    await viewer.findStep('previous');
    expect(await viewer.findCount()).toBe('5/5');
    await viewer.press('Close (Esc)');
    expect(await viewer.litMatch()).toBe(null);
  });
});

describe('annotations', () => {
  test('a text selection becomes a highlight of line rectangles within the page', async () => {
    await (await viewer.open({ file: files.text, media: 'row' })).waitUntilRendered();
    expect(await viewer.toolbarTitles('Annotation tools')).toEqual(ANNOTATION_TITLES);
    await waitFor('the text layer', async () => ((await viewer.shownPages())[0].textSpans > 3 ? true : undefined));
    await viewer.press('Highlight — select text, or click and drag');
    await viewer.selectText(1, 0, 2);
    const [row] = await viewer.storedWhen('the highlight stored', (rows) => rows.length === 1);
    expect([row.type, row.page, row.color, row.text]).toEqual(['highlight', 1, '#fde047', '']);
    const { rects } = JSON.parse(row.anchor) as { rects: { x: number; y: number; w: number; h: number }[] };
    expect(rects.length).toBeGreaterThanOrEqual(3);
    for (const r of rects) expect([r.x, r.y, r.w, r.h, r.x + r.w, r.y + r.h].every(inUnit)).toBe(true);
    expect(await app.evaluate('return window.getSelection().isCollapsed;')).toBe(true);
    expect(await viewer.marks()).toEqual(rects.map(() => 'highlight'));
    expect(await viewer.shows('1 annotation on this page')).toBe(true);
  });

  test('a dragged box is saved as one rectangle; a drag below the thresholds saves nothing', async () => {
    await (await viewer.open({ file: files.scan, media: 'row' })).waitUntilRendered();
    await viewer.press('Strikethrough — select text, or click and drag');
    await viewer.chooseColour('#93c5fd');
    await viewer.drag(1, [0.6, 0.5], [0.2, 0.3]);
    const [row] = await viewer.storedWhen('the box stored', (rows) => rows.length === 1);
    expect([row.type, row.color]).toEqual(['strikethrough', '#93c5fd']);
    const box = JSON.parse(row.anchor) as Record<string, number>;
    expect(Object.keys(box).sort()).toEqual(['h', 'w', 'x', 'y']);
    expect([box.x, box.y, box.w, box.h].map((v) => Math.round(v * 100) / 100)).toEqual([0.2, 0.3, 0.4, 0.2]);

    await viewer.clickAt(1, 0.5, 0.8);
    await viewer.drag(1, [0.5, 0.8], [0.508, 0.9]); // narrower than 0.01
    await viewer.drag(1, [0.1, 0.8], [0.4, 0.803]); // flatter than 0.005
    expect(await viewer.hasDraftBox()).toBe(false);
    expect(await viewer.stored()).toHaveLength(1);
  });

  test('a note placed and cancelled empty is removed; a saved note keeps its text', async () => {
    await (await viewer.open({ file: files.text, media: 'row' })).waitUntilRendered();
    await viewer.press('Add note — click to place');
    await viewer.clickAt(1, 0.5, 0.5);
    await waitFor('the note card', async () => ((await viewer.noteCardOpen()) ? true : undefined));
    expect(await viewer.stored()).toHaveLength(1);
    await viewer.press('Cancel');
    await viewer.storedWhen('the empty note removed', (rows) => rows.length === 0);
    expect(await viewer.pins()).toEqual([]);

    await viewer.clickAt(1, 0.3, 0.4);
    await viewer.typeNote('Check the tibial cut');
    await viewer.pressKeysInNote('\uE009\uE007\uE000'); // Ctrl+Enter saves
    const [note] = await viewer.storedWhen('the note saved', (rows) => rows.length === 1 && rows[0].text !== '');
    expect([note.type, note.text, JSON.parse(note.anchor)]).toMatchObject(['note', 'Check the tibial cut', { x: expect.closeTo(0.3, 2), y: expect.closeTo(0.4, 2) }]);
    expect(await viewer.pins()).toEqual([{ id: note.id, title: 'Check the tibial cut' }]);
  });

  test('a dragged pin moves; undo puts it back, redo moves it again', async () => {
    await (await viewer.open({ file: files.text, media: 'row' })).waitUntilRendered();
    await viewer.press('Add note — click to place');
    await viewer.clickAt(1, 0.2, 0.2);
    await viewer.typeNote('Pin');
    await viewer.press('Save');
    const [placed] = await viewer.storedWhen('the note saved', (rows) => rows.length === 1 && rows[0].text === 'Pin');
    await viewer.press('Cursor');
    await viewer.dragPin(placed.id, 1, [0.7, 0.6]);
    const moved = JSON.parse((await viewer.storedWhen('the pin moved', (rows) => JSON.parse(rows[0].anchor).x > 0.5))[0].anchor) as { x: number; y: number };
    expect([moved.x, moved.y].map((v) => Math.round(v * 10) / 10)).toEqual([0.7, 0.6]);
    expect(await viewer.noteCardOpen()).toBe(false);

    await viewer.press('Undo (Ctrl+Z)');
    const back = JSON.parse((await viewer.storedWhen('the pin back', (rows) => JSON.parse(rows[0].anchor).x < 0.5))[0].anchor) as { x: number; y: number };
    expect(back).toEqual({ x: expect.closeTo(0.2, 2), y: expect.closeTo(0.2, 2) });
    // Ctrl+Y redoes, as Ctrl+Shift+Z does.
    await app.session.sendKeys(await app.session.findElement('button[title="Cursor"]'), '\uE009y\uE000');
    await viewer.storedWhen('the pin moved again', (rows) => JSON.parse(rows[0].anchor).x > 0.5);
    expect(await viewer.mediaId()).toBeGreaterThan(0);
  });

  test('rotating to 90° with the note tool falls back to the cursor and disables the tools', async () => {
    await (await viewer.open({ file: files.text, media: 'row' })).waitUntilRendered();
    await viewer.press('Add note — click to place');
    expect(await viewer.swatchCount()).toBe(4);
    await viewer.press('Rotate');
    expect(await viewer.isActive('Cursor')).toBe(true);
    const titles = await viewer.toolbarTitles('Annotation tools');
    expect(titles.slice(1, 5)).toEqual(Array(4).fill('Rotate back to 0° to annotate'));
    expect(await app.evaluate('return [...document.querySelectorAll("[title=\'Rotate back to 0° to annotate\']")].map((b) => b.disabled);')).toEqual([true, true, true, true]);
    expect(await viewer.swatchCount()).toBe(0);
    expect(await app.evaluate('return document.querySelector(".pdf-page").style.transform;')).toBe('rotate(90deg)');
    await viewer.clickAt(1, 0.5, 0.5);
    expect(await viewer.stored()).toEqual([]);
  });
});

describe('loading', () => {
  test('two viewers on one page load pdf.js once', async () => {
    await viewer.open({ file: files.text, count: 2 });
    await viewer.waitUntilRendered();
    expect(await app.evaluate('return document.querySelectorAll(".pdf-viewer").length;')).toBe(2);
    expect(await viewer.workerFetches()).toBe(1);
  });

  test.each([
    ['no copy anywhere', { file: '', media: 'row' }, 'No local or cloud copy of this file is available.'],
    ['a truncated file', { file: 'truncated' }, /\S/],
    ['a missing local file', { file: 'missing' }, /\S/],
  ] as const)('%s: the error screen', async (_name, params, text) => {
    const file = params.file === 'truncated' ? files.truncated : params.file === 'missing' ? join(home.dir, 'papers', 'gone.pdf') : params.file;
    await viewer.open({ ...params, file });
    expect(await viewer.settled()).toBe('error');
    const [heading, message] = await viewer.errorText();
    expect(heading).toBe('Could not render PDF');
    if (typeof text === 'string') expect(message).toBe(text);
    else expect(message).toMatch(text);
  });

  test('a page above the canvas limits is drawn smaller, not blank', async () => {
    await (await viewer.open({ file: files.oversized })).waitUntilRendered(90000);
    const shown = await viewer.shownPages();
    expect(shown.map((p) => p.page)).toEqual([1]);
    const [huge] = shown;
    expect(huge.picture).toBe('data:image/jpeg');
    expect(Math.max(huge.naturalWidth, huge.naturalHeight)).toBeLessThanOrEqual(16384);
    expect(huge.naturalWidth * huge.naturalHeight).toBeLessThanOrEqual(2 ** 25);
    expect(huge.naturalWidth).toBeGreaterThan(4000);
    expect(await viewer.inkShare(1)).toBeGreaterThan(0);
  });

  test('a row whose only copy is in the cloud is fetched through a signed address', async () => {
    const account = await cloud.account('pdf');
    const path = `${account.id}/papers/cloud-only.pdf`;
    const { error } = await account.client.storage.from('brisdel-media').upload(path, readFileSync(files.text), { contentType: 'application/pdf' });
    expect(error).toBe(null);
    await viewer.open({ file: '', media: 'row', storage: path, email: account.email, password: account.password });
    await viewer.waitUntilRendered();
    expect((await viewer.shownPages())[0].picture).toBe('data:image/jpeg');
    expect(await viewer.shows('of 4')).toBe(true);
  });
});

describe('pictures', () => {
  test('the viewer with marks, a note and the thumbnails at both window sizes', async () => {
    await (await viewer.open({ file: files.text, media: 'row' })).waitUntilRendered();
    await viewer.press('Highlight — select text, or click and drag');
    await waitFor('the text layer', async () => ((await viewer.shownPages())[0].textSpans > 3 ? true : undefined));
    await viewer.selectText(1, 1, 3);
    await viewer.storedWhen('the highlight', (rows) => rows.length === 1);
    await viewer.press('Add note — click to place');
    await viewer.clickAt(1, 0.62, 0.2);
    await viewer.typeNote('Check alignment');
    await viewer.press('Save');
    await viewer.storedWhen('the note', (rows) => rows.some((r) => r.text === 'Check alignment'));
    await viewer.press('Cursor');
    await viewer.press('Thumbnails');
    // The document opened fitted to the width, and stays fitted at each size.
    expect(await viewer.isActive('Fit width')).toBe(true);
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      await viewer.waitForFit();
      writeFileSync(join(outDir, `pdf-viewer-${w}x${h}.png`), await viewer.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
  });
});
