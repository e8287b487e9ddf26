// The Borrow Template wizard in the real window, signed in to a private local
// backend whose account holds two surgeons' preferences: two sections of Dr
// Bo's partial knee are copied into Dr Ana's total knee, then seen on the
// procedure page, in the vault and, once pushed, in the cloud.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, sleep, waitFor, type TempHome, signUp } from '../harness';
import { atSize, BorrowTemplatePage, ProcedureScreen, SCREEN_SIZES, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let userId = '';
const SHOTS = process.env.SELVANE_SCREENSHOT_DIR ?? join(process.cwd(), 'e2e', 'screenshots');

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;
const rows = (sql: string) => cloud.sql(sql).split('\n').filter((l) => l !== '');

async function vaultRows<T>(query: string): Promise<T[]> {
  const out = await app.invoke('plugin:sql|select', { db: 'sqlite:selvane.db', query, values: [] });
  if (!out.ok) throw new Error(`select failed: ${String(out.error)}`);
  return out.value as T[];
}

async function shoot(name: string) {
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of SCREEN_SIZES) {
    await atSize(app, width, height);
    await sleep(700);
    writeFileSync(join(SHOTS, `${name}-${width}x${height}.png`), await app.session.screenshot());
  }
  await atSize(app, 1400, 900);
}

const mainText = () => app.evaluate<string>(`return document.querySelector('main')?.innerText ?? '';`);
/** The texts of the main pane's fields (the post-op plan is edited in them). */
const fieldValues = () => app.evaluate<string[]>(`return [...document.querySelectorAll('main input, main textarea')].map((f) => f.value);`);

beforeAll(async () => {
  cloud = await startCloud();
  const email = `borrow-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  userId = await signUp(cloud, email, password);
  const u = q(userId);
  cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values (${u}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${u}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${u}, 'uka', 'knee', 'Partial Knee', '[]', 1)`);
  cloud.sql(`insert into public.sync_surgeons (user_id, id, name, role, primary_specialty_id) values
    (${u}, 'dr_ana', 'Dr Ana Roe', 'surgeon', null), (${u}, 'dr_bo', 'Dr Bo Lin', 'surgeon', 'knee')`);
  cloud.sql(`insert into public.sync_procedure_steps (user_id, id, procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted) values
    (${u}, 'tka__dr_ana__1', 'tka', 'dr_ana', 1, 'Ana time-out', 0, '', 0),
    (${u}, 'uka__dr_bo__1', 'uka', 'dr_bo', 1, 'Bo medial arthrotomy', 1, 'Protect the MCL', 0),
    (${u}, 'uka__dr_bo__2', 'uka', 'dr_bo', 2, 'Bo tibial cut', 0, '', 0)`);
  cloud.sql(`insert into public.sync_procedure_overrides (user_id, id, procedure_id, surgeon_id, setup, draping, postop, tourniquet) values
    (${u}, 'uka__dr_bo', 'uka', 'dr_bo', 'Bo supine setup', 'Bo drape', '{"weightbearing":"Bo WBAT","followup":"Bo 2 weeks","brace":""}', 1),
    (${u}, 'tka__dr_ana', 'tka', 'dr_ana', 'Ana setup', '', '{"DVT":"Ana aspirin"}', 0)`);

  home = makeTempHome();
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  const page = new ProcedureScreen(app);
  await page.waitForText('Browse by subspecialty — choose a surgeon then open a procedure', 45000);
  await waitFor('the library', async () => ((await page.shows('Knee')) ? true : undefined), 45000);
  await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
  await waitFor('the procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
  await cloud?.stop();
});

