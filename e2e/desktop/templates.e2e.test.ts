// The Templates page in the real window: a template file imported through the
// native chooser, every export saved through the GTK save dialog, and the
// saved files imported back into a second account's fresh home; the surgeon
// profiles and procedure template dialogs end to end. Pictures of the page and
// its dialogs at 1024x700 and 1400x900 go to $SELVANE_SCREENSHOT_DIR (or a
// temporary folder).
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { FileDialog, ProfilePage, SCREEN_SIZES, ShellPage, SignInPage, TemplatesPage, THEMES, atSize, atTheme, fitsWindow } from '../pages';
import { solidPng } from '../fixtures/pngFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-templates-'));
mkdirSync(outDir, { recursive: true });
// Typed into the chooser: lower-case letters, digits and / . - only.
const files = `/tmp/selvane-templates-fixtures-${process.pid}`;
const seedPath = join(files, 'seed.slvt');
const PICTURE = solidPng(24, 16, [200, 40, 40]);
const PHOTO = solidPng(8, 8, [20, 120, 200]);

/** A backup with one procedure: Ana's preferences, steps, cart and implant, her photo, and one annotated picture. */
const seed = {
  version: '1.0',
  app: 'Selvane',
  exported_at: '2026-12-01T10:00:00.000Z',
  procedures: [
    {
      id: 'total_knee',
      name: 'Total Knee',
      subspecialty_id: 'sub_knee_elsewhere',
      subspecialty_name: 'Knee',
      body_part: 'knee',
      shared_content: { overview: 'Resurfacing of the knee.', indications: 'Arthritis', video_links: [{ id: 1, url: 'https://video.example/tka', title: 'Approach' }] },
      surgeon_data: [
        {
          surgeon_id: 'dr_ana',
          surgeon_name: 'Ana',
          override: { setup: 'Supine, bump under hip', glove_size: '7', postop: { PT: '2 weeks' } },
          steps: [{ step_text: 'Midline incision' }, { step_text: 'Close in layers', is_critical: 1 }],
          instruments: [{ name: 'Oscillating saw', category: 'Power' }],
          implants: [{ implant_name: 'Femoral component', size: '5', detail: 'cemented' }],
          surgeon_photo: PHOTO.toString('base64'),
          surgeon_photo_name: 'ana.png',
        },
      ],
      media: [
        {
          export_key: 11,
          file_name: 'knee-ap.png',
          context: 'xrays',
          media_type: 'image',
          sort_order: 0,
          surgeon_id: null,
          data: PICTURE.toString('base64'),
          image_annotation: { planMediaId: null, layers: [] },
          doc_annotations: [],
        },
      ],
      skipped_videos: 0,
    },
  ],
};

/** The result box after the seed (or its export) came into a vault without it. */
const ONE_NEW_PROCEDURE = {
  title: 'Import complete',
  rows: [
    ['New procedures added', '1'],
    ['Existing procedures updated', '0'],
    ['Annotations restored', '1'],
  ],
  problems: [],
};

