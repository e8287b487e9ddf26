// The notes screen in the real window: a section and a page made through the
// screen, an attachment picked in the native chooser, previewed and kept
// after a declined removal, text typed just before closing the window found
// again after a restart, and the export dialog; pictures of the home, the
// page and the dialog at the smallest and the first window size (written to
// $SELVANE_SCREENSHOT_DIR or a temporary folder).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { NotesScreen, ProfilePage, ShellPage, SignInPage, SCREEN_SIZES, THEMES, atSize, atTheme, fitsWindow } from '../pages';
import { writePdf } from '../fixtures/pdfFixtures';
import { solidPng } from '../fixtures/pngFixtures';
import { GUIDE_STEPS, guideBlocks, makeDocx } from '../fixtures/wordFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-notes-'));
mkdirSync(outDir, { recursive: true });
// Typed into the chooser: lower-case letters, digits and / . - only.
const fixtures = `/tmp/selvane-notes-fixtures-${process.pid}`;
const pdf = join(fixtures, 'op-note.pdf');
const guide = join(fixtures, 'knee-guide.docx');
const picture = join(fixtures, 'wound.png');
const exports = join(fixtures, 'out');

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
const env = () => ({ SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1' });
beforeAll(async () => {
  mkdirSync(fixtures, { recursive: true });
  writeFileSync(pdf, writePdf({ pages: [{ lines: ['Operative note', 'Arthroscopy of the left knee.'] }] }));
  writeFileSync(picture, solidPng(120, 80, [200, 60, 40]));
  writeFileSync(guide, await makeDocx(guideBlocks()));
  mkdirSync(exports, { recursive: true });
  cloud = await startCloud();
  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: env() });
}, 90000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  rmSync(fixtures, { recursive: true, force: true });
});

/** Waits until no sync line has been logged for 1.5 s (the page's sync runs on its own). */
async function syncQuiet(): Promise<void> {
  let last = -1;
  let since = Date.now();
  await waitFor('sync to go quiet', async () => {
    const n = app.consoleMessages().filter((m) => /\[Dovel(Sync|Realtime|Outbox)\]/.test(m)).length;
    if (n !== last) {
      last = n;
      since = Date.now();
    }
    return Date.now() - since > 1500 ? true : undefined;
  }, 30000);
}

