// The procedure page in the real window, signed in to a private local
// backend whose account already holds a small library (the first pull brings
// it into the empty vault): the tab bar by mouse and keyboard, rename,
// the star, Save and Ctrl+S labels, OR sessions, and Delete answered through
// the native box; screenshots at two window sizes.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, screenPicture, SelvaneApp, sleep, waitFor, type TempHome, signUpWithLibrary } from '../harness';
import { KEY, NativeBox, ProcedureScreen, SCREEN_SIZES, ShellPage, THEMES, atTheme, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let page: ProcedureScreen;
const SHOTS = process.env.SELVANE_SCREENSHOT_DIR ?? join(process.cwd(), 'e2e', 'screenshots');

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

beforeAll(async () => {
  cloud = await startCloud();
  const email = `proc-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUpWithLibrary(cloud, email, password);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);
  try {
    // The first pull brings the library after the empty vault opened: the list shows, nothing is open yet.
    await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
    await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
    await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'not-shown.png'), await page.screenshot());
    const main = await app.evaluate<string>(`return document.querySelector('main')?.innerText ?? ''`);
    throw new Error(`${String(e)}\nmain: ${main}`, { cause: e });
  }
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

async function shoot(name: string, width: number, height: number) {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
  // Let the window draw at its new size before it is captured.
  await sleep(800);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `${name}-${width}x${height}.png`), await page.screenshot());
}

describe('the procedure page', () => {
  test('opens on the first procedure with every tab; tabs answer a click, Enter and Space', async () => {
    await waitFor('the first procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
    expect(await page.tabs()).toEqual([
      'Overview', 'Positioning', 'Procedure Steps', 'X-Rays', 'Case Cart', 'Implants', 'Pearls & Pitfalls', 'Post-Op', 'Evidence', 'Videos',
    ]);
    expect(await page.selectedTab()).toBe('Overview');
    await page.clickTab('Positioning');
    expect(await page.selectedTab()).toBe('Positioning');
    await page.keyOnTab('Case Cart', KEY.enter);
    expect(await page.selectedTab()).toBe('Case Cart');
    await page.keyOnTab('Evidence', ' ');
    expect(await page.selectedTab()).toBe('Evidence');
    await page.clickTab('Overview');
    await shoot('procedure-page', 1400, 900);
    await shoot('procedure-page', 1024, 700);
    await app.session.setWindowRect({ width: 1400, height: 900 });
  });

  test('rename: Escape and blanks change nothing; a new name shows in the heading and reaches the cloud', async () => {
    await page.rename('Something else', KEY.escape);
    expect(await page.title()).toBe('Total Knee Arthroplasty');
    await page.rename('   ', KEY.enter);
    expect(await page.title()).toBe('Total Knee Arthroplasty');
    await page.rename('Knee Replacement', KEY.enter);
    await waitFor('the new name', async () => ((await page.title()) === 'Knee Replacement' ? true : undefined));
    await waitFor('the renamed row in the cloud', async () =>
      rows(`select name from public.sync_procedures where user_id = ${q(userId)} and id = 'tka'`)[0] === 'Knee Replacement' ? true : undefined,
    30000);
  });

  test('the star switches to the favourites view and keeps the page', async () => {
    const shell = new ShellPage(app);
    await page.star();
    expect(await page.starred()).toBe(true);
    expect(await shell.currentEntry()).toContain('Favorites');
    expect(await page.title()).toBe('Knee Replacement');
    await page.star();
    expect(await page.starred()).toBe(false);
    expect(await shell.currentEntry()).toContain('Favorites');
  });

  test('Save reads "✓ Saved" and then "Saved <hh:mm>"; Ctrl+S shows "✓ Saved" as a click does', async () => {
    await page.pressSave();
    await waitFor('"✓ Saved"', async () => ((await page.saveLabel()) === '✓ Saved' ? true : undefined));
    await waitFor('the saved time', async () => (/^Saved \d\d:\d\d$/.test(await page.saveLabel()) ? true : undefined), 10000);
    await page.watchSaveLabels();
    await page.pressCtrlS();
    await waitFor('"✓ Saved" after Ctrl+S', async () => ((await page.seenSaveLabels()).includes('✓ Saved') ? true : undefined));
    await waitFor('the saved time after Ctrl+S', async () => (/^Saved \d\d:\d\d$/.test(await page.saveLabel()) ? true : undefined), 10000);
  });

  test('OR Mode twice then Study: two OR sessions, the second completed', async () => {
    await page.pressMode('OR Mode');
    await waitFor('OR mode', async () => ((await page.mode()) === 'OR Mode' ? true : undefined));
    await page.pressMode('OR Mode');
    await page.pressMode('Study');
    await waitFor('study mode', async () => ((await page.mode()) === 'Study' ? true : undefined));
    // The second session reaches the cloud when it starts and again when Study completes it.
    const got = await waitFor('two sessions in the cloud, the second completed', async () => {
      const found = rows(`select coalesce(completed_at::text, '-') from public.sync_or_sessions where user_id = ${q(userId)} order by id`);
      return found.length === 2 && found[1] !== '-' ? found : undefined;
    }, 40000);
    expect(got[0]).toBe('-');
  });

  test('pictures of the "More actions" menu and of a section editor\'s Format menu with its Font Size menu', async () => {
    for (const theme of THEMES) {
      await atTheme(app, theme);
      for (const [width, height] of SCREEN_SIZES) {
        await page.openMoreActions();
        await shoot(`more-actions${theme === 'light' ? '' : `-${theme}`}`, width, height);
        await page.closeMoreActions();
      }
    }
    await page.clickTab('Procedure Steps');
    for (const theme of THEMES) {
      await atTheme(app, theme);
      for (const [width, height] of SCREEN_SIZES) {
        await app.session.setWindowRect({ width, height });
        await page.openFormatMenu('Indications');
        await page.openFormatSubmenu('Font Size ›');
        await shoot(`format-menu${theme === 'light' ? '' : `-${theme}`}`, width, height);
        await page.closeFormatMenu();
      }
    }
    await atTheme(app, 'light');
    await page.clickTab('Overview');
    await app.session.setWindowRect({ width: 1400, height: 900 });
  });

  test('Delete Procedure: its buttons say Cancel and Delete; Escape and the close button keep it; Delete removes it and tombstones the cloud row', async () => {
    // Pictures of the box over the window (GTK draws it, so they are taken from the X screen).
    const [main] = app.windows().filter((w) => !w.transientFor);
    for (const theme of THEMES) {
      await atTheme(app, theme);
      for (const [width, height] of SCREEN_SIZES) {
        await app.session.setWindowRect({ width, height });
        await page.pressDelete();
        const shown = await NativeBox.waitFor(app);
        // Let GTK draw the box before the screen is read.
        await sleep(800);
        mkdirSync(SHOTS, { recursive: true });
        writeFileSync(join(SHOTS, `delete-box${theme === 'light' ? '' : `-${theme}`}-${width}x${height}.png`), screenPicture(main.id));
        await shown.escape();
      }
    }
    await atTheme(app, 'light');
    await app.session.setWindowRect({ width: 1400, height: 900 });

    await page.pressDelete();
    const box = await NativeBox.waitFor(app);
    expect(box.title).toBe('Delete Procedure');
    expect(box.buttons()).toEqual(['Cancel', 'Delete']);
    await box.escape();
    expect(await page.title()).toBe('Knee Replacement');
    await page.pressDelete();
    await (await NativeBox.waitFor(app)).cancel();
    expect(await page.title()).toBe('Knee Replacement');
    await page.pressDelete();
    await (await NativeBox.waitFor(app)).ok();
    await waitFor('another procedure open', async () => ((await page.title()) !== 'Knee Replacement' ? true : undefined));
    await waitFor('the cloud tombstone', async () =>
      rows(`select deleted from public.sync_procedures where user_id = ${q(userId)} and id = 'tka'`)[0] === 't' ? true : undefined,
    30000);
  });
});
