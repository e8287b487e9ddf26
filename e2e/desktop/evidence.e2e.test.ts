// The evidence screens in the real window, signed in to a private local
// backend whose account holds a small library (the first pull brings it):
// the procedure page's Evidence tab (count texts under a search, add and
// edit under a filter, 300 characters of notes in one burst, a PDF uploaded
// through the native chooser and shown in the preview), the Evidence
// library home with its figures, the procedure view with every surgeon's
// papers and its own notes burst, and custom sections (add, open, rename by
// double-click, delete through the native confirmation). Screenshots at two
// window sizes.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, signUpWithLibrary, sleep, waitFor, type TempHome } from '../harness';
import { EvidenceScreens, FileDialog, NativeBox, ProcedureScreen, type ShellPage, signInAsNewUser } from '../pages';
import { FIXTURES, writePdf } from '../fixtures/pdfFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let page: ProcedureScreen;
let shell: ShellPage;
let ev: EvidenceScreens;
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// The chooser is typed from the keyboard: lower-case letters, digits and / . - only.
const PAPERS = `/tmp/evidence-papers-${process.pid}`;

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const ref = (title: string, level: string, id: number) => ({ id, title, authors: 'Roe A', journal: 'J Bone', year: '2020', url: '', level, notes: '' });
const NOTES_PLACEHOLDER = 'Add clinical notes, teaching points, or general evidence commentary for this procedure...';
const LIBRARY_NOTES = 'Clinical notes, teaching points, or general evidence commentary for this procedure…';
const burstText = (seed: string) => Array.from({ length: 30 }, (_, i) => `${seed}${String(i).padStart(3, '0')}x`).join(' ').slice(0, 300);

beforeAll(async () => {
  mkdirSync(PAPERS, { recursive: true });
  writeFileSync(join(PAPERS, 'knee-study.pdf'), writePdf(FIXTURES.text()));
  // Any bytes: a slide deck gets no viewer, only the offer to download it.
  writeFileSync(join(PAPERS, 'slides.pptx'), 'not a real deck');
  cloud = await startCloud();
  const email = `evidence-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const u = q(await signUpWithLibrary(cloud, email, password));
  const tka = JSON.stringify([ref('Cemented versus cementless fixation', 'RCT', 1), ref('Knee alignment review', '', 2), ref('Tourniquet use in knee surgery', 'Level II', 3)]);
  cloud.sql(`insert into public.sync_procedure_shared (user_id, id, evidence) values (${u}, 'tka', ${q(tka)}), (${u}, 'tha', ${q(JSON.stringify([ref('Hip approach trial', 'Level I', 4)]))})`);
  cloud.sql(`insert into public.sync_custom_sections (user_id, id, name, sort_order, section_type, evidence, notes) values (${u}, 'sec-course', 'Course Notes', 0, 'evidence', '[]', '')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  shell = await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);
  ev = new EvidenceScreens(app);
  try {
    await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
    await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
    await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
    // The first pull may still be bringing the surgeons, and a surgeon chosen for the page reloads it:
    // the tests start once the picker offers both seeded surgeons.
    await waitFor('the seeded surgeons', async () => ((await page.operatingSurgeons()).length === 2 ? true : undefined), 45000);
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'evidence-not-shown.png'), await page.screenshot());
    throw e;
  }
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  rmSync(PAPERS, { recursive: true, force: true });
});

async function shoot(name: string) {
  for (const [width, height] of [
    [1024, 700],
    [1400, 900],
  ]) {
    await app.session.setWindowRect({ width, height });
    await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
    await sleep(800);
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, `evidence-${name}-${width}x${height}.png`), await page.screenshot());
  }
}

// On a time-out the error names what was last read, so a run that fails says what it saw.
async function until<T>(what: string, read: () => Promise<T>, want: T): Promise<void> {
  let last = '';
  try {
    await waitFor(what, async () => ((last = JSON.stringify(await read())) === JSON.stringify(want) ? true : undefined), 20000);
  } catch (e) {
    throw new Error(`${String(e)} (wanted ${JSON.stringify(want)}, last read ${last})`, { cause: e });
  }
}

