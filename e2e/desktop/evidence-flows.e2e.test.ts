// More of the evidence screens in the real window, signed in to a private
// local backend reached through a loopback relay that records every request:
// both BibTeX saves through the native save dialog, citation auto-fill from
// loopback stand-ins of PubMed and Crossref, the tab's row after a signed-in
// upload, a custom section page (upload, references, notes kept as HTML and
// shown sanitised, deleted from the sidebar), a library edit of the open
// procedure that a later save on the procedure page must keep, a reference
// refused while a program is offline, and an upload with nobody signed in
// that never reaches the backend.
import { createServer, request, type Server } from 'node:http';
import { connect } from 'node:net';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, sleep, signUp, sqlRows, sqlText, waitFor, type TempHome } from '../harness';
import { atSize, EvidenceScreens, FileDialog, NativeBox, PdfViewerPage, ProcedureScreen, SCREEN_SIZES, type ShellPage, signInAsNewUser } from '../pages';
import { FIXTURES, writePdf } from '../fixtures/pdfFixtures';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { startServiceFixture, type ServiceFixture } from '../../src/research/testing/serviceFixture';
import { createWorkspace } from '../../src/lib/workspaces';

let cloud: CloudServer;
let relay: Relay;
let services: ServiceFixture;
let app: SelvaneApp;
let home: TempHome;
let page: ProcedureScreen;
let shell: ShellPage;
let ev: EvidenceScreens;
let userId = '';
let workspaceId = '';
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');
// The chooser is typed from the keyboard: lower-case letters, digits and / . - only.
const PAPERS = `/tmp/evidence-flows-${process.pid}`;
const SAVED = `${PAPERS}/saved`;
const SEARCH = 'Search uploaded papers and references…';
const TAB_CITE = 'Paste PubMed, DOI, or journal URL…';
const AUTOFILL_FAILED = 'Could not auto-fill citation. Fill in manually below.';
const SECTION_NOTES = 'Add notes, annotations, or commentary for this section…';
const READ_ONLY_TEXT = 'Offline — shared program content is read-only until you reconnect.';
const PMID = '31415926';
const DOI = '10.1000/jbjs.42';

const ref = (id: number, title: string, authors: string, year: string, notes = '') => ({ id, title, authors, journal: 'J Bone', year, url: '', level: '', notes });
const TKA_REFS = [
  ref(1, 'Cemented versus cementless fixation', 'Ana Roe, Bo Lin', '2020'),
  ref(2, 'Knee alignment review', 'Sun Kim', '2018'),
  ref(3, 'Tourniquet use in knee surgery', 'Pia Diaz and Ana Roe', '2021'),
];
// Notes as a section stores them (HTML), each with a script hidden in a broken picture.
const HOSTILE_NOTES = '<p>Club <strong>minutes</strong></p><img src="x" onerror="window.__evidenceHacked = \'notes\'">';
const HOSTILE_REF_NOTES = '<b>Key</b> trial<img src="x" onerror="window.__evidenceHacked = \'card\'">';

/** A loopback relay in front of the backend that records the method and path of every request (and socket upgrade). */
interface Relay {
  url: string;
  requests: string[];
  close(): Promise<void>;
}

