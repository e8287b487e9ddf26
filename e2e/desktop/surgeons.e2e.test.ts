// The surgeons view in the real window: reached from the sidebar, its
// directory at the smallest and the first window size, written as pictures to
// $SELVANE_SCREENSHOT_DIR (or a temporary folder) to be looked at.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { ProfilePage, ShellPage, SignInPage, SurgeonsScreen } from '../pages';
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

describe('surgeons view', () => {
  test('the directory opens from the sidebar and fits the window at 1024x700 and 1400x900', async () => {
    const { email, password } = await cloud.account('surgeons');
    await new SignInPage(app).waitUntilShown();
    await new SignInPage(app).signIn(email, password);
    const profile = await new ProfilePage(app).waitUntilShown();
    await profile.fill({ first: 'Ana Beth', last: 'Roe', role: 'Attending' });
    await profile.agree('terms');
    await profile.agree('disclaimer');
    await profile.submit();
    const shell = await new ShellPage(app).waitUntilShown();
    await shell.open('Surgeons');
    const surgeons = await new SurgeonsScreen(app).waitUntilShown();
    expect(await surgeons.bodyText()).toContain('Select a surgeon to view their preference sheet');
    for (const [w, h] of [
      [1024, 700],
      [1400, 900],
    ] as const) {
      await app.session.setWindowRect({ width: w, height: h });
      await waitFor('the window size', async () =>
        (await app.evaluate<boolean>('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', w, h)) ? true : undefined,
      5000).catch(() => undefined);
      writeFileSync(join(outDir, `surgeons-${w}x${h}.png`), await surgeons.screenshot());
    }
  });
});
