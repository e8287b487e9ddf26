// A surgeon's first day in the real window, signed in to a private local
// backend whose account holds a procedure under a long specialty name: the
// tree shows the open procedure and whole names, every procedure tab lies
// inside a 1024 x 700 window, the window's title names what it shows, Ctrl+F
// and F1 typed on the X keyboard, a Word technique guide read in the Implants
// preview, the Cloud Sync card after the session's syncs, and Ctrl+Q ending
// the app through the page's close handling. Pictures of each screen at both
// window sizes in both themes go to e2e/screenshots/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, signUp, sleep, waitFor, type TempHome } from '../harness';
import { makeDocx } from '../fixtures/wordFixtures';
import { atSize, FileDialog, ProcedureScreen, SCREEN_SIZES, ShellPage, signInAsNewUser, WindowHabitsPage } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const LONG_SPECIALTY = 'Adult Reconstruction and Joint Replacement';
const PROCEDURE = 'Total Knee Arthroplasty';
const TABS = ['Overview', 'Positioning', 'Procedure Steps', 'X-Rays', 'Case Cart', 'Implants', 'Pearls & Pitfalls', 'Post-Op', 'Evidence', 'Videos'];
const GUIDE_TEXT = 'Balance the flexion gap before the femoral finishing cuts.';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let page: ProcedureScreen;
let habits: WindowHabitsPage;
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// Lower-case letters and digits only: the chooser is answered by typing the path.
const files = join(tmpdir(), `selvanehabits${process.pid}`);

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;

/** Pictures of the window as it is, at both sizes and in both themes. */
async function pictures(name: string, before?: () => Promise<void>) {
  mkdirSync(SHOTS, { recursive: true });
  for (const theme of ['light', 'dark'] as const) {
    await habits.theme(theme);
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      await before?.();
      // Let the window draw at its new size before it is captured.
      await sleep(600);
      writeFileSync(join(SHOTS, `${name}-${theme}-${w}x${h}.png`), await page.screenshot());
    }
  }
  await habits.theme('light');
  await atSize(app, 1400, 900);
}

/** The procedure open in the page (from the tree, when another view shows). */
async function openProcedure() {
  await atSize(app, 1400, 900);
  if ((await page.title()) === PROCEDURE && (await page.tabs()).length > 0) return;
  await new ShellPage(app).open('Procedures');
  await habits.clickText('.tree-proc', PROCEDURE);
  await page.waitUntilShown();
}

beforeAll(async () => {
  mkdirSync(files, { recursive: true });
  writeFileSync(
    join(files, 'kneeguide.docx'),
    await makeDocx([{ heading: 1, text: 'Knee technique guide' }, { paragraph: GUIDE_TEXT }, { numbered: ['Expose', 'Cut', 'Trial', 'Cement'] }]),
  );
  cloud = await startCloud();
  const email = `habits-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const userId = await signUp(cloud, email, password);
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'hand', 'Hand', 0), (${u}, 'recon', ${q(LONG_SPECIALTY)}, 1)`);
  const hand = Array.from({ length: 24 }, (_, i) => `(${u}, 'hand${i}', 'hand', 'Hand procedure ${String(i + 1).padStart(2, '0')}', '[]', ${i})`).join(', ');
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    ${hand}, (${u}, 'tka', 'recon', ${q(PROCEDURE)}, '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  page = new ProcedureScreen(app);
  habits = new WindowHabitsPage(app);
  await signInAsNewUser(app, email, password);
  try {
    await waitFor('the library', async () => ((await page.shows('Hand')) ? true : undefined), 45000);
    await page.openFromList(`${LONG_SPECIALTY}, 1 procedure`, PROCEDURE);
    await waitFor('the procedure', async () => ((await page.title()) === PROCEDURE ? true : undefined), 30000);
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'habits-not-shown.png'), await page.screenshot());
    throw e;
  }
}, 240000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

describe('the procedure tree', () => {
  test('shows the open procedure, below two dozen others, and the long specialty name whole', async () => {
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      let last: Awaited<ReturnType<WindowHabitsPage['treeState']>> | undefined;
      const tree = await waitFor(`the open procedure shown in the tree at ${w}x${h}`, async () => {
        last = await habits.treeState();
        return last.open?.shown ? last : undefined;
      }).catch(() => last);
      expect(tree?.open).toEqual({ name: PROCEDURE, shown: true });
      expect(tree?.cutNames).toEqual([]);
    }
    await pictures('tree-open-procedure');
  });
});

describe('the tab bar', () => {
  test('at 1024 x 700 and 1400 x 900 every tab lies inside the window and answers a click where it is', async () => {
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      expect(await habits.tabPlacements()).toEqual(TABS.map((label) => ({ label, inside: true, hit: true })));
      expect(await habits.tabBarScrolls()).toBe(false);
      for (const label of [...TABS].reverse()) {
        await habits.clickTabWhereItIs(label);
        await waitFor(`${label} selected`, async () => ((await page.selectedTab()) === label ? true : undefined));
      }
    }
    await pictures('tab-bar');
  });
});

