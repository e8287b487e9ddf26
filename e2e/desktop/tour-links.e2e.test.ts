// The guided tour and the Links view in the real window, signed in on a
// private backend: the tour opens after the first sign-in and is walked with
// the keys, the buttons, the rail and the markers; its last page loads the
// sample case, which the sidebar then shows and which is deleted like any
// procedure; a restart does not bring the tour back. The Links view adds a
// link that is still there after a restart, hides a reference link and opens
// a bare host name as its https address. Pictures go to $SELVANE_SCREENSHOT_DIR.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { installStubOpener, makeTempHome, SelvaneApp, signUp, waitFor, type StubOpener, type TempHome } from '../harness';
import { solidPng } from '../fixtures/pngFixtures';
import { GuidedTourPage, LinksPage, NativeBox, SCREEN_SIZES, ShellPage, atSize, fitsWindow, signInAsNewUser } from '../pages';
import { ProcedureTreePage } from '../pages/procedureTree';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-screens-'));
mkdirSync(outDir, { recursive: true });

let cloud: CloudServer;
let favicons: Server;
let faviconUrl = '';
const faviconHosts: string[] = [];

beforeAll(async () => {
  cloud = await startCloud();
  // The favicon service on loopback: a small blue square for any site.
  favicons = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    faviconHosts.push(url.searchParams.get('domain') ?? '');
    res.writeHead(200, { 'Content-Type': 'image/png' }).end(solidPng(32, 32, [37, 99, 235]));
  });
  await new Promise<void>((r) => favicons.listen(0, '127.0.0.1', r));
  faviconUrl = `http://127.0.0.1:${(favicons.address() as AddressInfo).port}`;
}, 90000);
afterAll(async () => {
  await new Promise((r) => favicons?.close(r));
  await cloud?.stop();
});

const launch = (home: TempHome, firstRun = false) =>
  SelvaneApp.launch({
    home,
    firstRun,
    env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_FAVICON_URL: faviconUrl },
  });

async function shoot(app: SelvaneApp, name: string): Promise<void> {
  for (const [w, h] of SCREEN_SIZES) {
    await atSize(app, w, h);
    // Two frames after the resize, so the picture is drawn at the new size.
    await app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
    expect(await fitsWindow(app)).toBe(true);
    writeFileSync(join(outDir, `${name}-${w}x${h}.png`), await app.session.screenshot());
  }
}

describe('the guided tour', () => {
  let home: TempHome;
  let app: SelvaneApp | undefined;
  afterAll(async () => {
    await app?.close();
    home?.remove();
  });

  test('opens after the first sign-in, walks by keys, buttons, rail and markers, and loads the sample case', async () => {
    home = makeTempHome();
    app = await launch(home, true);
    const email = `tour-${Date.now()}@example.test`;
    await signUp(cloud, email, 'tour-pass-1');
    await signInAsNewUser(app, email, 'tour-pass-1');
    const tour = await new GuidedTourPage(app).waitUntilShown();
    expect(await tour.title()).toBe('Welcome to Selvane');
    expect(await tour.stepLine()).toBe('Step 1 of 13');
    await waitFor('the screenshot', async () => ((await tour.pictureLoaded()) ? true : undefined));
    expect(await tour.picture()).toBe('16-procedure-open');
    await shoot(app, 'tour-welcome');

    await tour.press('right');
    await tour.waitForTitle('Add a specialty');
    await tour.press('left');
    await tour.waitForTitle('Welcome to Selvane');
    await tour.next();
    await tour.waitForTitle('Add a specialty');
    expect(await tour.picture()).toBe('00a-procedures-before-specialty');
    await tour.clickMarker('+ New Specialty');
    expect(await tour.picture()).toBe('00b-add-specialty-form');
    expect(await tour.explanation()).toContain('Next: click “Add”.');
    await waitFor('the screenshot', async () => ((await tour.pictureLoaded()) ? true : undefined));
    await shoot(app, 'tour-marker');
    await tour.back();
    await tour.waitForTitle('Welcome to Selvane');

    await tour.jumpTo('Literature search');
    await tour.clickMarker('LITERATURE');
    await tour.clickMarker('Search clinical evidence');
    expect(await tour.picture()).toBe('18-literature-results');
    expect(await tour.explanation()).toContain('Next: click “+ Add to Evidence”.');

    await tour.jumpTo('You’re all set');
    await tour.waitForTitle('You’re all set');
    expect(await tour.stepLine()).toBe('Step 13 of 13');
    await shoot(app, 'tour-last-page');
    await tour.loadSample();
    await tour.waitForText('Sample procedure added — Total Knee Arthroplasty with Dr. Hollis. Check the sidebar.', 30000);
    await shoot(app, 'tour-sample-added');
    await tour.letsGo();
    await tour.waitUntilGone();
    expect(await app.evaluate('return localStorage.getItem("brisdel_onboarded_v1");')).toBe('true');

    // The sample is in the sidebar, and is deleted like any procedure.
    const tree = new ProcedureTreePage(app);
    await tree.waitForTree();
    await waitFor('the sample in the tree', async () => ((await tree.lines()).includes('ARTHROPLASTY (1)') ? true : undefined), 20000);
    await tree.expandHeader('Arthroplasty');
    await waitFor('the sample procedure', async () => ((await tree.lines()).includes('  Total Knee Arthroplasty') ? true : undefined));
    await tree.procedureMenu('Total Knee Arthroplasty', 'Delete Procedure');
    await tree.waitForDialog('Delete Procedure');
    await tree.dialogButton('Delete');
    await waitFor('the sample to leave the tree', async () => ((await tree.lines()).includes('  Total Knee Arthroplasty') ? undefined : true), 20000);
    expect(await app.evaluate('return localStorage.getItem("brisdel_sample_loaded_v1");')).toBe('true');
  });

  test('after a restart the remembered sign-in does not open the tour again', async () => {
    await app!.close();
    app = await launch(home, true);
    await new ShellPage(app).waitUntilShown();
    const tour = new GuidedTourPage(app);
    // Longer than the tour's 800 ms delay after sign-in.
    await new Promise((r) => setTimeout(r, 2500));
    expect(await tour.isOpen()).toBe(false);
  });
});

