// The settings page in the real window, signed in to a private local backend
// with a small library and a few stored files: the jump bar, the theme, a
// backup through the native save dialog and a restore of it (the files on
// disk read back with sqlite3), the update check against a loopback update
// feed, and the media library. Pictures at 1024x700 and 1400x900, light and dark.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { startUpdateFeed, type UpdateFeed } from '../fixtures/updateFeed';
import { FIXTURES, writePdf } from '../fixtures/pdfFixtures';
import { solidPng } from '../fixtures/pngFixtures';
import { makeTempHome, SelvaneApp, signUp, sqlText, waitFor, type TempHome } from '../harness';
import { FileDialog, NativeBox, SCREEN_SIZES, SettingsPage, atSize, signInAsNewUser, type JumpTarget } from '../pages';

const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// The save and open dialogs are answered by typing, so the folder's path holds only lower-case letters, digits and "-".
const folder = `/tmp/selvane-settings-${process.pid}`;

let cloud: CloudServer;
let home: TempHome;
let feed: UpdateFeed;
let app: SelvaneApp;
let settings: SettingsPage;

const configDir = () => join(home.dir, '.config', 'com.selvane.app');
const mediaDir = () => join(home.dir, '.local', 'share', 'com.selvane.app', 'selvane_media');
/** The media file names of a vault file on disk, as sqlite3 reads it (with its log, if any). */
const storedNames = (file: string) =>
  execFileSync('sqlite3', [file, 'SELECT file_name FROM media ORDER BY id'], { encoding: 'utf8' }).split('\n').filter(Boolean);

const pageSql = (query: string, values: unknown[] = []) =>
  app.evaluateAsync(`return await window.ipcBridge.invoke('plugin:sql|execute', { db: 'sqlite:selvane.db', query: arguments[0], values: arguments[1] });`, query, values);

const FILES = [
  { name: '1765000000000_Knee scan.pdf', procedure: 'tka', context: 'evidence', type: 'pdf', bytes: () => writePdf(FIXTURES.short()) },
  { name: '1765000000001_AP view.png', procedure: 'tka', context: 'xray_preop', type: 'image', bytes: () => solidPng(320, 200, [200, 60, 60]) },
  { name: '1765000000002_Graft study.pdf', procedure: 'acl', context: 'evidence', type: 'pdf', bytes: () => writePdf(FIXTURES.short()) },
];

/** Pictures at both window sizes, with the section (when given) brought to the top again after each resize. */
async function shoot(name: string, at?: JumpTarget): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of SCREEN_SIZES) {
    await atSize(app, width, height);
    if (at) await settings.scrollTo(at);
    // Two frames after the resize, so the picture is of the page drawn at its new size.
    await app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
    writeFileSync(join(SHOTS, `settings-${name}-${width}x${height}.png`), await settings.screenshot());
  }
}

beforeAll(async () => {
  mkdirSync(folder, { recursive: true });
  cloud = await startCloud();
  const email = `settings-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const u = sqlText(await signUp(cloud, email, password));
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${u}, 'acl', 'knee', 'ACL Reconstruction', '[]', 1)`);

  home = makeTempHome();
  // The running version is current until the test offers a newer one.
  feed = await startUpdateFeed(home.dir, { version: '1.0.52' });
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1', ...feed.env() } });
  const shell = await signInAsNewUser(app, email, password);

  // Stored files and their rows, added once the sign-in's pull and one-time backfill are done. The
  // rows name a storage path, so the upload retry after sign-in leaves their local files alone.
  await waitFor('the pulled procedures and the backfill', async () => {
    const rows = await app.evaluateAsync<{ n: number }[]>(`return await window.ipcBridge.invoke('plugin:sql|select', { db: 'sqlite:selvane.db', query: "SELECT COUNT(*) AS n FROM procedures WHERE id IN ('tka', 'acl')" });`);
    const backfilled = await app.evaluate<boolean>(`return Object.keys(localStorage).some((k) => k.startsWith('brisdel_full_backfill_') && localStorage.getItem(k) === '1');`);
    return rows[0]?.n === 2 && backfilled ? true : undefined;
  }, 30000);
  mkdirSync(mediaDir(), { recursive: true });
  for (const f of FILES) {
    const path = join(mediaDir(), f.name);
    writeFileSync(path, f.bytes());
    await pageSql('INSERT INTO media (procedure_id, file_name, file_path, media_type, context, storage_path) VALUES (?, ?, ?, ?, ?, ?)', [
      f.procedure, f.name, path, f.type, f.context, `kept/${f.name}`,
    ]);
  }
  settings = await SettingsPage.open(shell, app).catch(async (e: unknown) => {
    const html = await app.evaluate<string>('return document.querySelector("main")?.outerHTML.slice(0, 3000) ?? document.body.innerHTML.slice(0, 3000)');
    throw new Error(`${String(e)}\n${app.consoleMessages().slice(-30).join('\n')}\n${html}`);
  });
}, 180000);
afterAll(async () => {
  await app?.close();
  await feed?.stop();
  home?.remove();
  await cloud?.stop();
  rmSync(folder, { recursive: true, force: true });
});