async function startRelay(target: string): Promise<Relay> {
  const up = new URL(target);
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    const onward = request({ host: up.hostname, port: up.port, method: req.method, path: req.url, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    });
    onward.on('error', () => res.destroy());
    req.pipe(onward);
  });
  server.on('upgrade', (req, socket, head) => {
    requests.push(`UPGRADE ${req.url}`);
    const onward = connect(Number(up.port), up.hostname, () => {
      const lines = [`${req.method} ${req.url} HTTP/1.1`];
      for (let i = 0; i < req.rawHeaders.length; i += 2) lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      onward.write(`${lines.join('\r\n')}\r\n\r\n`);
      onward.write(head);
      onward.pipe(socket);
      socket.pipe(onward);
    });
    const end = () => {
      onward.destroy();
      socket.destroy();
    };
    onward.on('error', end);
    socket.on('error', end);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

const rows = (sql: string) => sqlRows(cloud, sql);

async function vaultRows<T>(query: string, db = 'sqlite:selvane.db'): Promise<T[]> {
  const out = await app.invoke('plugin:sql|select', { db, query, values: [] });
  if (!out.ok) throw new Error(`select failed: ${JSON.stringify(out.error)}`);
  return out.value as T[];
}

async function until<T>(what: string, read: () => Promise<T>, want: T, timeoutMs = 20000): Promise<void> {
  let last: T | undefined;
  await waitFor(what, async () => {
    last = await read();
    return JSON.stringify(last) === JSON.stringify(want) ? true : undefined;
  }, timeoutMs).catch((e: unknown) => {
    throw new Error(`${String(e)}; last seen ${JSON.stringify(last)}`, { cause: e });
  });
}

async function shoot(name: string) {
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of SCREEN_SIZES) {
    await atSize(app, width, height);
    await sleep(800);
    writeFileSync(join(SHOTS, `evidence-flows-${name}-${width}x${height}.png`), await page.screenshot());
  }
  await atSize(app, 1400, 900);
}

/** Picks a file through the native chooser the button opens. */
async function pickThroughChooser(button: string, path: string): Promise<void> {
  await ev.press(button);
  const chooser = await FileDialog.waitFor(app);
  // Let the chooser take the keyboard before the path is typed.
  await sleep(3000);
  await chooser.choose(path);
}

beforeAll(async () => {
  mkdirSync(SAVED, { recursive: true });
  writeFileSync(join(PAPERS, 'club-paper.pdf'), writePdf(FIXTURES.text()));
  writeFileSync(join(PAPERS, 'tab-paper.pdf'), writePdf(FIXTURES.text()));
  writeFileSync(join(PAPERS, 'offline-paper.pdf'), writePdf(FIXTURES.text()));
  cloud = await startCloud();
  relay = await startRelay(cloud.url);
  services = await startServiceFixture();
  services.route('/entrez/eutils/esummary.fcgi', {
    json: { result: { [PMID]: { title: 'Tranexamic acid in knee arthroplasty.', authors: [{ name: 'Roe A' }, { name: 'Lin B' }], fulljournalname: 'J Arthroplasty', pubdate: '2019 Mar 4' } } },
  });
  services.route(`/works/${encodeURIComponent(DOI)}`, {
    json: { message: { title: ['Cementless stems at ten years'], author: [{ family: 'Kim', given: 'Sun' }], 'container-title': ['JBJS'], 'published-print': { 'date-parts': [[2021, 5]] } } },
  });
  services.route('/works/10.1000%2Fmissing', { status: 404, text: 'Resource not found.' });

  const email = `evflows-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUp(cloud, email, password);
  const u = sqlText(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon')`);
  cloud.sql(`insert into public.sync_procedure_shared (user_id, id, evidence) values (${u}, 'tka', ${sqlText(JSON.stringify(TKA_REFS))})`);
  cloud.sql(`insert into public.sync_custom_sections (user_id, id, name, sort_order, section_type, evidence, notes) values
    (${u}, 'sec-club', 'Journal Club', 0, 'evidence', ${sqlText(JSON.stringify([ref(9, 'Club trial', 'Eli Park', '2022', HOSTILE_REF_NOTES)]))}, ${sqlText(HOSTILE_NOTES)})`);

  // A program of the same user, opened at the end for the offline case.
  const owner = cloud.client();
  const signedIn = await owner.auth.signInWithPassword({ email, password });
  expect(signedIn.error).toBeNull();
  workspaceId = (await createWorkspace({ name: 'Knee team', programName: 'General' }, userId, owner)).id;
  const w = sqlText(workspaceId);
  cloud.sql(`insert into public.ws_subspecialties (workspace_id, id, name, sort_order) values (${w}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.ws_procedures (workspace_id, id, subspecialty_id, name, cpt_codes, sort_order) values (${w}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0)`);

  home = makeTempHome();
  app = await SelvaneApp.launch({
    home,
    env: {
      SELVANE_CLOUD_URL: relay.url,
      SELVANE_CLOUD_ANON_KEY: cloud.anonKey,
      SELVANE_EUTILS_URL: services.url,
      SELVANE_PUBMED_URL: services.url,
      SELVANE_CROSSREF_URL: services.url,
      SELVANE_WEB_CONSOLE: '1',
    },
  });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  shell = await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);
  ev = new EvidenceScreens(app);
  try {
    await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
    await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
    await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'evidence-flows-not-shown.png'), await page.screenshot());
    throw e;
  }
}, 180000);

afterEach(async (ctx) => {
  if (ctx.task.result?.state !== 'fail' || !app) return;
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `evidence-flows-failed-${ctx.task.name.slice(0, 30).replace(/[^a-z0-9]+/gi, '-')}.png`), await page.screenshot());
});

afterAll(async () => {
  await app?.close();
  home?.remove();
  await relay?.close();
  await services?.close();
  await cloud?.stop();
  rmSync(PAPERS, { recursive: true, force: true });
});