describe('Borrow Template', () => {
  test('the source step: other surgeons only, the procedure field waiting for a surgeon', async () => {
    const wizard = await new BorrowTemplatePage(app).open();
    expect(await wizard.header()).toEqual({ into: 'Into: Dr Ana Roe · Total Knee Arthroplasty', step: '1 Source' });
    expect(await wizard.fieldText('Procedure')).toBe('— Select a surgeon first —');
    expect(await wizard.entries('Surgeon')).toEqual(['Dr Bo Lin — Knee']);
    expect(await wizard.mainButton('Continue →')).toEqual({ label: 'Continue →', enabled: false });
    await wizard.pick('Surgeon', 'Dr Bo Lin — Knee');
    await wizard.pick('Procedure', 'Partial Knee');
    expect(await wizard.mainButton('Continue →')).toEqual({ label: 'Continue →', enabled: true });
    await shoot('borrow-source');
  });

  test('the sections step: cards with data preselected, the others dimmed', async () => {
    const wizard = new BorrowTemplatePage(app);
    await wizard.press('Continue →');
    const cards = await wizard.cards();
    expect(cards.map((c) => [c.label, c.checked, c.enabled])).toEqual([
      ['Patient Setup / Positioning (incl. tourniquet & position)', true, true],
      ['Draping', true, true],
      ['Surgical Steps', true, true],
      ['Instruments', false, false],
      ['Implants', false, false],
      ['Post-Op Plan', true, true],
      ['Pearls & Pitfalls', false, false],
      ['Notes / Operative Note', false, false],
      ['Photos / Media', false, false],
    ]);
    expect(cards[2].preview).toBe('1. Bo medial arthrotomy\n2. Bo tibial cut');
    expect(cards[5].preview).toBe('weightbearing: Bo WBAT · followup: Bo 2 weeks');
    expect(cards[3].preview).toBe('No data for this section');
    expect(await wizard.header()).toEqual({ into: 'Into: Dr Ana Roe · Total Knee Arthroplasty', step: '2 Sections' });
    await wizard.toggle('Patient Setup / Positioning (incl. tourniquet & position)');
    await wizard.toggle('Draping');
    // A dimmed card takes no click.
    await wizard.toggle('Instruments');
    expect((await wizard.cards()).filter((c) => c.checked).map((c) => c.label)).toEqual(['Surgical Steps', 'Post-Op Plan']);
    await shoot('borrow-sections');
  });

  test('importing two sections: the summary, the procedure page, the vault and the cloud', async () => {
    const wizard = new BorrowTemplatePage(app);
    await wizard.press('Import Selected →');
    expect(await wizard.summary()).toEqual(['Preferences Copied!', 'From Dr Bo Lin · Partial Knee', 'Imported: 2 steps · Post-op']);
    await shoot('borrow-done');
    await wizard.press('Done');
    await waitFor('the wizard to close', async () => ((await wizard.closed()) ? true : undefined));

    const page = new ProcedureScreen(app);
    await page.clickTab('Procedure Steps');
    await waitFor('the borrowed steps', async () => ((await mainText()).includes('Bo tibial cut') ? true : undefined));
    const steps = await mainText();
    expect(steps.indexOf('Ana time-out')).toBeLessThan(steps.indexOf('Bo medial arthrotomy'));
    await page.clickTab('Post-Op');
    await waitFor('the borrowed plan', async () => ((await fieldValues()).includes('Bo WBAT') ? true : undefined));
    expect(await fieldValues()).toContain('Bo 2 weeks');
    expect(await fieldValues()).not.toContain('Ana aspirin');

    // The vault holds the texts encrypted: the order and the cleared marks are read there, the texts in the cloud.
    const local = await vaultRows<{ step_number: number; step_text: string; is_critical: number; comment: string }>(
      "SELECT step_number, step_text, is_critical, comment FROM procedure_steps WHERE procedure_id = 'tka' AND surgeon_id = 'dr_ana' ORDER BY step_number",
    );
    expect(local.map((r) => [r.step_number, r.is_critical, r.comment, r.step_text.startsWith('kzenc1:')])).toEqual([
      [1, 0, '', true],
      [2, 0, '', true],
      [3, 0, '', true],
    ]);
    // The template keeps its own steps.
    expect(await vaultRows("SELECT count(*) AS n FROM procedure_steps WHERE procedure_id = 'uka' AND surgeon_id = 'dr_bo'")).toEqual([{ n: 2 }]);

    await waitFor('the steps in the cloud', async () =>
      rows(`select step_text from public.sync_procedure_steps where user_id = ${q(userId)} and procedure_id = 'tka' and surgeon_id = 'dr_ana' and not deleted order by step_number`).join('|') ===
      'Ana time-out|Bo medial arthrotomy|Bo tibial cut'
        ? true
        : undefined,
    30000);
    // The plan is written whole; the set-up, not chosen, stays Dr Ana's.
    const plan = await waitFor('the plan in the cloud', async () => {
      const [row] = rows(`select postop || '|' || setup from public.sync_procedure_overrides where user_id = ${q(userId)} and id = 'tka__dr_ana'`);
      return row?.includes('Bo WBAT') ? row : undefined;
    }, 30000);
    const [postop, setup] = plan.split('|');
    expect(JSON.parse(postop)).toEqual({ weightbearing: 'Bo WBAT', followup: 'Bo 2 weeks' });
    expect(setup).toBe('Ana setup');
    expect(rows(`select count(*) from public.sync_procedure_steps where user_id = ${q(userId)} and procedure_id = 'uka' and not deleted`)).toEqual(['2']);
  });
});