describe('the settings page', () => {
  test('the jump bar brings each section to the top of the pane', async () => {
    expect(await settings.jumpLabels()).toEqual(['Appearance', 'Backup', 'Cloud Sync', 'Media', 'API Keys', 'Help', 'About']);
    for (const target of ['Media', 'Cloud Sync', 'Backup'] as const) {
      const top = await settings.jumpTo(target);
      expect(top, target).toBeGreaterThanOrEqual(0);
      expect(top, target).toBeLessThan(80);
    }
    // The last section cannot rise above the end of the page: the pane scrolls to its end.
    await settings.jumpTo('About');
    expect(await settings.paneAtEnd()).toBe(true);
  });

  test('the theme switch sets the document attribute and the stored key', async () => {
    await settings.scrollTo('Appearance');
    await settings.chooseTheme('Dark');
    expect(await settings.theme()).toEqual({ attribute: 'dark', stored: 'dark' });
    await shoot('top-dark', 'Appearance');
    await settings.chooseTheme('Light');
    expect(await settings.theme()).toEqual({ attribute: 'light', stored: 'light' });
    await shoot('top-light', 'Appearance');
  });

  test('the media library lists the stored files with their procedures, labels and sizes', async () => {
    await settings.scrollTo('Media');
    const rows = await settings.waitForMediaRows(3);
    expect(rows.map((r) => r.name)).toEqual(['Graft study.pdf', 'AP view.png', 'Knee scan.pdf']);
    expect(rows[1].meta).toMatch(/^Total Knee Arthroplasty · X-Ray \(Pre-op\) · \d+(\.\d)? (B|KB)$/);
    expect(rows[0].meta).toMatch(/^ACL Reconstruction · Evidence · /);
    expect(await settings.mediaHeader()).toMatch(/^3 files \d+\.\d KB$/);

    await settings.filterMedia('Evidence');
    await settings.searchMedia('knee');
    expect((await settings.mediaRows()).map((r) => r.name)).toEqual(['Knee scan.pdf']);
    await settings.searchMedia('');
    await settings.filterMedia('All types');
    await settings.waitForMediaRows(3);
    await shoot('media-light', 'Media');
  });

  test('a file is renamed in the vault and previewed in the viewer of its kind', async () => {
    await settings.rename('AP view.png', 'Lateral view.png');
    await waitFor('the stored name', async () => (storedNames(join(configDir(), 'selvane.db')).includes('Lateral view.png') ? true : undefined));

    await settings.preview('Knee scan.pdf');
    await waitFor('the PDF drawn', async () => ((await settings.previewContent())?.pdfPages ?? 0) > 0 ? true : undefined, 20000);
    expect((await settings.previewContent())?.text).toContain('⬇ Download');
    await shoot('preview-pdf');
    await settings.closePreview();

    await settings.preview('Lateral view.png');
    await waitFor('the picture', async () => ((await settings.previewContent())?.picture ? true : undefined));
    await settings.closePreview();
  });

  test('the update check: up to date against the feed, then "Install now" opens the update dialog', async () => {
    await settings.scrollTo('About');
    await settings.checkForUpdates();
    await settings.waitForText("You're up to date");

    feed.offer('1.0.53');
    await settings.checkForUpdates();
    await settings.waitForText('Version 1.0.53 is available');
    expect(await settings.updateRow()).toContain('Install now');
    expect(await settings.updateRow()).not.toContain('Check if you are up to date');

    await settings.installNow();
    await waitFor('the update dialog', async () => (await settings.updateDialog()) ?? undefined);
    expect(await settings.updateDialog()).toContain('Selvane 1.0.53');
    await shoot('update-dialog', 'About');
    await settings.dismissUpdate();
    await waitFor('the dialog to close', async () => ((await settings.updateDialog()) === null ? true : undefined));
    expect(await settings.updateRow()).toContain('Install now');

    await settings.chooseTheme('Dark');
    await shoot('about-dark', 'About');
    await shoot('media-dark', 'Media');
    await settings.chooseTheme('Light');
  });
  // Last: the restore restarts the app.
  test('a backup through the save dialog holds the vault; a restore of it brings a deleted file back and restarts the app', async () => {
    await settings.scrollTo('Backup');
    await settings.pressBackUp();
    const save = await FileDialog.waitFor(app);
    await save.choose(`${folder}/first-backup.db`);
    expect(await settings.backupResult()).toBe('Backup saved successfully.');
    const backups = readdirSync(folder).filter((n) => n.endsWith('.db'));
    expect(backups).toHaveLength(1);
    const backup = join(folder, backups[0]);
    expect(storedNames(backup)).toEqual(['1765000000000_Knee scan.pdf', 'Lateral view.png', '1765000000002_Graft study.pdf']);

    // A change after the backup: one file deleted.
    await settings.scrollTo('Media');
    await settings.pressDelete('Graft study.pdf');
    await (await NativeBox.waitFor(app)).ok();
    await settings.waitForMediaRows(2);
    expect(storedNames(join(configDir(), 'selvane.db'))).not.toContain('1765000000002_Graft study.pdf');

    await settings.scrollTo('Backup');
    await shoot('backup-light', 'Backup');
    const beforeRestore = storedNames(join(configDir(), 'selvane.db'));
    await settings.pressRestore();
    await (await NativeBox.waitFor(app)).ok();
    const open = await FileDialog.waitFor(app);
    await open.choose(backup);
    // The restored vault is checked, put in place and the app restarts at once (this window's session ends with it).
    await waitFor('the restored vault', async () => (existsSync(join(configDir(), 'selvane.db.before-restore')) ? true : undefined), 30000);
    await waitFor('the restored file', async () =>
      (JSON.stringify(storedNames(join(configDir(), 'selvane.db'))) === JSON.stringify(storedNames(backup)) ? true : undefined));
    expect(storedNames(join(configDir(), 'selvane.db.before-restore'))).toEqual(beforeRestore);
    // The staged copy is removed last, after the vault is back in place and reopened.
    await waitFor('the staged copy removed', async () => (existsSync(join(configDir(), 'selvane.db.restoring')) ? undefined : true), 30000);
  });

});
