// The Word and OR checklist exports in the real window, each dialog mounted
// on the test host page over the default vault: a small library is made
// through the store, the documents go through the GTK save dialog answered
// from the keyboard and are read back from disk; pictures at two sizes.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, sleep, waitFor, type StubOpener, type TempHome } from '../harness';
import { atSize, FileDialog, OrChecklistDialogPage, SCREEN_SIZES, WordExportDialogPage } from '../pages';

let app: SelvaneApp;
let home: TempHome;
let opener: StubOpener;
const SHOTS = process.env.SELVANE_SCREENSHOT_DIR ?? join(process.cwd(), 'e2e', 'screenshots');
// The chooser is answered by typing: the folder's name holds only lower-case letters and digits.
const OUT = join('/tmp', `exports${process.pid}${Date.now()}`);

async function shoot(name: string) {
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of SCREEN_SIZES) {
    await atSize(app, width, height);
    await sleep(600);
    writeFileSync(join(SHOTS, `${name}-${width}x${height}.png`), await app.session.screenshot());
  }
}

/** A library of two specialties, three procedures and two surgeons, Dr Ana with preferences for the total knee. */
const SEED = `
  const s = window.selvaneStore.getState;
  const knee = await s().addSubspecialty('Knee');
  const hip = await s().addSubspecialty('Hip');
  const tka = await s().addProcedure({ name: 'Total Knee Arthroplasty', subspecialtyId: knee });
  await s().addProcedure({ name: 'Partial Knee', subspecialtyId: knee });
  await s().addProcedure({ name: 'Total Hip', subspecialtyId: hip });
  const ana = await s().addSurgeon({ name: 'Dr Ana Roe' });
  await s().setSurgeonSubspecialties(ana, [knee]);
  await s().addSurgeon({ name: 'Dr Bo Lin' });
  await s().setSelectedProc(tka);
  await s().setSurgeon(ana);
  await s().saveOverrideField('setup', '<p>Supine, bump under the hip</p>');
  await s().saveOverrideField('selected_position', 'custom_1');
  await s().saveOverrideField('tourniquet', 1);
  await s().saveOverrideField('tourniquet_sterile', 'Sterile');
  await s().saveOverrideField('pearls', [{ type: 'pearl', text: 'Balance flexion & extension gaps' }]);
  await s().addStep('Time-out and antibiotics');
  await s().addStep('Distal femoral cut <8 mm>');
  await s().updateStep(1, { is_critical: 1 });
  await s().addImplant({ implant_name: 'Femoral component', size: '5', detail: 'CR' });
  return s().procedures.length;
`;

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  home = makeTempHome();
  // Saved documents open in a stand-in viewer that only notes the file.
  opener = installStubOpener(home, [], ['application/msword', 'text/html']);
  app = await SelvaneApp.launch({ home, env: { SELVANE_WEB_CONSOLE: '1' } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await app.main.openHost('WordExportDialog');
  await waitFor('the store', async () => ((await app.evaluate<boolean>('return !!window.selvaneStore && !!document.querySelector("[data-host-ready]")')) ? true : undefined), 30000);
  expect(await app.evaluateAsync<number>(SEED)).toBe(3);
}, 120000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  rmSync(OUT, { recursive: true, force: true });
});

