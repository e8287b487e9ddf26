// The video screens in the real window, signed in to a private local backend
// whose account holds a small library: a video link whose address holds the
// watch form (on a loopback page) played in native windows of its own,
// uploads answered through the native chooser (a small hand-made mp4, a
// sparse 151 MB file), the stored row after the cloud upload and its signed
// address, the library home, a procedure and a custom section; pictures of
// the tab, the library page and the section page at both window sizes.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, signUpWithLibrary, sleep, waitFor, type TempHome } from '../harness';
import { FileDialog, NativeBox, ProcedureScreen, ShellPage, VideoScreens, SCREEN_SIZES, atSize, fitsWindow, signInAsNewUser } from '../pages';
import { writeMinimalMp4, writeSparseFile } from '../fixtures/videoFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const SHOTS = process.env.SELVANE_SCREENSHOT_DIR ?? join(process.cwd(), 'e2e', 'screenshots');
// The first account on a fresh device owns the default vault.
// The chooser is typed into: lower-case letters, digits and / . - only.
const CLIPS = `/tmp/selvane-e2e-videos-${process.pid}`;

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let watchPage: Server;
let watchUrl = '';
let watchOrigin = '';
const watchRequests: string[] = [];
let videos: VideoScreens;


async function vaultRows<T>(query: string): Promise<T[]> {
  const out = await app.invoke('plugin:sql|select', { db: "sqlite:selvane.db", query, values: [] });
  if (!out.ok) throw new Error(`select failed: ${String(out.error)}`);
  return out.value as T[];
}

async function shoot(name: string) {
  mkdirSync(SHOTS, { recursive: true });
  for (const [w, h] of SCREEN_SIZES) {
    await atSize(app, w, h);
    await sleep(600);
    writeFileSync(join(SHOTS, `${name}-${w}x${h}.png`), await videos.screenshot());
    expect(await fitsWindow(app), `${name} at ${w}x${h} fits the window`).toBe(true);
  }
  await atSize(app, 1400, 900);
}

