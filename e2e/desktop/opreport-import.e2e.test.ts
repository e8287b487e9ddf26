// The operative-report import in the real window, signed in to a private
// local backend whose account holds one procedure and one surgeon: a pasted
// report reviewed and saved lands on the procedure page and in the cloud
// without the patient's identifiers; a .docx chosen through the native
// chooser fills the box de-identified, and leaving asks first; a PDF (its
// text through pdf.js) and a legacy .doc (through the .doc reader) are read
// before redaction and extract, and a .docx that inflates past the limits is
// refused with a sentence while the app stays alive. Screenshots of each step
// at 1024x700 and 1400x900.
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, signUp, sleep, waitFor, type TempHome } from '../harness';
import JSZip from 'jszip';
import { OP_REPORT_TEXT, opReportBlocks, REPORT_PATIENT, writeOpReportDocx } from '../fixtures/opReportFixtures';
import { writePdf } from '../fixtures/pdfFixtures';
import { makeDocx, makeLegacyDoc } from '../fixtures/wordFixtures';
import { FileDialog, OpReportImportPage, ProcedureScreen, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let page: ProcedureScreen;
let dialog: OpReportImportPage;
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// Lower-case letters and digits only: the chooser is answered by typing the path.
const files = join(tmpdir(), `selvaneopr${process.pid}`);
const docxPath = join(files, 'report.docx');
const pdfPath = join(files, 'report.pdf');
// A name no other fixture starts with: the chooser completes typed names.
const docPath = join(files, 'dictation.doc');
const bombPath = join(files, 'bomb.docx');
const DOCX_REFUSAL = 'This Word file expands to more than the app can open safely, so it was not opened.';

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

async function shoot(name: string) {
  for (const [width, height] of [
    [1024, 700],
    [1400, 900],
  ] as const) {
    await app.session.setWindowRect({ width, height });
    await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
    await sleep(600);
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, `opreport-${name}-${width}x${height}.png`), await dialog.screenshot());
  }
}