describe('the procedure Evidence tab', () => {
  test('count texts under a search; add, and edit under a filter', async () => {
    await page.clickTab('Evidence');
    await until('the seeded references', () => ev.referenceCount(), '3 references');
    const SEARCH = 'Search uploaded papers and references…';
    for (const [query, count] of [
      ['knee', '2 of 3 references'],
      ['KNEE SURGERY', '1 of 3 references'],
      ['zzz', '0 of 3 references'],
      ['', '3 references'],
    ] as const) {
      await ev.search(SEARCH, query);
      await until(`the count for "${query}"`, () => ev.referenceCount(), count);
    }
    await ev.search(SEARCH, 'zzz');
    await ev.waitForText('No references match "zzz"');
    await ev.search(SEARCH, '');

    await ev.press('+ Add Manually');
    await ev.fillReference({ 'Title *': 'Outcomes: a 10-year review', Authors: 'Kestrin J', Year: '2021' });
    await ev.press('Add Reference');
    await until('the added reference', () => ev.referenceCount(), '4 references');

    // Edit the fourth reference while only it is shown: the edit lands on it, not on the first of the list.
    await ev.search(SEARCH, 'outcomes');
    await until('the filter', () => ev.referenceTitles(), ['Outcomes: a 10-year review']);
    await ev.onCard('Outcomes', 'Edit');
    await ev.fillReference({ 'Title *': 'Outcomes at ten years' });
    await ev.press('Update');
    await ev.search(SEARCH, '');
    await until('the list after the edit', () => ev.referenceTitles(), [
      'Cemented versus cementless fixation',
      'Knee alignment review',
      'Tourniquet use in knee surgery',
      'Outcomes at ten years',
    ]);
  }, 90000);

  test('300 characters of notes in one burst stay exactly in the area', async () => {
    const text = burstText('tab');
    await ev.burst(NOTES_PLACEHOLDER, text);
    await until('the notes', () => ev.fieldText(NOTES_PLACEHOLDER), text);
    await shoot('tab');
  }, 60000);

  test('a PDF picked through the native chooser has a clickable name and opens in the preview; a slide deck offers only the download', async () => {
    await ev.press('+ Upload Paper / Document');
    const chooser = await FileDialog.waitFor(app);
    // Let the chooser take the keyboard before the path is typed.
    await sleep(3000);
    await chooser.choose(join(PAPERS, 'knee-study.pdf'));
    await waitFor('the paper', async () => ((await ev.nameIsLink('knee-study.pdf')) ? true : undefined), 20000);
    await ev.pressLink('knee-study.pdf');
    await waitFor('the preview', async () => ((await ev.dialogShown('knee-study.pdf')) ? true : undefined));
    await ev.press('Close preview');
    await waitFor('the preview to close', async () => ((await ev.dialogShown('knee-study.pdf')) ? undefined : true));

    // A slide deck: listed, its name no link, its preview only offers the download.
    await ev.press('+ Upload Paper / Document');
    const again = await FileDialog.waitFor(app);
    await sleep(3000);
    await again.choose(join(PAPERS, 'slides.pptx'));
    await ev.waitForText('slides.pptx');
    expect(await ev.nameIsLink('slides.pptx')).toBe(false);
    await ev.onPaper('slides.pptx', 'Preview');
    await ev.waitForText('Preview not available');
    await ev.waitForText('⬇ Download to Open');
    await ev.press('Close preview');
  }, 90000);
});

describe('the Evidence library', () => {
  test('the home shows the totals and the groups; a card opens the procedure with its papers, references and notes', async () => {
    await shell.open('Evidence');
    await until('the totals', () => ev.chips(), ['5References', '2Uploaded Files', '2Procedures']);
    expect(await ev.groups()).toEqual(['Knee, 2 procedures', 'Hip, 1 procedure']);
    expect(await ev.sectionNames()).toEqual(['Course Notes']);
    await ev.press('Knee, 2 procedures');
    await shoot('home');
    await ev.press('Total Knee Arthroplasty');
    await ev.waitForText('Papers (2)');
    await ev.waitForText('References (4)');
    await ev.waitForText('knee-study.pdf');
    await shoot('procedure');

    // The notes written by the tab are what the vault gives this view.
    await ev.openTab('Notes');
    await until('the tab notes', () => ev.fieldText(LIBRARY_NOTES), burstText('tab'));
    const text = burstText('lib');
    await ev.burst(LIBRARY_NOTES, text, { replace: true });
    await until('the library notes', () => ev.fieldText(LIBRARY_NOTES), text);
    await ev.press('← All Library');
    await ev.press('Knee, 2 procedures');
    await ev.press('Total Knee Arthroplasty');
    await ev.openTab('Notes');
    await until('the notes read again', () => ev.fieldText(LIBRARY_NOTES), text);
    await ev.press('← All Library');
  }, 120000);

  test('custom sections: add, open, rename by double-click, delete after the native confirmation', async () => {
    await ev.press('+ New Section');
    await ev.search('Section name...', 'Journal Club');
    await ev.sendKey('Section name...', '\uE007');
    await until('the new section', () => ev.sectionNames(), ['Course Notes', 'Journal Club']);

    await ev.press('Journal Club');
    await ev.waitForText('Custom Section');
    await ev.waitForText('Papers (0)');
    await ev.press('+ Add Reference');
    await ev.fillReference({ 'Title *': 'Section paper' });
    await ev.press('Add Reference');
    await ev.waitForText('References (1)');
    await shoot('section');
    await ev.press('← All Library');

    await ev.doubleClickSection('Journal Club');
    await ev.search('Section name...', 'Club Papers');
    await ev.sendKey('Section name...', '\uE007');
    await until('the renamed section', () => ev.sectionNames(), ['Course Notes', 'Club Papers']);

    await ev.rightClickSection('Club Papers');
    await ev.menuItem('Delete Section');
    const box = await NativeBox.waitFor(app);
    await box.ok();
    await until('the section gone', () => ev.sectionNames(), ['Course Notes']);
  }, 120000);
});