describe('the Links view', () => {
  let home: TempHome;
  let app: SelvaneApp | undefined;
  let opener: StubOpener;
  afterAll(async () => {
    await app?.close();
    home?.remove();
  });

  test('adds a link with Enter, hides a reference link and opens a bare host name in the browser', async () => {
    home = makeTempHome();
    opener = installStubOpener(home, ['http', 'https']);
    app = await launch(home);
    const email = `links-${Date.now()}@example.test`;
    await signUp(cloud, email, 'links-pass-1');
    const shell = await signInAsNewUser(app, email, 'links-pass-1');
    await shell.open('Links');
    const links = await new LinksPage(app).waitUntilShown();
    expect(await links.links('Reference')).toEqual(['ABOS KSB', 'ResStudy', 'Orthobullets']);
    expect(await links.emptyLine('My Links')).toBe('No custom links yet — click "Add Link" above to add one.');

    await links.openForm();
    await links.fill('UpToDate', '');
    expect(await links.isSaveUsable()).toBe(false);
    await links.fill('  ', 'uptodate.com');
    expect(await links.isSaveUsable()).toBe(false);
    await links.fill('UpToDate', 'uptodate.com');
    expect(await links.isSaveUsable()).toBe(true);
    await links.saveWithEnter();
    await waitFor('the new link', async () => ((await links.links('My Links')).includes('UpToDate') ? true : undefined));
    await waitFor('its favicon', async () => ((await links.showsFavicon('UpToDate')) ? true : undefined));
    expect(faviconHosts).toContain('uptodate.com');

    await links.pressRemove('ResStudy');
    await (await NativeBox.waitFor(app)).ok();
    await waitFor('the hidden link', async () => ((await links.links('Reference')).includes('ResStudy') ? undefined : true));
    await shoot(app, 'links');

    await links.pressOpen('UpToDate');
    await waitFor('the browser to be asked', async () => (opener.opened().includes('https://uptodate.com') ? true : undefined));
  });

  test('the link and the hidden reference link are still so after a restart', async () => {
    await app!.close();
    app = await launch(home);
    await (await new ShellPage(app).waitUntilShown()).open('Links');
    const links = await new LinksPage(app).waitUntilShown();
    expect(await links.links('My Links')).toEqual(['UpToDate']);
    expect(await links.links('Reference')).toEqual(['ABOS KSB', 'Orthobullets']);
  });
});
