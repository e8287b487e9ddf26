// The research and AI panel in the real window over an open procedure,
// signed in to a private local backend with a small library: opened from the
// top bar, closed by its button, and without a stored key its notice leads
// to the settings; screenshots at two window sizes.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, sleep, waitFor, type TempHome } from '../harness';
import { ProcedureScreen, ProfilePage, ResearchPanelPage, ShellPage, SignInPage } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
let page: ProcedureScreen;
let panel: ResearchPanelPage;
const SHOTS = join(process.cwd(), 'e2e', 'screenshots');

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

beforeAll(async () => {
  cloud = await startCloud();
  const email = `research-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, data: { full_name: 'Ana Roe' } }),
  });
  expect(res.ok, await res.clone().text()).toBe(true);
  userId = rows(`select id from auth.users where email = ${q(email)}`)[0];
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0), (${u}, 'hip', 'Hip', 1)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${u}, 'uka', 'knee', 'Partial Knee', '[]', 1), (${u}, 'tha', 'hip', 'Total Hip', '[]', 0)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role) values (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon'), (${u}, 'dr_bo', 'Dr Bo Lin', 'surgeon')`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await (await new SignInPage(app).waitUntilShown()).signIn(email, password);
  const profile = await new ProfilePage(app).waitUntilShown();
  await profile.fill({ role: 'Attending', subspecialty: 'Trauma' });
  await profile.agree('terms');
  await profile.agree('disclaimer');
  await profile.submit();
  await new ShellPage(app).waitUntilShown();
  page = new ProcedureScreen(app);
  panel = new ResearchPanelPage(app);
  try {
    // The first pull brings the library after the empty vault opened: the list shows, nothing is open yet.
    await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
    await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
    await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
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
});

async function shoot(name: string, width: number, height: number) {
  await app.session.setWindowRect({ width, height });
  await waitFor('the window size', async () => ((await app.evaluate<number>('return window.innerWidth')) <= width ? true : undefined));
  // Let the window draw at its new size before it is captured.
  await sleep(800);
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `research-${name}-${width}x${height}.png`), await page.screenshot());
}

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