async function shoot(
  screen: NotesScreen,
  name: string,
  themes: readonly (typeof THEMES)[number][] = ['light'],
  ready: () => Promise<unknown> = async () => undefined,
): Promise<void> {
  for (const theme of themes) {
    await atTheme(app, theme);
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      await ready();
      // Two frames, so the picture shows the new size drawn rather than the old one stretched.
      await app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
      writeFileSync(join(outDir, `${name}${theme === 'light' ? '' : `-${theme}`}-${w}x${h}.png`), await screen.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
  }
  await atTheme(app, 'light');
}

describe('notes screen', () => {
  test('a page with an attachment, and text typed just before closing is there after a restart', async () => {
    const { email, password } = await cloud.account('notes');
    const signIn = new SignInPage(app);
    await signIn.waitUntilShown();
    await signIn.remember(true);
    await signIn.signIn(email, password);
    const profile = await new ProfilePage(app).waitUntilShown();
    await profile.fill({ first: 'Ana', last: 'Roe', role: 'Attending' });
    await profile.agree('terms');
    await profile.agree('disclaimer');
    await profile.submit();
    const shell = await new ShellPage(app).waitUntilShown();
    await shell.open('Notes');
    let notes = await new NotesScreen(app).waitUntilShown();
    await notes.addSection('Knee clinic');
    await notes.addPage();
    await notes.typeTitle('Ward round');
    await notes.typeNote('Check the dressing.');

    await notes.attach(pdf);
    await notes.waitForText('Attachments (1)');
    // The copy lives in the app's own media folder; nothing is uploaded for a picked file.
    const media = join(home.dir, '.local', 'share', 'com.selvane.app', 'selvane_media');
    expect(readdirSync(media).some((f) => /^\d+_op-note\.pdf$/.test(f))).toBe(true);
    await shoot(notes, 'notes-page');
    await notes.preview('op-note.pdf');
    await notes.closePreview();
    await notes.remove('op-note.pdf', false);
    expect(await notes.attachments()).toEqual(['op-note.pdf']);

    await notes.backToHome();
    try {
      await notes.waitForText('Ward round');
    } catch (e) {
      writeFileSync(join(outDir, 'debug.png'), await notes.screenshot());
      throw e;
    }
    await shoot(notes, 'notes-home');

    await notes.openPage('Knee clinic', 'Ward round');
    // A pull the realtime channel starts for the page's own earlier pushes may still be writing the page;
    // the last keys are typed once sync has gone quiet (see the report on pulls over unsent edits).
    await syncQuiet();
    await notes.typeNote(' Last words.');
    // Closed as soon as the page has the keys: well inside the editor's 600 ms wait.
    await waitFor('the typed text', async () => ((await notes.noteText()).includes('Last words.') ? true : undefined), 500);
    app.pressClose(app.windows()[0]);
    await app.waitForWindows('the window to close', (ws) => (ws.length === 0 ? true : undefined), 20000);
    await waitFor('the app to end', async () => (app.isRunning() ? undefined : true));
    const closingLog = app.consoleMessages().slice(-15);
    await app.close();

    app = await SelvaneApp.launch({ home, env: env() });
    await (await new ShellPage(app).waitUntilShown(30000)).open('Notes');
    notes = await new NotesScreen(app).waitUntilShown();
    await notes.openPage('Knee clinic', 'Ward round');
    await waitFor('the note text', async () => ((await notes.noteText()).includes('Last words.') ? true : undefined)).catch(async (e: unknown) => {
      writeFileSync(join(outDir, 'debug-restart.png'), await notes.screenshot());
      throw new Error(`${String(e)}; shown: ${JSON.stringify(await notes.noteText())}; before closing: ${closingLog.join(' | ')}`);
    });
    expect(await notes.noteText()).toContain('Check the dressing.');
    expect(await notes.attachments()).toEqual(['op-note.pdf']);
    // Removing takes the attachment off the page and leaves its file in place.
    await notes.remove('op-note.pdf', true);
    await notes.waitForText('Attachments');
    expect(await notes.attachments()).toEqual([]);
    expect(readdirSync(media).some((f) => /^\d+_op-note\.pdf$/.test(f))).toBe(true);
  });

  test('in the window, Tab types a tab in a list item, Shift+Tab takes it out, and a script address sets no link', async () => {
    const notes = new NotesScreen(app);
    const TAB = '\uE004';
    const SHIFT = '\uE008';
    const field = await app.session.elementByScript('return document.querySelector("[aria-label=\'Note text\']");');
    const [CTRL, END, HOME, ENTER] = ['\uE009', '\uE010', '\uE011', '\uE007'];
    await app.session.sendKeys(field!, `${CTRL}${END}${CTRL}${ENTER}`);
    await notes.tool('Bullet list');
    await app.session.sendKeys(field!, `item${HOME}${TAB}`);
    await waitFor('the tab', async () => ((await notes.noteText()).includes('\titem') ? true : undefined));
    await app.evaluate('window.__keys = []; document.addEventListener("keydown", (e) => window.__keys.push([e.key, e.code, e.keyCode, e.shiftKey]), true); return null;');
    await app.session.sendKeys(field!, `${SHIFT}${TAB}${SHIFT}`);
    await waitFor('the tab to go', async () => (!(await notes.noteText()).includes('\titem') ? true : undefined)).catch(async (e: unknown) => {
      throw new Error(`${String(e)} ${JSON.stringify(await notes.noteText())} ${JSON.stringify(await app.evaluate('return window.__keys;'))}`);
    });
    expect(await app.evaluate<number>('return document.querySelectorAll("[aria-label=\'Note text\'] ul li").length;')).toBeGreaterThan(0);

    await app.session.sendKeys(field!, '\uE009a\uE009');
    await notes.tool('Insert or edit link');
    await notes.submitLink('javascript:alert(1)');
    expect(await notes.links()).toEqual([]);
    await app.session.sendKeys(field!, '\uE009a\uE009');
    await notes.tool('Insert or edit link');
    await notes.submitLink('https://example.org/guide');
    // One link per block of the selection.
    expect([...new Set(await notes.links())]).toEqual(['https://example.org/guide']);
  });

  test('a page with a picture exports as a real PDF and as a Word document holding the picture', async () => {
    const notes = new NotesScreen(app);
    await notes.backToHome();
    await notes.addPage();
    await notes.typeTitle('Wound check');
    await notes.typeNote('Healing well, no discharge.');
    await notes.insertPicture(picture);

    await notes.exportInto('Export as PDF', exports);
    const pdfFile = join(exports, 'Wound_check.pdf');
    await waitFor('the PDF file', async () => (existsSync(pdfFile) ? true : undefined));
    expect(readFileSync(pdfFile).subarray(0, 5).toString('latin1')).toBe('%PDF-');
    const text = execFileSync('pdftotext', [pdfFile, '-'], { encoding: 'utf8' });
    expect(text).toContain('Wound check');
    expect(text).toContain('Healing well, no discharge.');
    // The picture is printed: one 120 × 80 image on the first page.
    const images = execFileSync('pdfimages', ['-list', pdfFile], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .map((line) => line.trim().split(/\s+/))
      .filter((cols) => cols[2] === 'image')
      .map(([page, , , width, height]) => ({ page, width, height }));
    expect(images).toEqual([{ page: '1', width: '120', height: '80' }]);
    // Reported only on failure: no error box followed the export.
    expect(app.windows().filter((w) => w.transientFor)).toEqual([]);

    await notes.exportInto('Export as Word (.docx)', exports);
    const docx = join(exports, 'Wound_check.docx');
    await waitFor('the Word file', async () => (existsSync(docx) ? true : undefined));
    const listing = execFileSync('unzip', ['-l', docx], { encoding: 'utf8' });
    expect(listing).toMatch(/word\/media\/image3\.png/);
    expect(execFileSync('unzip', ['-p', docx, 'word/media/image3.png']).equals(readFileSync(picture))).toBe(true);
  });

  test('a Word attachment previews with its text on a sheet of full height', async () => {
    const notes = new NotesScreen(app);
    await notes.attach(guide);
    await notes.preview('knee-guide.docx');
    const shown = () =>
      app.evaluate<{ text: string; viewer: number; body: number } | null>(
        `const body = document.querySelector('.note-preview-body');
         const block = body && body.querySelector('.word-sheet .word-block');
         if (!block) return null;
         return { text: body.querySelector('.word-sheet').textContent, viewer: body.querySelector('.word-viewer').getBoundingClientRect().height, body: body.getBoundingClientRect().height };`,
      );
    const seen = await waitFor('the Word sheet in the preview', async () => (await shown()) ?? undefined, 30000);
    expect(seen.text).toContain(GUIDE_STEPS[0]);
    // The viewer fills the preview's body instead of collapsing to its toolbar.
    expect(seen.viewer).toBeGreaterThan(seen.body * 0.9);
    // The viewer lays the document out again at each size.
    await shoot(notes, 'notes-word-preview', THEMES, () => waitFor('the Word sheet again', async () => (await shown()) ?? undefined, 30000));
    await notes.closePreview();
  });

  test('the export dialog', async () => {
    await app.main.openHost('NotesExportDialog');
    const screen = new NotesScreen(app);
    await screen.waitForText('What would you like to export?');
    await shoot(screen, 'notes-export');
    await app.session.click(await app.session.elementByScript('return [...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("Export specific pages"));').then((id) => id!));
    await screen.waitForText('Choose individual pages to export');
    await shoot(screen, 'notes-export-pages');
  });
});