describe('the procedure Evidence tab', () => {
  test('"Export .bib" saves every reference in stored order as "evidence.bib"; a card saves its own entry keyed by its shown position', async () => {
    await page.clickTab('Evidence');
    await until('the seeded references', () => ev.referenceCount(), '3 references');

    await ev.press('Export .bib');
    await (await FileDialog.waitFor(app)).saveInto(SAVED);
    const all = await waitFor('evidence.bib', async () => readdirSync(SAVED).includes('evidence.bib') || undefined).then(() => readFileSync(join(SAVED, 'evidence.bib'), 'utf8'));
    expect([...all.matchAll(/@article\{([^,]+),\n {2}title = \{([^}]*)\}/g)].map((m) => [m[1], m[2]])).toEqual([
      ['Roe20201', 'Cemented versus cementless fixation'],
      ['Kim20182', 'Knee alignment review'],
      ['Diaz20213', 'Tourniquet use in knee surgery'],
    ]);

    // Under a filter the third reference is the second card: its key ends in 2.
    await ev.search(SEARCH, 'knee');
    await until('the filter', () => ev.referenceTitles(), ['Knee alignment review', 'Tourniquet use in knee surgery']);
    await ev.onCard('Tourniquet use', 'Export BibTeX');
    await (await FileDialog.waitFor(app)).saveInto(SAVED);
    const name = 'Tourniquet_use_in_knee_surgery.bib';
    await waitFor(name, async () => readdirSync(SAVED).includes(name) || undefined);
    expect(readFileSync(join(SAVED, name), 'utf8')).toBe(
      '@article{Diaz20212,\n  title = {Tourniquet use in knee surgery},\n  author = {Pia Diaz and Ana Roe},\n  journal = {J Bone},\n  year = {2021}\n}',
    );
    await ev.search(SEARCH, '');
  }, 90000);

  test('auto-fill from the PubMed and Crossref stand-ins fills the form; an unknown DOI says it could not, leaving the title empty', async () => {
    const cases = [
      { pasted: `${services.url}/${PMID}/`, form: { 'Title *': 'Tranexamic acid in knee arthroplasty', Authors: 'Roe A, Lin B', Journal: 'J Arthroplasty', Year: '2019' }, asked: `/entrez/eutils/esummary.fcgi?db=pubmed&id=${PMID}&retmode=json`, failed: false },
      { pasted: DOI, form: { 'Title *': 'Cementless stems at ten years', Authors: 'Kim S', Journal: 'JBJS', Year: '2021' }, asked: `/works/${encodeURIComponent(DOI)}`, failed: false },
      // The DOI is not passed off as the article's title.
      { pasted: '10.1000/missing', form: { 'Title *': '', Authors: '', Journal: '', Year: '' }, asked: '/works/10.1000%2Fmissing', failed: true },
    ];
    for (const { pasted, form, asked, failed } of cases) {
      services.reset();
      await ev.search(TAB_CITE, pasted);
      await ev.press('Fetch Citation');
      if (failed) await ev.waitForText(AUTOFILL_FAILED);
      await until(`the form for ${pasted}`, () => ev.referenceForm(), form);
      expect(services.requests.map((r) => (r.query ? `${r.path}?${r.query}` : r.path))).toEqual([asked]);
      expect(await ev.fieldText(TAB_CITE)).toBe('');
      expect(await ev.shows(AUTOFILL_FAILED)).toBe(failed);
      await ev.press('Cancel');
    }

    // A looked-up reference is saved like a typed one.
    await ev.search(TAB_CITE, DOI);
    await ev.press('Fetch Citation');
    await until('the Crossref form', async () => (await ev.referenceForm())['Title *'], 'Cementless stems at ten years');
    await ev.press('Add Reference');
    await until('the looked-up reference', () => ev.referenceCount(), '4 references');
    const [stored] = await vaultRows<{ evidence: string }>("SELECT evidence FROM procedure_shared WHERE procedure_id = 'tka'");
    expect(JSON.parse(stored.evidence).at(-1)).toMatchObject({ title: 'Cementless stems at ten years', authors: 'Kim S', journal: 'JBJS', year: '2021', url: DOI });
  }, 90000);

  test('a signed-in upload ends with the cloud copy only, and the paper still opens in the preview', async () => {
    await pickThroughChooser('+ Upload Paper / Document', join(PAPERS, 'tab-paper.pdf'));
    await waitFor('the paper', async () => ((await ev.nameIsLink('tab-paper.pdf')) ? true : undefined), 20000);
    const row = await waitFor('the uploaded row', async () => {
      const [r] = await vaultRows<{ file_path: string | null; storage_path: string | null }>("SELECT file_path, storage_path FROM media WHERE file_name = 'tab-paper.pdf'");
      return r?.storage_path ? r : undefined;
    }, 30000);
    expect(row.file_path ?? '').toBe('');
    expect(rows(`select name from storage.objects where name = ${sqlText(row.storage_path!)}`)).toEqual([row.storage_path]);

    // The row read again after the upload: still a link, previewed from the cloud copy.
    await waitFor('the re-read row', async () => ((await ev.nameIsLink('tab-paper.pdf')) ? true : undefined), 20000);
    await ev.pressLink('tab-paper.pdf');
    await waitFor('the preview', async () => ((await ev.dialogShown('tab-paper.pdf')) ? true : undefined));
    await new PdfViewerPage(app).waitUntilRendered(30000);
    await shoot('tab-preview');
    await ev.press('Close preview');
  }, 120000);
});

