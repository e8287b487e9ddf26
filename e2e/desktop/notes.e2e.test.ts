// The notes screen in the real window: a section and a page made through the
// screen, an attachment picked in the native chooser, previewed and kept
// after a declined removal, text typed just before closing the window found
// again after a restart, and the export dialog; pictures of the home, the
// page and the dialog at the smallest and the first window size (written to
// $SELVANE_SCREENSHOT_DIR or a temporary folder).
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { NotesScreen, ProfilePage, ShellPage, SignInPage, SCREEN_SIZES, atSize, fitsWindow } from '../pages';
import { writePdf } from '../fixtures/pdfFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-notes-'));
mkdirSync(outDir, { recursive: true });
// Typed into the chooser: lower-case letters, digits and / . - only.
const fixtures = `/tmp/selvane-notes-fixtures-${process.pid}`;
const pdf = join(fixtures, 'op-note.pdf');

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
const env = () => ({ SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey });
beforeAll(async () => {
  mkdirSync(fixtures, { recursive: true });
  writeFileSync(pdf, writePdf({ pages: [{ lines: ['Operative note', 'Arthroscopy of the left knee.'] }] }));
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

async function shoot(screen: NotesScreen, name: string): Promise<void> {
  for (const [w, h] of SCREEN_SIZES) {
    await atSize(app, w, h);
    writeFileSync(join(outDir, `${name}-${w}x${h}.png`), await screen.screenshot());
    expect(await fitsWindow(app)).toBe(true);
  }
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
    await notes.typeNote(' Last words.');
    app.pressClose(app.windows()[0]);
    await app.waitForWindows('the window to close', (ws) => (ws.length === 0 ? true : undefined), 20000);
    await waitFor('the app to end', async () => (app.isRunning() ? undefined : true));
    await app.close();

    app = await SelvaneApp.launch({ home, env: env() });
    await (await new ShellPage(app).waitUntilShown(30000)).open('Notes');
    notes = await new NotesScreen(app).waitUntilShown();
    await notes.openPage('Knee clinic', 'Ward round');
    await waitFor('the note text', async () => ((await notes.noteText()).includes('Last words.') ? true : undefined)).catch(async (e: unknown) => {
      writeFileSync(join(outDir, 'debug-restart.png'), await notes.screenshot());
      throw new Error(`${String(e)}; shown: ${JSON.stringify(await notes.noteText())}`);
    });
    expect(await notes.noteText()).toContain('Check the dressing.');
    expect(await notes.attachments()).toEqual(['op-note.pdf']);
    // Removing takes the attachment off the page and leaves its file in place.
    await notes.remove('op-note.pdf', true);
    await notes.waitForText('Attachments');
    expect(await notes.attachments()).toEqual([]);
    expect(readdirSync(media).some((f) => /^\d+_op-note\.pdf$/.test(f))).toBe(true);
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
