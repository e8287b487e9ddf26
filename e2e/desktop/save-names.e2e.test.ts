// A file name that came from another member never chooses where a copy is
// saved: each save path proposes a safe base name in the Downloads folder,
// and accepting the proposal writes the file there and nowhere else.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp } from '../harness';
import { FileDialog, SAVE_PATHS, SaveNamesPage } from '../pages';

let app: SelvaneApp;
let page: SaveNamesPage;
let downloads: string;
let source: string;
let media: string;
beforeAll(async () => {
  app = await SelvaneApp.launch();
  downloads = join(app.home.dir, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  // A note attachment is read only from this device's media folders.
  media = join(app.home.dir, '.local', 'share', 'com.selvane.app', 'selvane_media');
  source = join(media, 'shared.pdf');
  mkdirSync(media, { recursive: true });
  writeFileSync(source, '%PDF-1.4 shared');
  page = new SaveNamesPage(app);
});
afterAll(async () => {
  await app?.close();
});

const HOSTILE: [string, string][] = [
  ['~/.config/autostart/Knee protocol.desktop', 'Knee protocol.desktop'],
  ['../../.profile', 'profile'],
  ['.hidden.pdf', 'hidden.pdf'],
  ['a/b\\c\u0007.pdf', 'c.pdf'],
];

/** Records the default path each save dialog is asked with, as the page sends it to the shell (test builds announce every call). */
async function recordDialogNames(): Promise<void> {
  await app.evaluate(
    `window.__askedNames = [];
     window.__selvaneAnnounceCalls = true;
     window.addEventListener('selvane-ipc-call', (e) => {
       if (e.detail.cmd === 'plugin:dialog|save') window.__askedNames.push(e.detail.args.options.defaultPath);
     });
     return null;`,
  );
}

describe('a shared file name through every save path', () => {
  test.each(SAVE_PATHS.flatMap((path) => HOSTILE.map(([name, saved]) => [path, name, saved] as const)))(
    '%s with %j writes "%s" into the Downloads folder',
    async (path, name, saved) => {
      rmSync(downloads, { recursive: true, force: true });
      mkdirSync(downloads);
      await page.open(name, source);
      await recordDialogNames();
      await page.press(path);
      await (await FileDialog.waitFor(app)).accept();
      const written = join(downloads, saved);
      await expect.poll(() => existsSync(written), { timeout: 15000 }).toBe(true);
      await expect.poll(() => readFileSync(written, 'utf8'), { timeout: 15000 }).toBe('%PDF-1.4 shared');
      expect(readdirSync(downloads)).toEqual([saved]);
      expect(existsSync(join(app.home.dir, '.config', 'autostart'))).toBe(false);
      expect(existsSync(join(app.home.dir, '.profile'))).toBe(false);
      // The page itself proposes only the safe base name (the shell's own check is the second line).
      expect(await app.evaluate<unknown[]>('return window.__askedNames')).toEqual([saved]);
    },
  );
});

describe('"Save a copy" of an attachment whose stored path leads outside the media folders', () => {
  const SECRET = 'PRIVATE KEY of this account';
  const planted = () => {
    const ssh = join(app.home.dir, '.ssh');
    mkdirSync(ssh, { recursive: true });
    writeFileSync(join(ssh, 'id_rsa'), SECRET);
    return join(ssh, 'id_rsa');
  };
  const CASES: [string, () => string][] = [
    ['a file in the home outside the media folders', planted],
    ['a path that climbs out of the media folder', () => (planted(), `${media}/../../../../.ssh/id_rsa`)],
    [
      'a link inside the media folder to a file outside',
      () => {
        const link = join(media, 'rounds-link.pdf');
        rmSync(link, { force: true });
        symlinkSync(planted(), link);
        return link;
      },
    ],
  ];

  test.each(CASES)('%s: nothing is read or written, and the user is told why', async (_case, plant) => {
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads);
    await page.open('rounds.pdf', plant());
    await page.press('Save a copy');
    // A save dialog would mean the planted file was about to be read: answer it as a user would, so a copy shows.
    await expect
      .poll(async () => (await page.problem()) ?? (page.chooserOpen() ? 'a save dialog opened' : null), { timeout: 15000 })
      .not.toBeNull();
    if (page.chooserOpen()) await (await FileDialog.waitFor(app)).accept();
    expect(await page.problem()).toBe('This attachment’s file is not on this device or in the cloud, so there is nothing to save a copy of.');
    expect(readdirSync(downloads)).toEqual([]);
    expect(readFileSync(join(app.home.dir, '.ssh', 'id_rsa'), 'utf8')).toBe(SECRET);
  });
});

describe('the shell\'s save dialog', () => {
  test.each(HOSTILE)('asked to propose %j, it proposes "%s" in the Downloads folder', async (name, saved) => {
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads);
    const chosen = app.invoke('plugin:dialog|save', { options: { defaultPath: name } });
    await (await FileDialog.waitFor(app)).accept();
    expect(await chosen).toEqual({ ok: true, value: join(downloads, saved) });
  });
});
