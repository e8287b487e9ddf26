// The Word viewer in the real window, on documents the fixture script makes:
// pages cut within 900 px (also around a picture that decodes late), a
// numbered list that reads 1 to 5, a legacy .DOC as paragraphs, a damaged .doc
// on the error screen with the page still answering, links handed to the
// system's opener, marks, notes and their card, find, and pictures of the
// viewer at both window sizes (written to $SELVANE_SCREENSHOT_DIR or a
// temporary folder).
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, waitFor, type StubOpener, type TempHome } from '../harness';
import { GUIDE_LINK, GUIDE_PICTURE, GUIDE_STEPS, writeWordFixtures, type WordFixtureFiles } from '../fixtures/wordFixtures';
import { atSize, fitsWindow, NativeBox, SCREEN_SIZES, WordViewerPage } from '../pages';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-word-'));
mkdirSync(outDir, { recursive: true });

let home: TempHome;
let opener: StubOpener;
let files: WordFixtureFiles;
let app: SelvaneApp;
let viewer: WordViewerPage;

/** The window at a size, waited for until the page has it too (a loaded machine resizes slowly). */
async function pictureAt(name: string, w: number, h: number): Promise<void> {
  await atSize(app, w, h);
  await waitFor(`the page at ${w}x${h}`, async () =>
    (await app.evaluate<boolean>('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', w, h)) ? true : undefined,
  );
  writeFileSync(join(outDir, `${name}-${w}x${h}.png`), await viewer.screenshot());
  expect(await fitsWindow(app)).toBe(true);
}

beforeAll(async () => {
  home = makeTempHome();
  opener = installStubOpener(home, ['http', 'https']);
  files = await writeWordFixtures(join(home.dir, 'Documents'), { long: false });
  app = await SelvaneApp.launch({ home });
  viewer = new WordViewerPage(app);
}, 240000);
afterAll(async () => {
  await app?.close();
  home?.remove();
});

describe('reading a document', () => {
  test('the guide: pages within 900 px, the picture page measured with its picture, the list numbered 1 to 5', async () => {
    await viewer.open(files.guide);
    expect(await viewer.waitUntilSettled()).toBe('sheet');
    expect(await viewer.listNumbers()).toEqual(GUIDE_STEPS.map((text, i) => ({ start: i + 1, type: '1', text })));
    const count = await viewer.pageCount();
    expect(count).toBeGreaterThan(2);
    let pictured = 0;
    for (let n = 1; n <= count; n++) {
      if (n > 1) await viewer.goToPage(n);
      const height = await viewer.contentHeight();
      expect(height, `page ${n}`).toBeLessThanOrEqual(900);
      if (await viewer.hasPicture()) {
        pictured = n;
        expect(height).toBeGreaterThan(GUIDE_PICTURE.height);
      }
    }
    expect(pictured).toBeGreaterThan(0);
  });

  test('a link opens in the system browser and the window stays on the app', async () => {
    await viewer.open(files.guide);
    await viewer.waitUntilSettled();
    const before = await app.main.url();
    await viewer.clickLink('knee guide online');
    await waitFor('the opener to be asked', async () => (opener.opened().includes(GUIDE_LINK) ? true : undefined));
    expect(await app.main.url()).toBe(before);
    expect(await viewer.sheetText()).toContain('Knee replacement technique guide');
  });

  test('an upper-case .DOC takes the legacy path: blank lines part paragraphs, single breaks stay', async () => {
    await viewer.open(files.legacy);
    const state = await viewer.waitUntilSettled(60000);
    expect(state === 'error' ? await viewer.errorText() : state).toBe('sheet');
    const paragraphs = await app.evaluate<string[]>("return [...document.querySelectorAll('.word-sheet p')].map((p) => p.innerHTML);");
    expect(paragraphs).toEqual(['Legacy operative note', 'The patient was placed supine.<br>A tourniquet was applied.', 'The wound was closed in layers.']);
  });

  test('a .doc whose sector chain loops ends on the error screen while the page keeps answering', async () => {
    await viewer.open(files.looping);
    expect(await viewer.waitUntilSettled(40000)).toBe('error');
    expect(await viewer.errorText()).toMatch(/damaged|could not be read in time/);
    const t = Date.now();
    expect(await app.evaluate<number>('return 6 * 7;')).toBe(42);
    expect(Date.now() - t).toBeLessThan(5000);
  });

  test('find counts the matches, moves to the page of the next one and marks it', async () => {
    await viewer.open(files.guide);
    await viewer.waitUntilSettled();
    await viewer.openFind();
    await viewer.findText('paragraph 40:');
    expect(await viewer.findCount()).toBe('1/1');
    await viewer.nextMatch();
    expect(await viewer.activeMatchText()).toBe('Paragraph 40:');
    expect(await viewer.pageLabel()).not.toMatch(/^Page 1 /);
    await viewer.findText('no such words');
    expect(await viewer.findCount()).toBe('0/0');
  });
});

