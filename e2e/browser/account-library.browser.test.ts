// Browser mode signed in to an account that has a library in the cloud: the
// tree shows the account's specialties and procedures (not the sample
// library), a procedure of it opens, and a tree search opens
// the headers it matches. Headless Chromium against a private local backend.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserRun } from './harness';
import { openSignedIn, ProcedurePage, type Shell, type SignedInBrowser } from './pages';

const EMAIL = `library-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';

let session: SignedInBrowser;
let run: BrowserRun;
let shell: Shell;

beforeAll(async () => {
  session = await openSignedIn(EMAIL, PASSWORD, (cloud, userId) => {
    cloud.sql(`update public.profiles set name = 'Dr Ana', role = 'Attending', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${userId}'`);
    cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values
      ('${userId}', 'sub_1_knee', 'Knee', 1), ('${userId}', 'sub_2_hand', 'Hand', 2), ('${userId}', 'sub_3_gone', 'Gone', 3)`);
    cloud.sql(`update public.sync_subspecialties set deleted = true where id = 'sub_3_gone'`);
    cloud.sql(`insert into public.sync_procedures (user_id, id, subspecialty_id, name, cpt_codes, sort_order) values
      ('${userId}', 'medial_unicompartmental_knee', 'sub_1_knee', 'Medial Unicompartmental Knee', '[]', 10),
      ('${userId}', 'knee_scope', 'sub_1_knee', 'Knee Scope', '[]', 20),
      ('${userId}', 'trigger_finger_release', 'sub_2_hand', 'Trigger Finger Release', '[]', 10)`);
  });
  ({ run, shell } = session);
}, 120000);

afterAll(async () => {
  await session?.close();
});

const headers = () => run.page.locator('.tree-header .tree-header-name').allTextContents();

describe('an account with a cloud library in browser mode', () => {
  test('the tree holds the account\'s rows, not the sample; its procedure opens', async () => {
    await expect.poll(headers, { timeout: 30000 }).toEqual(['KNEE', 'HAND']);
    expect(await shell.procedureCount('Knee')).toBe(2);
    expect(await run.page.getByText('Arthroplasty', { exact: false }).count()).toBe(0);
    await shell.openProcedure('Knee', 'Medial Unicompartmental Knee');
    const procedure = new ProcedurePage(run.page);
    await procedure.waitUntilShown();
    expect(await procedure.title()).toBe('Medial Unicompartmental Knee');
    // The sample's steps and cart are not shown for the account's procedure.
    await run.page.getByText('No steps added yet.').waitFor();
    run.assertClean();
  });

  test('a search opens the headers it matches', async () => {
    const tree = run.page.getByRole('tree', { name: 'Procedures' });
    // Both headers closed first, so only the search can open them.
    for (const name of ['KNEE', 'HAND']) {
      const header = tree.locator('.tree-header', { hasText: name });
      if ((await header.getAttribute('aria-expanded')) === 'true') await header.click();
      await expect.poll(() => header.getAttribute('aria-expanded')).toBe('false');
    }
    await run.page.getByRole('textbox', { name: 'Search procedures' }).fill('release');
    await expect.poll(headers).toEqual(['HAND']);
    await expect.poll(() => tree.locator('.tree-header', { hasText: 'HAND' }).getAttribute('aria-expanded')).toBe('true');
    await tree.getByRole('treeitem', { name: 'Trigger Finger Release', exact: true }).waitFor();
    await run.page.getByRole('textbox', { name: 'Search procedures' }).fill('knee');
    await expect.poll(headers).toEqual(['KNEE']);
    expect(await tree.getByRole('treeitem').allTextContents()).toEqual(['Medial Unicompartmental Knee', 'Knee Scope']);
    await run.page.getByRole('textbox', { name: 'Search procedures' }).fill('');
    run.assertClean();
  });
});