beforeAll(async () => {
  mkdirSync(files, { recursive: true });
  await writeOpReportDocx(docxPath);
  writeFileSync(pdfPath, writePdf({ pages: [{ lines: OP_REPORT_TEXT.split('\n').filter((l) => l.trim()) }] }));
  writeFileSync(docPath, makeLegacyDoc(OP_REPORT_TEXT));
  // 105 MiB of document XML packed into a few hundred kilobytes.
  const zip = await JSZip.loadAsync(await makeDocx(opReportBlocks()));
  zip.file('word/document.xml', `<w:document><w:body>${'<w:p><w:r><w:t>a</w:t></w:r></w:p>'.repeat(Math.ceil((105 * 1024 * 1024) / 35))}</w:body></w:document>`);
  writeFileSync(bombPath, await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 9 } }));
  cloud = await startCloud();
  const email = `opreport-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUp(cloud, email, password);
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values (${u}, 'dr_alan_roe', 'Alan Roe, MD', 'surgeon')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);
  await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
  await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
  dialog = new OpReportImportPage(app);
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  rmSync(files, { recursive: true, force: true });
});

describe('importing an operative report', () => {
  test('paste, confirm, review and save: the procedure page and the cloud hold it, de-identified', async () => {
    await dialog.openFromSidebar();
    expect(await dialog.currentStep()).toBe('1. Upload');
    await dialog.pasteReport(OP_REPORT_TEXT);
    await shoot('input');
    await dialog.press('Extract Data');

    await waitFor('the confirm step', async () => ((await dialog.currentStep()) === '2. Confirm' ? true : undefined));
    const confirm = await dialog.bodyText();
    expect(confirm).toContain('Patient: 68 y/o · Female · Hx: Hypertension');
    expect(confirm).toContain('✓ Matched to: Total Knee Arthroplasty');
    expect(confirm).toContain('✓ Matched to: Alan Roe, MD');
    // The box now holds the de-identified text.
    await shoot('confirm');
    await dialog.press('Edit & Review Extracted Data →');

    await waitFor('the review step', async () => ((await dialog.currentStep()) === '3. Edit & Review' ? true : undefined));
    expect(await dialog.field('Position')).toBe('Supine With Bump');
    const steps = await dialog.steps();
    expect(steps).toEqual([
      'A midline skin incision was made over the knee.',
      'A medial parapatellar arthrotomy was performed.',
      'The distal femur was cut with the intramedullary guide.',
      'Care was taken to protect the posterior neurovascular structures while the tibia was resected.',
      'The components were cemented into place.',
    ]);
    expect(await dialog.criticalFlags()).toEqual([false, false, false, true, false]);
    expect(await dialog.implantNames()).toEqual(['Femoral component', 'Tibial baseplate', 'Polyethylene insert']);
    await shoot('review');
    await dialog.toggleCritical(2);
    await shoot('review-steps');
    await dialog.press('Confirm & Save to Procedure');

    await dialog.waitForText('Import Complete', 30000).catch(async (e: unknown) => {
      throw new Error(`${String(e)}; the dialog shows: ${await dialog.bodyText()}`);
    });
    expect(await dialog.bodyText()).toContain('Saved for Alan Roe, MD — Total Knee Arthroplasty.');
    await shoot('done');
    await dialog.press('Close');
    await dialog.waitUntilClosed();

    // The open procedure was reloaded with the surgeon's new content.
    await page.clickTab('Procedure Steps');
    await waitFor('the imported steps', async () => ((await page.listTexts('step-row')).length === 5 ? true : undefined), 15000);
    expect((await page.listTexts('step-row')).join('\n')).toContain('The distal femur was cut with the intramedullary guide.');
    await page.clickTab('Positioning');
    await waitFor('the imported position', async () => ((await page.selectedOption('Patient position')) === 'Supine With Bump' ? true : undefined));

    const u = q(userId);
    const note = await waitFor('the preferences in the cloud', async () => {
      const [row] = rows(`select 'v:' || coalesce(operative_note, '') from public.sync_procedure_overrides where user_id = ${u} and procedure_id = 'tka' and surgeon_id = 'dr_alan_roe' and not deleted`);
      return row && row.length > 2 ? row.slice(2) : undefined;
    }, 30000);
    expect(note).toContain('Patient Name: [REDACTED]');
    for (const identifier of [REPORT_PATIENT.family, REPORT_PATIENT.given, REPORT_PATIENT.mrn, '03/04/1951']) expect(note).not.toContain(identifier);
    await waitFor('the steps in the cloud', async () =>
      rows(`select step_number || ':' || is_critical from public.sync_procedure_steps where user_id = ${u} and procedure_id = 'tka' and not deleted order by step_number`).join(',') ===
      '1:0,2:0,3:1,4:1,5:0'
        ? true
        : undefined,
    30000);
    await waitFor('the implants in the cloud', async () =>
      rows(`select implant_name || '|' || coalesce(size, '') from public.sync_implants where user_id = ${u} and procedure_id = 'tka' and not deleted order by implant_name`).join(',') ===
      'Femoral component|size 5,Polyethylene insert|10 mm,Tibial baseplate|size 4'
        ? true
        : undefined,
    30000);
  }, 240000);

  test('a .docx chosen through the native chooser fills the box de-identified; leaving then asks first', async () => {
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await dialog.openFromSidebar();
    await dialog.pressUpload();
    await (await FileDialog.waitFor(app)).choose(docxPath);
    const text = await waitFor('the uploaded text', async () => {
      const t = await dialog.reportText();
      return t.includes('IMPLANTS:') ? t : undefined;
    }, 20000);
    expect(text).toContain('Patient Name: [REDACTED]');
    expect(text).toContain('MRN: [REDACTED-ID]');
    expect(text).not.toContain(REPORT_PATIENT.family);
    await dialog.press('Cancel');
    await dialog.answerUnsaved('Keep editing');
    expect(await dialog.isOpen()).toBe(true);
    await dialog.press('Exit import');
    await dialog.answerUnsaved('Leave anyway');
    await dialog.waitUntilClosed();
  }, 120000);

  test.each([
    ['a PDF', pdfPath],
    ['a legacy .doc', docPath],
  ])('%s chosen through the native chooser is read as text, de-identified, and extracts', async (_kind, path) => {
    await app.session.setWindowRect({ width: 1400, height: 900 });
    await dialog.openFromSidebar();
    await dialog.pressUpload();
    await (await FileDialog.waitFor(app)).choose(path);
    const text = await waitFor('the uploaded text', async () => {
      const t = await dialog.reportText();
      return t.includes('IMPLANTS:') ? t : undefined;
    }, 60000);
    for (const identifier of [REPORT_PATIENT.family, REPORT_PATIENT.given, REPORT_PATIENT.mrn, '03/04/1951']) expect(text).not.toContain(identifier);
    expect(text).toContain('Surgeon: Dr. [REDACTED]');
    await dialog.press('Extract Data');
    await waitFor('the confirm step', async () => ((await dialog.currentStep()) === '2. Confirm' ? true : undefined), 30000);
    // The surgeon is matched from the file's own text, though the box no longer names them.
    expect(await dialog.bodyText()).toContain('✓ Matched to: Alan Roe, MD');
    await dialog.press('Edit & Review Extracted Data →');
    await waitFor('the review step', async () => ((await dialog.currentStep()) === '3. Edit & Review' ? true : undefined));
    expect(await dialog.implantNames()).toEqual(['Femoral component', 'Tibial baseplate', 'Polyethylene insert']);
    expect(await dialog.bodyText()).toMatch(/Removed identifiers \(\d+\)/);
    await dialog.press('Cancel');
    await dialog.answerUnsaved('Leave anyway');
    await dialog.waitUntilClosed();
  }, 180000);

  test('a .docx that inflates to 105 MiB is refused with a sentence, and the app goes on', async () => {
    await dialog.openFromSidebar();
    await dialog.pressUpload();
    await (await FileDialog.waitFor(app)).choose(bombPath);
    await dialog.waitForText(DOCX_REFUSAL, 60000);
    expect(await dialog.reportText()).toBe('');
    await dialog.pasteReport(OP_REPORT_TEXT);
    await dialog.press('Extract Data');
    await waitFor('the confirm step', async () => ((await dialog.currentStep()) === '2. Confirm' ? true : undefined), 30000);
    await dialog.press('Cancel');
    await dialog.answerUnsaved('Leave anyway');
    await dialog.waitUntilClosed();
  }, 180000);
});