describe('a custom evidence section', () => {
  test('stored notes and reference notes show sanitised; upload, a reference and notes are stored; deleted from the sidebar, the home comes back', async () => {
    await app.evaluate('delete window.__evidenceHacked; return null;');
    await shell.open('Evidence');
    await waitFor('the section card', async () => ((await ev.sectionNames()).includes('Journal Club') ? true : undefined), 20000);
    await ev.press('Journal Club');
    await ev.waitForText('Custom Section');

    await ev.openTab('References (1)');
    await ev.waitForText('Club trial');
    await ev.openTab('Notes');
    await until('the stored notes', async () => (await ev.fieldText(SECTION_NOTES)).trim(), 'Club minutes');
    // The broken pictures had their chance to fail.
    await sleep(1500);
    expect(await app.evaluate('return window.__evidenceHacked ?? null;')).toBeNull();
    expect(await app.evaluate<number>('return document.querySelectorAll("[onerror]").length;')).toBe(0);
    await ev.openTab('References (1)');
    expect(await app.evaluate<string>(`return document.querySelector('[data-reference-notes]')?.innerHTML ?? '';`)).not.toContain('onerror');
    expect(await app.evaluate<string>(`return document.querySelector('[data-reference-notes]')?.textContent ?? '';`)).toBe('Key trial');

    await pickThroughChooser('↑ Upload Paper', join(PAPERS, 'club-paper.pdf'));
    await ev.openTab('Papers (1)');
    await ev.waitForText('club-paper.pdf');
    expect(await vaultRows<{ custom_section_id: string }>("SELECT custom_section_id FROM media WHERE file_name = 'club-paper.pdf'")).toEqual([{ custom_section_id: 'sec-club' }]);

    await ev.press('+ Add Reference');
    await ev.fillReference({ 'Title *': 'Club follow-up', Authors: 'Eli Park', Year: '2023' });
    await ev.press('Add Reference');
    await ev.waitForText('References (2)');

    await ev.openTab('Notes');
    await ev.burst(SECTION_NOTES, ' and plans', { atEnd: true });
    // The caret lands after the picture the sanitiser left, so the words may start a line of their own.
    await until('the typed notes', async () => (await ev.fieldText(SECTION_NOTES)).replace(/\s+/g, ' ').trim(), 'Club minutes and plans');
    await shoot('section');
    const stored = await waitFor('the section row', async () => {
      const [r] = await vaultRows<{ evidence: string; notes: string }>("SELECT evidence, notes FROM custom_sections WHERE id = 'sec-club'");
      return r && r.notes.includes('and plans') ? r : undefined;
    });
    expect(JSON.parse(stored.evidence).map((r: { title: string }) => r.title)).toEqual(['Club trial', 'Club follow-up']);
    expect(stored.notes).toMatch(/^<p>Club <strong>minutes<\/strong>/);
    expect(stored.notes).toMatch(/and plans/);
    expect(stored.notes).not.toContain('onerror');

    await ev.rightClickSidebarSection('Journal Club');
    await ev.menuItem('Delete Section');
    await (await NativeBox.waitFor(app)).ok();
    await waitFor('the home', async () => ((await ev.homeShown()) ? true : undefined), 20000);
    expect(await ev.sectionNames()).toEqual([]);
    expect(await vaultRows("SELECT id FROM custom_sections WHERE id = 'sec-club'")).toEqual([]);
  }, 150000);
});