let cloud: CloudServer;
const homes: TempHome[] = [];
const apps: SelvaneApp[] = [];
const env = () => ({ SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1' });

async function launchSignedIn(label: string): Promise<{ app: SelvaneApp; home: TempHome; page: TemplatesPage }> {
  const home = makeTempHome();
  homes.push(home);
  // The save dialog proposes the account's Downloads folder when it has one.
  mkdirSync(join(home.dir, 'Downloads'));
  const app = await SelvaneApp.launch({ home, env: env() });
  apps.push(app);
  const { email, password } = await cloud.account(label);
  await (await new SignInPage(app).waitUntilShown()).signIn(email, password);
  const profile = await new ProfilePage(app).waitUntilShown();
  await profile.fill({ first: 'Tess', last: 'Moor', role: 'Attending' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  const shell = await new ShellPage(app).waitUntilShown();
  await shell.open('Templates');
  const page = await new TemplatesPage(app).waitUntilShown();
  return { app, home, page };
}

async function shoot(app: SelvaneApp, page: TemplatesPage, name: string, fits = true, themes: readonly (typeof THEMES)[number][] = ['light']): Promise<void> {
  for (const theme of themes) {
    await atTheme(app, theme);
    for (const [w, h] of SCREEN_SIZES) {
      await atSize(app, w, h);
      // Two frames, so the picture shows the new size drawn rather than the old one stretched.
      await app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
      writeFileSync(join(outDir, `${name}${theme === 'light' ? '' : `-${theme}`}-${w}x${h}.png`), await page.screenshot());
      if (fits) expect(await fitsWindow(app)).toBe(true);
    }
  }
  await atTheme(app, 'light');
}

/** The one file of the home's Downloads folder whose name matches, once it is there. */
function downloaded(home: TempHome, pattern: RegExp): Promise<string> {
  const folder = join(home.dir, 'Downloads');
  return waitFor(`a saved file matching ${pattern}`, async () => {
    const name = existsSync(folder) ? readdirSync(folder).find((n) => pattern.test(n)) : undefined;
    return name ? join(folder, name) : undefined;
  }, 20000);
}

/** A saved file copied to a path the chooser can be typed. */
function typable(path: string, name: string): string {
  const target = join(files, name);
  copyFileSync(path, target);
  return target;
}

beforeAll(async () => {
  mkdirSync(files, { recursive: true });
  writeFileSync(seedPath, JSON.stringify(seed, null, 2));
  cloud = await startCloud();
}, 90000);
afterAll(async () => {
  for (const app of apps) await app.close().catch(() => undefined);
  for (const home of homes) home.remove();
  await cloud?.stop();
  rmSync(files, { recursive: true, force: true });
});

describe('Templates page', () => {
  let saved: { all: string; one: string; catalog: string; profiles: string; template: string };

  test('imports a template file, then saves every kind of export through the save dialog', async () => {
    const { app, home, page } = await launchSignedIn('templates-a');
    expect(await page.badge()).toBe('0 procedures');
    expect(await page.isEnabled('↓ Export This Procedure')).toBe(false);
    expect(await page.isEnabled('↓ Export Notes (.docx)')).toBe(false);
    expect(await page.shows('No note sections yet — create some in the Notes view first.')).toBe(true);
    await shoot(app, page, 'templates-empty', false);

    await page.press('↓ Export All Templates');
    expect(await page.waitForBanner(/No procedures to export\./)).toBe('✗No procedures to export.');

    // Nothing picked: the banner goes and nothing changes.
    await page.press('↑ Import Templates or Catalog');
    await page.waitForBanner(/Opening file picker…/);
    await (await FileDialog.waitFor(app)).cancel();
    await page.waitForNoBanner();
    expect(await page.result()).toBeNull();

    await page.importFile(seedPath);
    await page.waitUntilShown();
    expect(await page.result()).toEqual(ONE_NEW_PROCEDURE);
    expect(await page.badge()).toBe('1 procedure');
    await shoot(app, page, 'templates-imported', false, THEMES);

    await page.exportAccepting('↓ Export All Templates');
    expect(await page.waitForBanner(/Exported/)).toBe('✓Exported 1 template(s) successfully.');
    const all = await downloaded(home, /^Selvane_AllTemplates_\d{4}-\d{2}-\d{2}\.slvt$/);
    const backup = JSON.parse(readFileSync(all, 'utf8'));
    expect(backup).toMatchObject({ version: '1.0', app: 'Selvane', procedures: [{ name: 'Total Knee', subspecialty_name: 'Knee', body_part: 'knee', skipped_videos: 0 }] });
    expect(backup.exported_at).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    const [record] = backup.procedures;
    expect(record.surgeon_data.map((s: { surgeon_name: string; steps: unknown[] }) => [s.surgeon_name, s.steps.length])).toEqual([['Ana', 2]]);
    // The picture was uploaded after the import and comes back from the cloud byte for byte.
    expect(record.media.map((m: { file_name: string; data: string }) => [m.file_name, Buffer.from(m.data, 'base64').equals(PICTURE)])).toEqual([['knee-ap.png', true]]);

    await page.pick('Surgeon', 'Ana');
    expect(await page.isEnabled('↓ Export This Procedure')).toBe(false);
    await page.pick('Procedure', 'Total Knee');
    await page.exportAccepting('↓ Export This Procedure');
    expect(await page.waitForBanner(/exported successfully/)).toBe('✓"Total Knee" (Ana) exported successfully.');
    const one = await downloaded(home, /^Selvane_Total_Knee_Ana\.slvt$/);
    expect(JSON.parse(readFileSync(one, 'utf8'))).toMatchObject({ exported_surgeon: 'Ana', procedures: [{ surgeon_data: [{ surgeon_name: 'Ana' }] }] });

    await page.exportAccepting('↓ Export Procedure Names');
    expect(await page.waitForBanner(/procedure name/)).toBe('✓Exported 1 procedure name(s) — no clinical content included.');
    const catalog = await downloaded(home, /^Selvane_ProcedureNames_\d{4}-\d{2}-\d{2}\.json$/);
    expect(JSON.parse(readFileSync(catalog, 'utf8')).subspecialties).toEqual([{ subspecialty: 'Knee', procedures: ['Total Knee'] }]);

    // Surgeon profiles: all ticked, the toggle, the refusal of none, then the export.
    await page.press('↓ Export Surgeon Profiles');
    expect(await page.dialogTitle()).toBe('Surgeon Profiles');
    expect(await page.checkedSurgeons()).toEqual([['Ana', true]]);
    await page.waitForDialogText('Select surgeons to export (1 of 1)');
    await shoot(app, page, 'templates-profiles-export');
    await page.pressInDialog('Deselect All');
    await page.pressInDialog('⬆ Export JSON');
    await page.waitForDialogText('Select at least one surgeon to export.');
    await page.pressInDialog('Select All');
    await page.saveFromDialog('⬆ Export JSON');
    await page.waitForDialogText('1 surgeon profile saved · 1 with photo.');
    expect(await page.dialogText()).toContain('Export complete');
    const profiles = await downloaded(home, /^Selvane_Surgeons_\d{4}-\d{2}-\d{2}\.json$/);
    expect(JSON.parse(readFileSync(profiles, 'utf8')).surgeons).toEqual([
      { name: 'Ana', primary_specialty_id: null, role: 'surgeon', photo_data: PHOTO.toString('base64'), photo_file_name: expect.stringMatching(/ana\.png$/) },
    ]);
    await page.pressInDialog('Done');
    await page.waitForDialogGone();

    // Procedure template: the pair chosen, a cancelled save still ends in "Export complete", then a real save.
    await page.press('↓ Export Template JSON');
    expect(await page.dialogTitle()).toBe('Procedure Templates');
    await page.pickInDialog('Procedure', '— Select procedure —');
    expect(await page.dialogButtonEnabled('⬆ Export JSON')).toBe(false);
    await page.pickSearchable('Ana');
    await page.pickInDialog('Procedure', 'Total Knee');
    await shoot(app, page, 'templates-template-export');
    await page.pressInDialog('⬆ Export JSON');
    await (await FileDialog.waitFor(app)).cancel();
    await page.waitForDialogText('Export complete');
    await page.pressInDialog('Done');
    await page.press('↓ Export Template JSON');
    await page.pickSearchable('Ana');
    await page.pickInDialog('Procedure', 'Total Knee');
    await page.saveFromDialog('⬆ Export JSON');
    await page.waitForDialogText('Template saved as JSON.');
    await page.pressInDialog('Done');
    const template = await downloaded(home, /^Selvane_Template_Total_Knee_Ana_\d{4}-\d{2}-\d{2}\.json$/);
    expect(JSON.parse(readFileSync(template, 'utf8'))).toMatchObject({
      type: 'procedure_template',
      procedure_name: 'Total Knee',
      surgeon_name: 'Ana',
      data: { override: { setup: 'Supine, bump under hip' }, steps: [{ step_text: 'Midline incision' }, { step_text: 'Close in layers' }] },
    });

    // The Word export and the OR checklist open their dialogs.
    await page.press('↓ Export Word Document');
    expect(await page.dialogTitle()).toBeTruthy();
    await page.pressInDialog('Close');
    await page.waitForDialogGone();

    saved = {
      all: typable(all, 'all.slvt'),
      one: typable(one, 'one.slvt'),
      catalog: typable(catalog, 'catalog.json'),
      profiles: typable(profiles, 'profiles.json'),
      template: typable(template, 'template.json'),
    };
  }, 240000);

  test('a second account brings the saved files into its fresh home', async () => {
    expect(saved).toBeDefined();
    const { app, page } = await launchSignedIn('templates-b');

    // Profiles first: Ana is new here, her photo comes along; a second run skips her.
    await page.press('↑ Import Surgeon Profiles');
    await page.waitForDialogText('Select a surgeon profiles JSON file.');
    await page.openFromDialog('⬇ Select File & Import', saved.profiles);
    await page.waitForDialogText('1 added · 0 skipped (already exist) · 1 photo restored');
    await shoot(app, page, 'templates-profiles-import');
    await page.pressInDialog('Done');
    await page.press('↑ Import Surgeon Profiles');
    await page.openFromDialog('⬇ Select File & Import', saved.profiles);
    await page.waitForDialogText('0 added · 1 skipped (already exist)');
    await page.pressInDialog('Done');
    // A file of another kind is refused in the dialog's red box.
    await page.press('↑ Import Surgeon Profiles');
    await page.openFromDialog('⬇ Select File & Import', saved.template);
    await page.waitForDialogText('This file is not a surgeon profiles export.');
    await page.pressInDialog('Back');
    await page.pressInDialog('Cancel');

    // The backup with the catalogue and a file of the wrong kind: one procedure, a problem listed for the single template.
    await page.press('↑ Import Templates or Catalog');
    await (await FileDialog.waitFor(app)).choose(saved.all);
    await page.waitForResult();
    await page.waitUntilShown();
    expect(await page.result()).toEqual(ONE_NEW_PROCEDURE);
    expect(await page.badge()).toBe('1 procedure');
    await page.importFile(saved.template);
    await page.waitUntilShown();
    expect(await page.result()).toEqual({
      title: 'Import finished with 1 problem',
      rows: [
        ['New procedures added', '0'],
        ['Existing procedures updated', '0'],
      ],
      problems: ['Skipped: not a template backup or procedure catalog file'],
    });
    await shoot(app, page, 'templates-result-problem', false);
    await page.dismissResult();
    expect(await page.result()).toBeNull();

    // The procedure template, reviewed and applied to Ana for the imported procedure.
    await page.press('↑ Import Template JSON');
    await page.openFromDialog('⬇ Select File', saved.template);
    await page.waitForDialogText('Procedure: Total Knee');
    expect(await page.dialogText()).toContain('Procedure: Total Knee · Surgeon: Ana');
    expect(await page.dialogText()).toContain('2 steps · 1 instruments · 1 implants');
    await page.pickInDialog('Apply to Surgeon', '— Select surgeon —');
    expect(await page.dialogButtonEnabled('⬇ Import')).toBe(false);
    await page.pickInDialog('Apply to Surgeon', 'Ana');
    await page.pickInDialog('Apply to Procedure', 'Total Knee');
    await shoot(app, page, 'templates-template-review');
    await page.pressInDialog('⬇ Import');
    await page.waitForDialogText('2 steps · 1 instruments · 1 implants · preferences applied');
    expect(await page.dialogText()).toContain('Import complete');
    await page.pressInDialog('Done');
    await page.waitForDialogGone();
  }, 240000);
});