beforeAll(async () => {
  mkdirSync(CLIPS, { recursive: true });
  writeMinimalMp4(join(CLIPS, 'talk.mp4'));
  writeSparseFile(join(CLIPS, 'huge.mp4'), 151 * 1024 * 1024);
  // A stand-in page on loopback whose path holds the watch form; no real video site is loaded.
  watchPage = createServer((req, res) => {
    watchRequests.push(req.url ?? '');
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><body><p>Loopback watch page</p></body>');
  });
  await new Promise<void>((r) => watchPage.listen(0, '127.0.0.1', r));
  watchOrigin = `http://127.0.0.1:${(watchPage.address() as { port: number }).port}`;
  watchUrl = `${watchOrigin}/youtube.com/watch?v=abc`;

  cloud = await startCloud();
  const email = `videos-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUpWithLibrary(cloud, email, password, [['dr_ana', 'Dr Ana Roe']]);

  home = makeTempHome();
  app = await SelvaneApp.launch({
    home,
    // The embedded player is the loopback stand-in too.
    env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_YOUTUBE_EMBED_URL: watchOrigin },
  });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  const procedure = new ProcedureScreen(app);
  await waitFor('the library', async () => ((await procedure.shows('Knee')) ? true : undefined), 45000);
  await procedure.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
  await procedure.clickTab('Videos');
  videos = await new VideoScreens(app).waitUntilShown();
}, 180000);

afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  await new Promise((r) => watchPage?.close(r));
  rmSync(CLIPS, { recursive: true, force: true });
});

describe('the Videos tab', () => {
  test('Play on a watch-form link opens a window "yt_<ms>" of 1024 x 640 titled "YouTube" at the embedded player of the video; two Plays, two windows', async () => {
    await videos.addLink(watchUrl);
    await waitFor('the link row', async () => ((await videos.linkLabels()).includes(watchUrl) ? true : undefined));
    expect(await videos.formValues()).toEqual(['', '']);
    expect(await videos.linkButtons(watchUrl)).toEqual(['▶ Play', 'Open in browser', 'Edit', 'Remove']);

    await videos.pressOnLink(watchUrl, '▶ Play');
    const first = await app.waitForWindows('the player window', (ws) => ws.find((w) => w.title === 'YouTube'));
    expect([first.width, first.height]).toEqual([1024, 640]);
    const labels = await waitFor('the window label', async () => {
      const out = await app.invoke('plugin:window|get_all_windows');
      const found = out.ok ? (out.value as string[]).filter((l) => l !== 'main') : [];
      return found.length === 1 ? found : undefined;
    });
    expect(labels[0]).toMatch(/^yt_\d+$/);
    const [handle] = await app.otherWindowHandles();
    expect(await app.inWindow(handle, () => app.main.url())).toBe(`${watchOrigin}/embed/abc?autoplay=1`);
    expect(watchRequests).toContain('/embed/abc?autoplay=1');
    expect(await videos.linkButtons(watchUrl)).toContain('▶ Play');

    await sleep(5);
    await videos.pressOnLink(watchUrl, '▶ Play');
    await app.waitForWindows('a second player window', (ws) => (ws.filter((w) => w.title === 'YouTube').length === 2 ? true : undefined));
    expect(await videos.linkButtons(watchUrl)).toContain('▶ Play');
    const all = await app.invoke('plugin:window|get_all_windows');
    for (const label of (all.ok ? (all.value as string[]) : []).filter((l) => l.startsWith('yt_'))) {
      await app.invoke('plugin:window|destroy', { label });
    }
    await app.waitForWindows('the player windows to go', (ws) => (ws.every((w) => w.title !== 'YouTube') ? true : undefined));
  });

  test('a sparse 151 MB file is refused with "File too large" and nothing is added', async () => {
    await videos.pressUpload();
    expect(await videos.uploadLabel()).toBe('Uploading…');
    await (await FileDialog.waitFor(app)).choose(join(CLIPS, 'huge.mp4'));
    const box = await NativeBox.waitFor(app);
    expect(box.title).toBe('File too large');
    await box.ok();
    await waitFor('the button back', async () => ((await videos.uploadLabel()) === '+ Upload Video' ? true : undefined));
    expect(await videos.fileNames()).toEqual([]);
    expect(await vaultRows(`SELECT id FROM media WHERE context = 'video'`)).toEqual([]);
  });

  test('signed in, an uploaded mp4 gets its storage path; Play then takes a signed address from the cloud', async () => {
    await videos.pressUpload();
    await (await FileDialog.waitFor(app)).choose(join(CLIPS, 'talk.mp4'));
    await waitFor('the card', async () => ((await videos.fileNames()).includes('talk.mp4') ? true : undefined), 20000);
    expect((await videos.fileMetas())[0]).toMatch(/^Uploaded by .+ · .+/);
    const [row] = await waitFor('the stored object', async () => {
      const rows = await vaultRows<{ file_path: string | null; storage_path: string | null }>(`SELECT file_path, storage_path FROM media WHERE file_name = 'talk.mp4'`);
      return rows[0]?.storage_path ? rows : undefined;
    }, 30000);
    expect(row.storage_path).toMatch(new RegExp(`^${userId}/tka/video/\\d+_talk\\.mp4$`));
    expect(row.file_path ?? '').toBe('');
    // The list is read again when the upload settles; Play then signs the stored object.
    await sleep(500);
    await videos.pressOnFile('talk.mp4', '▶ Play');
    const src = await videos.playerSource('talk.mp4');
    expect(src.startsWith(`${cloud.url}/storage/v1/object/sign/`)).toBe(true);
    await videos.pressOnFile('talk.mp4', '■ Close');
    await shoot('videos-tab');
  });
});

describe('the Videos library', () => {
  test('the home, a procedure with its link and file, and a custom section with a link', async () => {
    await new ShellPage(app).open('Videos');
    await videos.waitForHome();
    await videos.waitForText('Video Links');
    await shoot('videos-library-home');
    await videos.openProcedure('Knee, 2 procedures', 'Total Knee Arthroplasty');
    await videos.waitUntilShown();
    await waitFor('the procedure’s videos', async () => ((await videos.fileNames()).includes('talk.mp4') ? true : undefined));
    expect(await videos.linkLabels()).toEqual([watchUrl]);
    await videos.addLink('https://vimeo.com/12345', 'Knee approach (another site)');
    await waitFor('the new link', async () => ((await videos.linkLabels()).length === 2 ? true : undefined));
    expect(await videos.linkButtons('Knee approach (another site)')).toEqual(['Open in browser', 'Remove']);
    await shoot('videos-library-procedure');

    await videos.backToLibrary();
    await videos.waitForHome();
    await videos.newSection('Conference talks');
    await videos.openSection('Conference talks');
    await videos.waitUntilShown();
    await videos.addLink('https://youtu.be/short1?t=30', 'Keynote');
    await waitFor('the section link', async () => ((await videos.linkLabels()).includes('Keynote') ? true : undefined));
    await shoot('videos-section');
  });
});