describe('the library and the procedure page together', () => {
  test('a reference added in the library to the procedure open on the procedure page survives a later save there', async () => {
    await shell.open('Evidence');
    if (!(await ev.homeShown())) await ev.press('← All Library');
    await ev.press('Knee, 1 procedure');
    await ev.press('Total Knee Arthroplasty');
    await ev.waitForText('References (4)');
    await ev.press('+ Add Reference');
    await ev.fillReference({ 'Title *': 'Added in the library' });
    await ev.press('Add Reference');
    await ev.waitForText('References (5)');

    // "Procedures" closes the open procedure; opened again, the page works on what the vault holds.
    await shell.open('Procedures');
    await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
    await waitFor('the procedure page', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 20000);
    // The vault keeps the indications encrypted: the save shows as a changed value.
    const read = async () => (await vaultRows<{ evidence: string; indications: string | null }>("SELECT evidence, indications FROM procedure_shared WHERE procedure_id = 'tka'"))[0];
    const before = (await read()).indications;
    await page.clickTab('Procedure Steps');
    await page.editSection('Indications', 'Pain at night');
    await page.waitForText('Pain at night');
    const row = await waitFor('the saved indications', async () => {
      const r = await read();
      return r.indications && r.indications !== before ? r : undefined;
    });
    expect(JSON.parse(row.evidence).map((r: { title: string }) => r.title)).toContain('Added in the library');
    await page.clickTab('Evidence');
    await until('the tab after the save', () => ev.referenceCount(), '5 references');
  }, 120000);
});

describe('a program offline', () => {
  test('a submitted reference keeps the form open and shows the read-only notice; nothing is written', async () => {
    await app.evaluate('localStorage.setItem("dovel_active_scope", JSON.stringify(arguments[0])); return null;', { kind: 'workspace', workspaceId, name: 'Knee team' });
    await app.main.reload();
    // The reload pulls the personal library, then opens and prepares the program's vault: on a loaded machine that
    // has taken well over a minute.
    await waitFor('the program to open', async () => (app.consoleMessages().some((m) => m.includes('[Selvane] DB scope: workspace')) ? true : undefined), 180000);
    await waitFor('the program library', async () => ((await page.shows('Knee')) ? true : undefined), 60000);
    await page.openFromList('Knee, 1 procedure', 'Total Knee Arthroplasty');
    await page.clickTab('Evidence');
    await until('the empty program list', () => ev.referenceCount(), 'No references added yet.');

    await app.evaluate(`Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
      window.dispatchEvent(new Event('offline')); return null;`);
    await ev.press('+ Add Manually');
    await ev.fillReference({ 'Title *': 'Written offline', Year: '2024' });
    await ev.press('Add Reference');
    await ev.waitForText(READ_ONLY_TEXT);
    expect(await ev.formOpen()).toBe(true);
    expect(await ev.referenceForm()).toMatchObject({ 'Title *': 'Written offline', Year: '2024' });
    await shoot('offline');
    expect(await ev.referenceCount()).toBe('No references added yet.');
    const vault = `sqlite:ws_${workspaceId}.db`;
    expect(JSON.stringify(await vaultRows("SELECT evidence FROM procedure_shared WHERE procedure_id = 'tka'", vault))).not.toContain('Written offline');
    expect(rows(`select evidence from public.ws_procedure_shared where workspace_id = ${sqlText(workspaceId)}`).join('')).not.toContain('Written offline');

    await ev.press('Cancel');
    await app.evaluate(`delete navigator.onLine; window.dispatchEvent(new Event('online')); return null;`);
  }, 300000);
});

describe('nobody signed in', () => {
  test('an upload in the tab keeps its local copy and sends nothing to the backend', async () => {
    await app.evaluate('localStorage.removeItem("dovel_active_scope"); return null;');
    await shell.pressLogOut();
    await (await NativeBox.waitFor(app)).ok();
    await shell.waitUntilGone();
    await app.main.openHost('EvidenceTab');
    const state = await waitFor('the tab on its own', async () =>
      (await app.evaluate<string | null>('return document.querySelector("[data-host-ready]")?.dataset.signedIn ?? document.querySelector("[role=alert]")?.textContent ?? null;')) ?? undefined, 30000);
    expect(state).toBe('no');

    const from = relay.requests.length;
    await pickThroughChooser('+ Upload Paper / Document', join(PAPERS, 'offline-paper.pdf'));
    await waitFor('the paper', async () => ((await ev.nameIsLink('offline-paper.pdf')) ? true : undefined), 20000);
    const [row] = await vaultRows<{ file_path: string; storage_path: string | null }>("SELECT file_path, storage_path FROM media WHERE file_name = 'offline-paper.pdf'");
    expect(row.file_path).not.toBe('');
    expect(row.storage_path ?? '').toBe('');
    // Room for an upload that should not start.
    await sleep(3000);
    expect(relay.requests.slice(from).filter((r) => r.includes('/storage/'))).toEqual([]);
  }, 90000);
});
