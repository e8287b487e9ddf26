// The notes screen in the real window: a section and a page made through the
// screen, pictures of the home and of the open page at the smallest and the
// first window size (written to $SELVANE_SCREENSHOT_DIR or a temporary folder).
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, type TempHome } from '../harness';
import { NotesScreen, ProfilePage, ShellPage, SignInPage, SCREEN_SIZES, atSize, fitsWindow } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-notes-'));
mkdirSync(outDir, { recursive: true });

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
beforeAll(async () => {
  cloud = await startCloud();
  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
}, 90000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

describe('notes screen', () => {
  test('a section and a page, the home and the page at 1024x700 and 1400x900', async () => {
    const { email, password } = await cloud.account('notes');
    await new SignInPage(app).signIn(email, password);
    const profile = await new ProfilePage(app).waitUntilShown();
    await profile.fill({ first: 'Ana', last: 'Roe', role: 'Attending' });
    await profile.agree('terms');
    await profile.agree('disclaimer');
    await profile.submit();
    const shell = await new ShellPage(app).waitUntilShown();
    await shell.open('Notes');
    const notes = await new NotesScreen(app).waitUntilShown();
    await notes.addSection('Knee clinic');
    await notes.addPage();
    await notes.typeTitle('Ward round');
    await notes.typeNote('Check the dressing.');
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      writeFileSync(join(outDir, `notes-page-${w}x${h}.png`), await notes.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
    await notes.backToHome();
    await notes.waitForText('Ward round');
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      writeFileSync(join(outDir, `notes-home-${w}x${h}.png`), await notes.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
  });
});
