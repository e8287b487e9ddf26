// The OR checklist, the surgeons view with its preference sheet and drawer,
// and the sidebar's surgeon list in the real window, signed in to a private
// local backend whose account already holds a small library: an OR run that
// completes its session, a drawer photo that reaches cloud storage, the sheet
// writing an override, and the add-surgeon form; pictures at two sizes.
import { copyFileSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, sleep, waitFor, type TempHome, signUp } from '../harness';
import { FileDialog, OrChecklistPage, ProcedureScreen, SCREEN_SIZES, ShellPage, SidebarListsPage, SurgeonsScreen, THEMES, atTheme, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
const SHOTS = process.env.SELVANE_SCREENSHOT_DIR ?? join(process.cwd(), 'e2e', 'screenshots');
// The chooser is answered by typing: the folder's name holds only lower-case letters and digits.
const PICS = join('/tmp', `orsurg${process.pid}${Date.now()}`);

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

async function vaultRows<T>(query: string): Promise<T[]> {
  const out = await app.invoke('plugin:sql|select', { db: 'sqlite:selvane.db', query, values: [] });
  if (!out.ok) throw new Error(`select failed: ${String(out.error)}`);
  return out.value as T[];
}

async function shoot(name: string, themes: readonly (typeof THEMES)[number][] = ['light']) {
  mkdirSync(SHOTS, { recursive: true });
  for (const theme of themes) {
    await atTheme(app, theme);
    for (const [width, height] of SCREEN_SIZES) {
      await app.session.setWindowRect({ width, height });
      await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
      await sleep(800);
      writeFileSync(join(SHOTS, `${name}${theme === 'light' ? '' : `-${theme}`}-${width}x${height}.png`), await app.session.screenshot());
    }
  }
  await atTheme(app, 'light');
}

beforeAll(async () => {
  const [first] = readdirSync(join(process.cwd(), 'public', 'positions')).filter((f) => f.endsWith('.jpg'));
  mkdirSync(PICS, { recursive: true });
  copyFileSync(join(process.cwd(), 'public', 'positions', first), join(PICS, 'photo.jpg'));
  cloud = await startCloud();
  const email = `orsurg-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUp(cloud, email, password);
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0), (${u}, 'hip', 'Hip', 1)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${u}, 'tha', 'hip', 'Total Hip', '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role, primary_specialty_id) values
    (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon', 'knee'), (${u}, 'dr_bo', 'Dr Bo Lin', 'surgeon', null)`);
  cloud.sql(`insert into public.sync_procedure_steps (user_id, id, procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted) values
    (${u}, 'tka__dr_ana__1', 'tka', 'dr_ana', 1, 'Time-out and antibiotics', 0, '', 0),
    (${u}, 'tka__dr_ana__2', 'tka', 'dr_ana', 2, 'Medial parapatellar arthrotomy', 1, 'Protect the patellar tendon', 0),
    (${u}, 'tka__dr_ana__3', 'tka', 'dr_ana', 3, 'Distal femoral cut', 0, '', 1),
    (${u}, 'tka__dr_ana__4', 'tka', 'dr_ana', 4, 'Trial, cement and close', 0, '', 0)`);
  cloud.sql(`insert into public.sync_procedure_overrides (user_id, id, procedure_id, surgeon_id, setup, draping, postop, selected_position, table_type, tourniquet, tourniquet_sterile, operative_note, fluoroscopy) values
    (${u}, 'tka__dr_ana', 'tka', 'dr_ana', 'Supine, <b>bump</b> under the hip<br>Foot holder', 'Standard lower extremity drape, Ioban',
     '{"weightbearing":"WBAT","DVT":"Aspirin 81 mg twice daily","followup":"2 weeks"}', 'Supine', 'Standard table', 1, 'Sterile', 'Routine TKA.\nNo complications.', 'C-arm from the left')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  const page = new ProcedureScreen(app);
  await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
  await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  rmSync(PICS, { recursive: true, force: true });
});

describe('the OR checklist', () => {
  test('an OR run: two steps ticked, then "Study" completes the session in the vault and the cloud', async () => {
    const page = new ProcedureScreen(app);
    await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
    await waitFor('the procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
    await page.pressMode('OR Mode');
    const or = await new OrChecklistPage(app).waitUntilShown();
    await waitFor('the steps', async () => ((await or.stepStates()).length === 4 ? true : undefined), 20000);
    expect(await or.progress()).toEqual(['0 / 4 steps complete', '0%']);
    await or.tickBox(2, 'Medial parapatellar arthrotomy');
    await or.tickText('Trial, cement and close');
    expect(await or.stepStates()).toEqual([false, true, false, true]);
    expect(await or.progress()).toEqual(['2 / 4 steps complete', '50%']);
    expect(await or.shows('Custom Position')).toBe(false);
    expect(await or.shows('Tourniquet — Sterile')).toBe(true);
    expect(await or.shows('Follow-up')).toBe(true);
    await shoot('or-checklist', THEMES);
    await app.session.setWindowRect({ width: 1400, height: 900 });

    await page.pressMode('Study');
    await waitFor('study mode', async () => ((await page.mode()) === 'Study' ? true : undefined));
    const local = await waitFor('the completed session in the vault', async () => {
      const got = await vaultRows<{ steps_done: string; completed_at: string | null }>('SELECT steps_done, completed_at FROM or_sessions ORDER BY id');
      return got.length === 1 && got[0].completed_at ? got : undefined;
    }, 20000);
    expect(local[0].steps_done).toBe('[false,true,false,true]');
    await waitFor('the completed session in the cloud', async () => {
      const got = rows(`select steps_done || ' ' || (completed_at is not null)::text from public.sync_or_sessions where user_id = ${q(userId)}`);
      return got.length === 1 && got[0] === '[false,true,false,true] true' ? true : undefined;
    }, 30000);
  });
});

describe('surgeons', () => {
  test('the sidebar groups the surgeons, and "+ Add Surgeon" adds one under its specialty', async () => {
    await new ShellPage(app).open('Surgeons');
    const list = await new SidebarListsPage(app).waitForSurgeonList();
    await waitFor('the groups', async () => ((await list.groupHeaders()).length === 2 ? true : undefined));
    expect(await list.groupHeaders()).toEqual(['KNEE 1', 'ALL SPECIALTIES 1']);
    await list.addSurgeon('Dr Cy Park', 'Hip');
    await waitFor('the new group', async () => ((await list.groupHeaders()).includes('HIP 1') ? true : undefined));
    await waitFor('the new surgeon in the vault', async () => {
      const got = await vaultRows<{ id: string; primary_specialty_id: string }>("SELECT id, primary_specialty_id FROM surgeons WHERE id = 'dr_dr_cy_park' OR name = 'Dr Cy Park'");
      return got.length === 1 && got[0].primary_specialty_id === 'hip' ? true : undefined;
    });
    for (const g of ['KNEE', 'HIP', 'ALL SPECIALTIES']) await list.openGroup(g);
    expect(await list.surgeonNames()).toEqual(['Dr Ana Roe', 'Dr Cy Park', 'Dr Bo Lin']);
  });

  test('the directory and the sheet: leaving a field writes the override', async () => {
    const surgeons = await new SurgeonsScreen(app).waitUntilShown();
    await shoot('surgeon-directory');
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await surgeons.openCard('Dr Ana Roe');
    await surgeons.waitForText('Total Knee Arthroplasty');
    await surgeons.fillSheetField('Glove Size', '7.5');
    await surgeons.waitForSaved();
    await waitFor('the override in the vault', async () => {
      const got = await vaultRows<{ glove_size: string }>("SELECT glove_size FROM procedure_overrides WHERE procedure_id = 'tka' AND surgeon_id = 'dr_ana'");
      return got[0]?.glove_size === '7.5' ? true : undefined;
    });
    await waitFor('the override in the cloud', async () =>
      rows(`select glove_size from public.sync_procedure_overrides where user_id = ${q(userId)} and id = 'tka__dr_ana'`)[0] === '7.5' ? true : undefined,
    30000);
    await shoot('surgeon-sheet');
    await app.session.setWindowRect({ width: 1400, height: 900 });
  });

  test('a photo chosen in the drawer is uploaded at once', async () => {
    const surgeons = new SurgeonsScreen(app);
    await app.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent === '← All Surgeons')?.click(); return null;`);
    await surgeons.waitUntilShown();
    await surgeons.rightClickCard('Dr Ana Roe');
    await shoot('surgeon-drawer');
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await surgeons.openPhotoEditor();
    await surgeons.browsePhoto();
    await (await FileDialog.waitFor(app)).choose(join(PICS, 'photo.jpg'));
    await surgeons.savePhoto();
    await waitFor('the stored photo', async () => {
      const got = await vaultRows<{ photo_storage_path: string | null }>("SELECT photo_storage_path FROM surgeons WHERE id = 'dr_ana'");
      return got[0]?.photo_storage_path ? true : undefined;
    }, 30000);
    await waitFor('the photo row in the cloud', async () =>
      rows(`select storage_path from public.sync_media where user_id = ${q(userId)} and id = 'surgeon_photo_dr_ana'`).length === 1 ? true : undefined,
    30000);
    await surgeons.closeDrawer();
    const list = new SidebarListsPage(app);
    for (const g of ['KNEE', 'HIP', 'ALL SPECIALTIES']) await list.openGroup(g);
    await shoot('sidebar-surgeons');
  });
});

describe('library and notes lists', () => {
  test('an evidence section and a note section appear in their sidebar lists', async () => {
    const shell = new ShellPage(app);
    const list = new SidebarListsPage(app);
    await shell.open('Evidence');
    await list.waitForText('+ New Section');
    await list.addSection('Knee trials');
    expect(await list.panelRows()).toEqual(['Knee 1', 'Hip 1', 'Knee trials']);
    await shoot('sidebar-evidence');
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await shell.open('Videos');
    await list.waitForText('+ New Section');
    expect(await list.panelRows()).toEqual(['Knee 1', 'Hip 1']);
    await shell.open('Notes');
    await list.waitForText('Sections');
    await list.addSection('Fractures');
    await shoot('sidebar-notes');
  });
});
