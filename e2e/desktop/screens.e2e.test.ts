// Pictures of the sign-in screen and the shell at the smallest and the first
// window size, written to $SELVANE_SCREENSHOT_DIR (or a temporary folder) to
// be looked at; the test checks only that the screens fit the window.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, type TempHome } from '../harness';
import { ProfilePage, ShellPage, SignInPage, SCREEN_SIZES, atSize, fitsWindow } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-screens-'));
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

describe('screens', () => {
  test('the sign-in screen and the shell at 1024x700 and 1400x900', async () => {
    await new SignInPage(app).waitUntilShown();
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      writeFileSync(join(outDir, `sign-in-${w}x${h}.png`), await new SignInPage(app).screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
    const { email, password } = await cloud.account('screens');
    const signIn = new SignInPage(app);
    await signIn.signIn(email, password);
    const profile = await new ProfilePage(app).waitUntilShown();
    writeFileSync(join(outDir, 'profile-1400x900.png'), await profile.screenshot());
    await profile.fill({ first: 'Ana Beth', last: 'Roe', role: 'Attending' });
    await profile.agree('terms');
    await profile.agree('disclaimer');
    await profile.submit();
    const shell = await new ShellPage(app).waitUntilShown();
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      writeFileSync(join(outDir, `shell-${w}x${h}.png`), await shell.screenshot());
      expect(await fitsWindow(app)).toBe(true);
    }
    // The dark set, as the stored theme gives it at start.
    await app.evaluate('localStorage.setItem("brisdel_theme", "dark"); return null;');
    await app.main.reload();
    await new ShellPage(app).waitUntilShown();
    expect(await app.evaluate('return document.documentElement.dataset.theme')).toBe('dark');
    writeFileSync(join(outDir, 'shell-dark-1400x900.png'), await shell.screenshot());
  });
});