describe('the Word export', () => {
  test('fields, the narrowed procedure list and the section boxes', async () => {
    const dialog = await new WordExportDialogPage(app).waitUntilShown();
    expect(await dialog.fieldText('Surgeon')).toBe('— No surgeon (shared content only) —');
    expect(await dialog.mainButton('↓ Export Word Document')).toEqual({ label: '↓ Export Word Document', enabled: false });
    expect((await dialog.sections()).every(([, on]) => on)).toBe(true);
    expect((await dialog.sections()).map(([label]) => label)).toEqual([
      'Overview / Indications / Contraindications',
      'Positioning & Draping',
      'Procedural Steps',
      'X-Rays / Images',
      'Case Cart / Instruments',
      'Implants',
      'Pearls & Pitfalls',
      'Post-Op Protocol',
    ]);
    await dialog.pick('Surgeon', 'Dr Ana Roe');
    expect(await dialog.shows("(2 in surgeon's specialty)")).toBe(true);
    expect(await dialog.entries('Procedure Template')).toEqual(['Total Knee Arthroplasty', 'Partial Knee']);
    await dialog.pressLink('Clear All');
    expect((await dialog.sections()).some(([, on]) => on)).toBe(false);
    await dialog.pressLink('Select All');
    await dialog.pick('Procedure Template', 'Total Knee Arthroplasty');
    expect(await dialog.mainButton('↓ Export Word Document')).toEqual({ label: '↓ Export Word Document', enabled: true });
    await dialog.toggleSection('Pearls & Pitfalls');
    await shoot('word-export');
    await atSize(app, 1400, 900);
  });

  test('exports through the save dialog: the file holds the ticked parts and opens in the viewer', async () => {
    const dialog = new WordExportDialogPage(app);
    await dialog.press('↓ Export Word Document');
    // The chooser offers the card's name with its stem selected: the typed path replaces the stem, ".doc" stays.
    await (await FileDialog.waitFor(app)).choose(join(OUT, 'kneecard'));
    await dialog.waitForButton('✓ Exported!');
    const target = join(OUT, 'kneecard.doc');
    const html = readFileSync(target, 'utf8');
    expect(html).toContain('xmlns:w="urn:schemas-microsoft-com:office:word"');
    expect(html).toContain('<h1 style="color:#8c1515">Total Knee Arthroplasty</h1>');
    expect(html).toContain('Surgeon: <b>Dr Ana Roe</b>');
    expect(html).toContain('<b>Position:</b> Custom Position');
    expect(html).toContain('Tourniquet Used — <span style="color:#dc2626">Sterile</span>');
    expect(html).toContain('<li>Distal femoral cut &lt;8 mm&gt; <i style="color:#d97706">(critical)</i></li>');
    expect(html).toContain('<li>Femoral component — 5</li>');
    expect(html).not.toContain('Pearls &amp; Pitfalls');
    await waitFor('the viewer to be asked', async () => (opener.opened().some((u) => u.endsWith('kneecard.doc')) ? true : undefined));
    // The label goes back after 3 s.
    await dialog.waitForButton('↓ Export Word Document', 10000);
  });
});

describe('the OR checklist', () => {
  test('a cancelled save dialog writes nothing; a chosen path gets the checklist, opened in the viewer', async () => {
    await app.main.openHost('OrChecklistDialog');
    const dialog = await new OrChecklistDialogPage(app).waitUntilShown();
    expect(await dialog.mainButton('Generate & Print')).toEqual({ label: 'Generate & Print', enabled: false });
    await dialog.pick('Surgeon', 'Dr Ana Roe');
    await dialog.pick('Procedure', 'Total Knee Arthroplasty');
    await shoot('or-checklist-dialog');
    await atSize(app, 1400, 900);

    await dialog.press('Generate & Print');
    await (await FileDialog.waitFor(app)).cancel();
    // A cancelled dialog prints nothing; the dialog closes as after any run.
    await waitFor('the dialog to close', async () => ((await dialog.closed()) ? true : undefined));
    expect(readdirSync(OUT)).toEqual(['kneecard.doc']);

    await dialog.press('Open again');
    await dialog.waitUntilShown();
    await dialog.pick('Surgeon', 'Dr Ana Roe');
    await dialog.pick('Procedure', 'Total Knee Arthroplasty');
    await dialog.press('Generate & Print');
    const target = join(OUT, 'checklist.html');
    await (await FileDialog.waitFor(app)).choose(join(OUT, 'checklist'));
    await waitFor('the checklist file', async () => (existsSync(target) ? true : undefined));
    const html = readFileSync(target, 'utf8');
    expect(html).toContain('<h1>Total Knee Arthroplasty</h1>');
    expect(html).toContain('Surgeon: <b>Dr Ana Roe</b>');
    expect(html).toContain('<div class="label">Position</div><div class="value">Custom Position</div>');
    expect(html).toContain('<div class="value flag">Tourniquet — Sterile</div>');
    expect(html).toContain('Distal femoral cut &lt;8 mm&gt; <b class="critical">(CRITICAL)</b>');
    expect(html).toContain('<td>Femoral component</td><td>5</td><td>CR</td>');
    await waitFor('the viewer to be asked', async () => (opener.opened().some((u) => u.endsWith('checklist.html')) ? true : undefined));
    await waitFor('the dialog to close', async () => ((await dialog.closed()) ? true : undefined));
  });
});
