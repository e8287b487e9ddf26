// The quick-add bar and the command palette in the real window, signed in on
// a private local backend: each popover adds once (the procedure with its
// proposed CPT codes), then Ctrl+K, typing and opening a hit; pictures of the
// palette at the smallest and the first window size, written to
// $SELVANE_SCREENSHOT_DIR (or a temporary folder) to be looked at.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { CommandPalettePage, ProfilePage, QuickAddBarPage, ShellPage, SignInPage, type PaletteGroupView } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

const outDir = process.env.SELVANE_SCREENSHOT_DIR ?? mkdtempSync(join(tmpdir(), 'selvane-search-'));
mkdirSync(outDir, { recursive: true });

let cloud: CloudServer;
let home: TempHome;
let app: SelvaneApp;
let shell: ShellPage;
beforeAll(async () => {
  cloud = await startCloud();
  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  const { email, password } = await cloud.account('search');
  await new SignInPage(app).waitUntilShown();
  await new SignInPage(app).signIn(email, password);
  const profile = await new ProfilePage(app).waitUntilShown();
  await profile.fill({ first: 'Ana Beth', last: 'Roe', role: 'Attending' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  shell = await new ShellPage(app).waitUntilShown();
}, 120000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

async function atSize(width: number, height: number): Promise<void> {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () =>
    (await app.evaluate<boolean>('return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];', width, height)) ? true : undefined,
  5000).catch(() => undefined);
}

const named = (groups: PaletteGroupView[], name: string) => groups.find((g) => g.group === name)?.hits ?? [];

describe('quick add and search', () => {
  test('each popover adds once: a specialty, a surgeon under it, a procedure with its matched codes', async () => {
    const bar = await new QuickAddBarPage(app).waitUntilShown();

    await bar.open('+ Specialty');
    await bar.typeName('Specialty name', 'Hand Surgery');
    await bar.add();
    await bar.waitUntilClosed();

    await bar.open('+ Surgeon');
    expect((await bar.specialtyOptions('Surgeon specialty'))[0]).toBe('All Specialties');
    expect(await bar.specialtyOptions('Surgeon specialty')).toContain('Hand Surgery');
    await bar.typeName('Surgeon name', 'Dr. Imre Vale');
    await bar.chooseSpecialty('Surgeon specialty', 'Hand Surgery');
    await bar.add();
    await bar.waitUntilClosed();

    await bar.open('+ Procedure');
    await bar.typeName('Procedure name', 'Open Carpal Tunnel Release');
    const codes = await waitFor('the matched codes', async () => {
      const found = await bar.matchedCodes();
      return found.length ? found : undefined;
    });
    expect(codes.map((c) => c.text.slice(0, 8))).toEqual(['29848 — ', '64721 — ']);
    // Only the code whose descriptor names the procedure exactly starts ticked; the endoscopic one is offered unticked.
    expect(codes.map((c) => c.ticked)).toEqual([false, true]);
    await atSize(1400, 900);
    writeFileSync(join(outDir, 'quick-add-procedure-1400x900.png'), await bar.screenshot());
    await bar.chooseSpecialty('Procedure specialty', 'Hand Surgery');
    // One mouse press adds: the name field's blur moves nothing under the pointer.
    const focused = await bar.matchedBoxHeight();
    const addWhileTyping = await bar.addButtonBox();
    await bar.blurName();
    expect(await bar.addButtonBox()).toEqual(addWhileTyping);
    expect(await bar.matchedBoxHeight()).toBe(focused);
    await bar.focusName();
    await bar.pressAdd();
    await bar.waitUntilClosed().catch(async (e: unknown) => {
      throw new Error(`${String(e)}; the codes box was ${focused} px tall with the name focused, ${await bar.matchedBoxHeight()} px after the press`, { cause: e });
    });
    // The store opens the new procedure, which keeps only the ticked code.
    await shell.waitForText('Open Carpal Tunnel Release');
    const stored = await app.invoke('plugin:sql|select', {
      db: 'sqlite:selvane.db',
      query: "SELECT cpt_codes FROM procedures WHERE name = 'Open Carpal Tunnel Release'",
      values: [],
    });
    if (!stored.ok) throw new Error(`select failed: ${JSON.stringify(stored.error)}`);
    const [row] = stored.value as { cpt_codes: string }[];
    expect(JSON.parse(row.cpt_codes)).toEqual(['64721']);
  });

  test('Ctrl+K, typing and opening a hit, by keyboard and by mouse', async () => {
    await shell.open('Links');
    const palette = new CommandPalettePage(app);
    await palette.pressCtrlK('link', 'Links');
    await palette.waitUntilShown();
    await waitFor('the focus in the search field', async () => ((await palette.inputHasFocus()) ? true : undefined));
    expect(named(await palette.groups(), 'Quick Actions').map((h) => h[0])).toEqual([
      'New Procedure',
      'Export Word Document',
      'Print OR Checklist',
      'Open Settings',
    ]);
    // ↑ and ↓ in the search field move the one highlighted line, stopping at the first.
    expect(await palette.highlighted()).toEqual(['New Procedure']);
    await palette.pressKey('ArrowDown');
    await palette.pressKey('ArrowDown');
    await palette.waitForHighlighted('Print OR Checklist');
    await palette.pressKey('ArrowUp');
    await palette.pressKey('ArrowUp');
    await palette.pressKey('ArrowUp');
    await palette.waitForHighlighted('New Procedure');
    expect(await palette.highlighted()).toEqual(['New Procedure']);

    // A surgeon is found by the names of the specialties; a procedure is not.
    await palette.type('hand');
    let groups = await palette.waitForGroups((g) => named(g, 'Surgeons').length > 0);
    expect(groups).toEqual([{ group: 'Surgeons', hits: [['Dr. Imre Vale', 'Hand Surgery']] }]);
    expect(await palette.chips()).toEqual(['Procedures 0', 'Surgeons 1', 'Videos 0', 'Notes 0', 'Evidence 0']);
    await palette.type(' vale');
    await palette.waitForGroups((g) => named(g, 'Surgeons').length === 1);
    await palette.clearAndType('tunnel carp');
    groups = await palette.waitForGroups((g) => named(g, 'Procedures').length > 0);
    expect(groups).toEqual([{ group: 'Procedures', hits: [['Open Carpal Tunnel Release', 'Hand Surgery']] }]);
    // No quick action holds the text: the first hit is the highlighted line.
    await palette.waitForHighlighted('Open Carpal Tunnel Release');
    for (const [w, h] of [
      [1024, 700],
      [1400, 900],
    ] as const) {
      await atSize(w, h);
      writeFileSync(join(outDir, `palette-${w}x${h}.png`), await palette.screenshot());
    }

    // Enter opens the highlighted hit.
    await palette.pressKey('Enter');
    await palette.waitUntilGone();
    await waitFor('the procedure screen', async () => ((await shell.mainScreen()) === 'Procedure' ? true : undefined));
    expect(await shell.currentEntry()).toBe('Procedures');

    // Opening again starts empty; a click opens a hit too.
    await palette.pressCtrlK('link', 'Links');
    await palette.waitUntilShown();
    expect(named(await palette.groups(), 'Quick Actions')).toHaveLength(4);
    await palette.type('vale');
    await palette.waitForGroups((g) => named(g, 'Surgeons').length === 1);
    await palette.open('Surgeons', 'Dr. Imre Vale');
    await palette.waitUntilGone();
    await waitFor('the surgeons screen', async () => ((await shell.currentEntry()) === 'Surgeons' ? true : undefined));

    await palette.pressCtrlK('link', 'Links');
    await palette.waitUntilShown();
    await palette.close();
    await palette.waitUntilGone();
    console.log(`[e2e] palette pictures in ${outDir}`);
  });
});