describe('the window title', () => {
  test('names the open procedure, then the view, as "<name> — Selvane"', async () => {
    const shell = new ShellPage(app);
    await habits.waitForWindowTitle(`${PROCEDURE} — Selvane`);
    await shell.open('Settings');
    await habits.waitForWindowTitle('Settings — Selvane');
    await shell.open('Surgeons');
    await habits.waitForWindowTitle('Surgeons — Selvane');
    await shell.open('Procedures');
    await habits.waitForWindowTitle('Procedures — Selvane');
    await habits.clickText('.tree-proc', PROCEDURE);
    await habits.waitForWindowTitle(`${PROCEDURE} — Selvane`);
    await page.rename('Knee Replacement', '\uE007');
    await habits.waitForWindowTitle('Knee Replacement — Selvane');
    await page.rename(PROCEDURE, '\uE007');
    await habits.waitForWindowTitle(`${PROCEDURE} — Selvane`);
  });
});

describe('the keyboard', () => {
  test('Ctrl+F puts the caret in the open view\'s search field; F1 opens Help', async () => {
    const shell = new ShellPage(app);
    await openProcedure();
    await page.clickTab('Overview');
    await habits.blurField();
    habits.typeOnKeyboard('Control_L+f');
    expect(await habits.waitForFocusedField('Search procedures')).toEqual({ label: 'Search procedures', inMain: false });
    await page.clickTab('Evidence');
    await habits.blurField();
    habits.typeOnKeyboard('Control_L+f');
    expect(await habits.waitForFocusedField('Search uploaded papers and references…')).toMatchObject({ inMain: true });
    await shell.open('Surgeons');
    await habits.blurField();
    habits.typeOnKeyboard('Control_L+f');
    expect(await habits.waitForFocusedField('Search surgeons')).toMatchObject({ inMain: true });

    for (const [w, h] of SCREEN_SIZES) {
      await shell.open('Surgeons');
      await atSize(app, w, h);
      habits.typeOnKeyboard('F1');
      await habits.waitForWindowTitle('Settings — Selvane');
      const help = await waitFor('Help in view', async () => {
        const place = await habits.sectionPlace('settings-help');
        return place?.shown ? place : undefined;
      });
      expect(help.top).toBeLessThan(200);
    }
    await atSize(app, 1400, 900);
    await shell.open('Procedures');
    await habits.clickText('.tree-proc', PROCEDURE);
    await habits.waitForWindowTitle(`${PROCEDURE} — Selvane`);
  });
});

describe('a Word technique guide', () => {
  test('opened from the Implants tab preview shows its text in a viewer with room', async () => {
    await openProcedure();
    await page.clickTab('Implants');
    await page.pressButton('Upload Technique Guide');
    await (await FileDialog.waitFor(app)).choose(join(files, 'kneeguide.docx'));
    await habits.previewGuide('kneeguide.docx');
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      const shown = await waitFor('the guide text', async () => {
        const p = await habits.guidePreview();
        return p?.text.includes(GUIDE_TEXT) && p.sheetShown ? p : undefined;
      }, 30000);
      expect(shown.scrollerHeight).toBeGreaterThan(h / 2);
    }
    await pictures('guide-preview-word');
    await habits.closeGuidePreview();
  });
});

describe('sync', () => {
  test('the Cloud Sync card tells the session\'s syncs; the sidebar\'s progress fits while it shows', async () => {
    // The guide and the renames above were pushed.
    const shell = new ShellPage(app);
    await shell.open('Settings');
    const card = await waitFor('the card after a sync', async () => {
      const c = await habits.syncCard();
      return c && /^Last synced at \d\d:\d\d\.$/.test(c.session) ? c : undefined;
    }, 30000);
    expect(card.text).not.toContain('No sync activity yet this session');

    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      expect(await habits.widestProgressFits()).toMatchObject({ fits: true });
    }
    await atSize(app, 1024, 700);
    await habits.watchSyncProgress();
    await habits.clickText('.sidebar-action', 'Refresh');
    await waitFor('the refresh to end', async () =>
      (await app.evaluate<boolean>(`return [...document.querySelectorAll('.sidebar-action')].some((b) => b.title === 'Pull the latest changes from the cloud' && !b.disabled);`))
        ? true
        : undefined, 60000);
    for (const seen of await habits.seenSyncProgress()) expect(seen, seen.text).toMatchObject({ fits: true });
    await pictures('settings-cloud-sync', () => habits.scrollIntoView('#settings-sync'));
  });
});

describe('Ctrl+Q', () => {
  test('in the app: the page saves and closes the window, and the app ends', async () => {
    await new ShellPage(app).open('Procedures');
    await habits.clickText('.tree-proc', PROCEDURE);
    await habits.waitForWindowTitle(`${PROCEDURE} — Selvane`);
    // The page's own handler saves, then destroys the window; the shell does not close it by itself.
    habits.typeOnKeyboard('Control_L+q');
    await app.waitForWindows('the window to close', (ws) => (ws.length === 0 ? true : undefined), 30000);
    await waitFor('the app to end', async () => (app.isRunning() ? undefined : true), 30000);
  });

  test('on a page without the app\'s close handling, only sends the close request; without any listener it closes', async () => {
    await app.close();
    app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
    habits = new WindowHabitsPage(app);
    await app.main.openHost('Echo');
    const id = await app.main.listen('selvane://close-requested');
    habits.typeOnKeyboard('Control_L+q');
    await waitFor('the close request', async () => ((await app.main.events('selvane://close-requested')).length === 1 ? true : undefined));
    expect(app.windows()).toHaveLength(1);
    await app.main.unlisten('selvane://close-requested', id);
    habits.typeOnKeyboard('Control_L+q');
    await app.waitForWindows('the window to close', (ws) => (ws.length === 0 ? true : undefined), 30000);
    await waitFor('the app to end', async () => (app.isRunning() ? undefined : true), 30000);
  });
});
