// The research and AI panel, the literature drawer and the AI key cards in
// the real window, signed in to a private local backend with a small library.
// The Messages API and the literature services (E-utilities, Gemini, the
// PubMed and Open Evidence sites) are loopback stand-ins; links the app opens
// reach a stub opener. Screenshots at two window sizes.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { installStubOpener, makeTempHome, SelvaneApp, sleep, waitFor, type StubOpener, type TempHome, signUpWithLibrary } from '../harness';
import { KeyCardsPage, LiteratureDrawerPage, NativeBox, ProcedureScreen, ResearchPanelPage, type ShellPage, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { apiError, startFakeMessagesApi, textReply, type FakeMessagesApi } from '../../src/store/testing/messagesApi';
import { startServiceFixture, type ServiceFixture } from '../../src/research/testing/serviceFixture';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let page: ProcedureScreen;
let panel: ResearchPanelPage;
let drawer: LiteratureDrawerPage;
let keys: KeyCardsPage;
let shell: ShellPage;
let api: FakeMessagesApi;
let services: ServiceFixture;
let opener: StubOpener;
const CLAUDE_KEY = 'sk-ant-e2e-7f3a9c';
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

beforeAll(async () => {
  cloud = await startCloud();
  const email = `research-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUpWithLibrary(cloud, email, password);
  const u = q(userId);

  api = await startFakeMessagesApi();
  services = await startServiceFixture();
  // Article 2 is among the knee replacement's references already.
  cloud.sql(`insert into public.sync_procedure_shared (user_id, id, evidence, updated_at) values (${u}, 'tka',
    ${q(JSON.stringify([{ id: 1, title: 'Article 2', authors: '', journal: '', year: '', url: `${services.url}/pubmed/2/`, level: '', notes: '' }]))},
    '2020-01-01T00:00:00Z')`);
  services.route('/entrez/eutils/esearch.fcgi', { json: { esearchresult: { idlist: ['1', '2', '3'] } } });
  services.route('/entrez/eutils/esummary.fcgi', {
    json: {
      result: {
        '1': { title: 'Article 1', source: 'JBJS', pubdate: '2022', authors: [{ name: 'Roe A' }] },
        '2': { title: 'Article 2', pubdate: '2019', authors: [] },
        '3': { title: 'Article 3', source: 'KSSTA', pubdate: '2021', authors: [] },
      },
    },
  });
  services.route('/entrez/eutils/efetch.fcgi', { text: '1. Article 1\nAbstract\nTXA lowers blood loss.\n\n' });

  home = makeTempHome();
  opener = installStubOpener(home, ['http', 'https']);
  app = await SelvaneApp.launch({
    home,
    env: {
      SELVANE_CLOUD_URL: cloud.url,
      SELVANE_CLOUD_ANON_KEY: cloud.anonKey,
      SELVANE_ANTHROPIC_BASE_URL: api.url,
      SELVANE_EUTILS_URL: services.url,
      SELVANE_GEMINI_URL: services.url,
      SELVANE_PUBMED_URL: `${services.url}/pubmed`,
      SELVANE_OPEN_EVIDENCE_URL: `${services.url}/oe`,
      SELVANE_WEB_CONSOLE: '1',
    },
  });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  shell = await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);
  panel = new ResearchPanelPage(app);
  drawer = new LiteratureDrawerPage(app);
  keys = new KeyCardsPage(app);
  try {
    // The first pull brings the library after the empty vault opened: the list shows, nothing is open yet.
    await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
    await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
  } catch (e) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, 'not-shown.png'), await page.screenshot());
    const main = await app.evaluate<string>(`return document.querySelector('main')?.innerText ?? ''`);
    throw new Error(`${String(e)}\nmain: ${main}`, { cause: e });
  }
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
  await api?.stop();
  await services?.close();
});

async function shoot(name: string, width: number, height: number) {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
  // Let the window draw at its new size before it is captured.
  await sleep(800);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `research-${name}-${width}x${height}.png`), await page.screenshot());
}

/** "Procedures" closes the open procedure: back to the list, then open it again. */
async function reopenProcedure() {
  await shell.open('Procedures');
  await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure');
  await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
  await waitFor('the procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
}

describe('the literature drawer', () => {
  test('folded to its tab, opens at 300 px with the focus in its field, and widens for a search', async () => {
    expect(await drawer.width()).toBe(28);
    await drawer.toggle();
    await drawer.waitForWidth(300);
    await waitFor('the focus in the search field', async () => ((await drawer.inputHasFocus()) ? true : undefined));
    await drawer.search('tranexamic acid knee');
    await drawer.waitForWidth(400);
    await waitFor('the articles', async () => ((await drawer.articles()).length === 3 ? true : undefined));
    expect(await drawer.articles()).toEqual(['Article 1', 'Article 2', 'Article 3']);
    // Gemini is the first choice and no key is stored: its notice beside the results.
    await drawer.waitForText('add one in Settings');
    await shoot('literature', 1024, 700);
    await shoot('literature', 1400, 900);
  }, 60000);

  test('without an open procedure an add is answered by the plain alert and nothing is marked', async () => {
    await drawer.addArticle('Article 1');
    await (await NativeBox.waitFor(app)).ok();
    expect(await drawer.addLabel('Article 1')).toBe('+ Add to Evidence');
  }, 60000);

  test('adds articles to the open procedure once, two quick adds both in click order; one already listed is marked without a write', async () => {
    await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
    const before = rows(`select updated_at::text from public.sync_procedure_shared where user_id = ${q(userId)} and id = 'tka'`)[0];
    await drawer.addArticle('Article 2');
    await waitFor('the mark', async () => ((await drawer.addLabel('Article 2')) === '✓ Added' ? true : undefined));
    // The second add starts while the first is still being written.
    await drawer.addArticlesAtOnce(['Article 1', 'Article 3']);
    for (const title of ['Article 1', 'Article 3']) {
      await waitFor(`the mark of ${title}`, async () => ((await drawer.addLabel(title)) === '✓ Added' ? true : undefined));
    }
    // The push that carries the later add carries everything written before it.
    const evidence = await waitFor('the pushed references', async () => {
      const [row] = rows(`select evidence from public.sync_procedure_shared where user_id = ${q(userId)} and id = 'tka'`);
      const list = JSON.parse(row || '[]') as { title: string; url: string; notes: string }[];
      return list.some((r) => r.title === 'Article 3') ? list : undefined;
    }, 30000);
    expect(evidence.map((r) => [r.title, r.url, r.notes])).toEqual([
      ['Article 2', `${services.url}/pubmed/2/`, ''],
      ['Article 1', `${services.url}/pubmed/1/`, 'TXA lowers blood loss.'],
      ['Article 3', `${services.url}/pubmed/3/`, ''],
    ]);
    expect(rows(`select updated_at::text from public.sync_procedure_shared where user_id = ${q(userId)} and id = 'tka'`)[0]).not.toBe(before);
  }, 90000);

  test('hands the typed question to Open Evidence, and lists it under "Recent" after a new search', async () => {
    await drawer.typeQuery('rotator cuff');
    await drawer.openEvidence();
    await waitFor('the opened address', async () => (opener.opened().includes(`${services.url}/oe/?oe_q=rotator%20cuff`) ? true : undefined));
    await drawer.newSearch();
    await drawer.waitForText('Quick Reference');
    expect(await drawer.recent()).toEqual(['tranexamic acid knee']);
    await drawer.toggle();
    await drawer.waitForWidth(28);
  }, 60000);
});

describe('the research and AI panel', () => {
  test('opens from the top bar with its notice without key, and closes by its button', async () => {
    await waitFor('the first procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
    await panel.open();
    await panel.waitForText('Connect Claude AI');
    await panel.waitForText('Add your Anthropic API key in Settings to enable the AI assistant for procedure questions.');
    await shoot('no-key', 1024, 700);
    await shoot('no-key', 1400, 900);
    await panel.close();
    expect(await panel.isOpen()).toBe(false);
  }, 60000);

  test('"Go to Settings →" leaves the procedure for the settings and closes the panel', async () => {
    await panel.open();
    await panel.goToSettings();
    await waitFor('the settings view', async () =>
      (await app.evaluate<string>(`return document.querySelector('main')?.dataset.view ?? ''`)) === 'settings' ? true : undefined,
    );
    expect(await panel.isOpen()).toBe(false);
  }, 60000);
});

describe('the AI key cards', () => {
  test('the settings page shows Gemini first, then Claude', async () => {
    await keys.waitUntilShown();
    expect(await keys.titles()).toEqual(['Google Gemini', 'Claude AI']);
  });

  test('a Claude test sends the trimmed field text and shows its steps; saving connects without testing', async () => {
    const held = api.holdNext();
    await keys.typeKey('Claude AI', `  ${CLAUDE_KEY}  `);
    await keys.press('Claude AI', 'Test Connection');
    await keys.waitForCardText('Claude AI', 'Testing…');
    const request = await held.arrived;
    expect(request.headers['x-api-key']).toBe(CLAUDE_KEY);
    held.release();
    await keys.waitForCardText('Claude AI', '✓ Connected');
    expect(await keys.cardText('Claude AI')).not.toContain('● Connected');
    const asked = api.seen.length;
    await keys.press('Claude AI', 'Save & Connect');
    await keys.waitForCardText('Claude AI', '● Connected');
    expect(api.seen.length).toBe(asked);
  }, 60000);

  test('a Gemini test refused without a message reads "Invalid key"', async () => {
    services.route('/v1beta/models/gemini-2.0-flash-lite:generateContent', { status: 400, json: {} });
    await keys.typeKey('Google Gemini', 'AIza-e2e');
    await keys.press('Google Gemini', 'Test Connection');
    await keys.waitForCardText('Google Gemini', 'Invalid key');
    const [request] = services.requests.filter((r) => r.path.startsWith('/v1beta'));
    expect([request.query, request.headers['x-goog-api-key']]).toEqual(['', 'AIza-e2e']);
  }, 60000);
});

describe('the assistant with a stored key', () => {
  test('a suggestion asks Claude, a refusal shows its error, and the reply stays plain text', async () => {
    await reopenProcedure();
    api.script(textReply('Use **x** here.'));
    await panel.open();
    await panel.waitForText('Ask anything about Total Knee Arthroplasty');
    await panel.askSuggestion(0);
    await panel.waitForText('Use **x** here.');
    api.script(apiError(401, 'invalid x-api-key'));
    await panel.ask('line one', 'line two');
    await panel.waitForText('Error: The Claude API key was refused. Check the key in Settings and try again.');
    const last = api.seen.at(-1)!.body!.messages!.at(-1)!;
    expect(last).toEqual({ role: 'user', content: 'line one\nline two' });
    await shoot('chat', 1024, 700);
    await panel.close();
    await panel.open();
    expect(await panel.shows('Use **x** here.')).toBe(true);
    await panel.close();
  }, 90000);

  test('the key is in no file of the home in the clear and in none of the run\'s output', () => {
    const hits: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        const st = statSync(path, { throwIfNoEntry: false });
        if (!st) continue;
        if (st.isDirectory()) walk(path);
        else if (st.isFile() && st.size < 64 * 1024 * 1024 && readFileSync(path).includes(CLAUDE_KEY)) hits.push(path);
      }
    };
    walk(home.dir);
    expect(hits).toEqual([]);
    expect(app.driverLog()).not.toContain(CLAUDE_KEY);
  });

  test('Disconnect removes the key: the panel asks to connect again', async () => {
    await shell.open('Settings');
    await keys.waitUntilShown();
    await keys.press('Claude AI', 'Disconnect');
    await waitFor('the badge to go', async () => (!(await keys.cardText('Claude AI')).includes('● Connected') ? true : undefined));
    await reopenProcedure();
    await panel.open();
    await panel.waitForText('Connect Claude AI');
    await panel.close();
  }, 60000);

});