describe('annotating a document', () => {
  test('a highlight from a selection, deleted after the question; a note at a page start; its card', async () => {
    await viewer.open(files.guide, { annotate: true });
    await viewer.waitUntilSettled();

    await viewer.chooseTool('Highlight — select text');
    await viewer.selectText(0, 14);
    await waitFor('the highlight', async () => ((await viewer.marks('highlight')).length ? true : undefined));
    expect((await viewer.marks('highlight')).join('')).toBe('Knee replaceme');

    // A note exactly at the second page's start shows there and not on the first page.
    await viewer.goToPage(2);
    await viewer.chooseTool('Add note — click a spot');
    await viewer.clickBeforeCharacter(0);
    await waitFor('the pin', async () => ((await viewer.pins()).length ? true : undefined));
    expect(await viewer.pins()).toEqual(['Empty note']);
    await viewer.goToPage(1);
    expect(await viewer.pins()).toEqual([]);
    await viewer.goToPage(2);

    // Ctrl+Z in the card's text area is the text area's own: the note stays.
    await viewer.chooseTool('Cursor');
    await viewer.openPin('Empty note');
    await viewer.typeInCard('Check the cut');
    await viewer.pressUndoInCard();
    expect(await viewer.pins()).toEqual(['Empty note']);
    expect(await viewer.cardOpen()).toBe(true);
    await viewer.clearCard();
    await viewer.typeInCard('Check the cut');
    await viewer.saveCard();
    await waitFor('the pin title', async () => ((await viewer.pins())[0] === 'Check the cut' ? true : undefined));

    // Saved empty, the note stays with an empty text.
    await viewer.openPin('Check the cut');
    expect(await viewer.cardText()).toBe('Check the cut');
    await viewer.clearCard();
    await viewer.saveCard();
    await waitFor('the empty note', async () => ((await viewer.pins())[0] === 'Empty note' ? true : undefined));

    // Undo brings the text back.
    await viewer.undo();
    await waitFor('the text again', async () => ((await viewer.pins())[0] === 'Check the cut' ? true : undefined));

    // With a marking tool: the colours and the hint; the card open over the page.
    await viewer.chooseTool('Highlight — select text');
    await viewer.openPin('Check the cut');
    for (const [w, h] of SCREEN_SIZES) await pictureAt('word-viewer-note', w, h);
    await viewer.cancelCard();

    await viewer.goToPage(1);
    for (const [w, h] of SCREEN_SIZES) await pictureAt('word-viewer', w, h);

    // A click on the mark asks first; OK deletes it.
    await viewer.chooseTool('Cursor');
    const mark = await app.session.findElement('.word-sheet mark.word-mark-highlight');
    await app.session.click(mark);
    await (await NativeBox.waitFor(app)).ok();
    await waitFor('the mark to go', async () => ((await viewer.marks('highlight')).length === 0 ? true : undefined));
  });
});
