// The procedure tree in the real window, signed in on a private backend:
// adding a specialty and procedures (the codes the name names exactly ticked),
// rename, group, move, a drag, a specialty deletion counted with the cloud,
// and a restart that keeps order and groups.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../../src/lib/testing/localCloud';
import { SelvaneApp, waitFor } from '../harness';
import { ProcedureTreePage } from '../pages/procedureTree';

let cloud: LocalCloud;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(() => cloud?.stop());

const SHOTS = process.env.SELVANE_E2E_SHOTS ?? join(process.cwd(), 'build', 'e2e-shots');

async function signIn(app: SelvaneApp, me: SignedIn): Promise<void> {
  const wd = app.session;
  const email = await waitFor('the sign-in form', async () => (await wd.findByScript('return document.querySelector(\'input[type="email"]\')')) ?? undefined);
  await wd.sendKeys(email, me.email);
  await wd.sendKeys(await wd.findElement('input[type="password"]'), me.password);
  await wd.click(await wd.findElement('button[type="submit"]'));
}

async function launch(home?: SelvaneApp['home']): Promise<SelvaneApp> {
  return SelvaneApp.launch({
    home,
    env: { SELVANE_CLOUD_URL: cloud.server.url, SELVANE_CLOUD_ANON_KEY: cloud.server.anonKey },
  });
}

async function shot(app: SelvaneApp, name: string, width: number, height: number): Promise<void> {
  await app.session.setWindowRect({ width, height });
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `${name}-${width}x${height}.png`), await app.session.screenshot());
}

describe.skipIf(!hasCloudServer)('the procedure tree', () => {
  test('add, rename, group, move, drag and delete; a restart keeps order and groups', async () => {
    const me = await cloud.signedIn(`tree-${Date.now()}@example.com`);
    cloud.server.sql(
      `update public.profiles set name = 'Dr Ana', role = 'Attending', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${me.userId}'`,
    );
    let app = await launch();
    try {
      await signIn(app, me);
      const tree = new ProcedureTreePage(app);
      await tree.waitForTree();
      await tree.addSpecialty('Knee');
      await tree.addSpecialty('Hand');
      await tree.expandHeader('Knee');
      await tree.expandHeader('Hand');

      const ticks = await tree.openAddProcedure('Total Knee Arthroplasty', 'Knee');
      // Only the primary operation's own code starts ticked; the revision and removal codes are offered unticked.
      expect(ticks).toEqual([
        { code: '27447', checked: true },
        { code: '27486', checked: false },
        { code: '27487', checked: false },
        { code: '27488', checked: false },
      ]);
      // Nothing under "Add" moves when the name field loses focus, so one pointer press adds.
      const focused = await tree.addButtonBox();
      await tree.blurField();
      expect(await tree.addButtonBox()).toEqual(focused);
      await tree.focusField('Procedure name');
      await tree.pressAddProcedure();
      await tree.element('.tree-proc', 'Total Knee Arthroplasty');
      for (const [name, specialty] of [
        ['Knee Arthroscopy', 'Knee'],
        ['Carpal Tunnel Release', 'Hand'],
      ]) {
        await tree.openAddProcedure(name, specialty);
        await tree.submitAddProcedure();
      }
      await tree.waitForLines(['KNEE (2)', '  Total Knee Arthroplasty', '  Knee Arthroscopy', 'HAND (1)', '  Carpal Tunnel Release']);

      await tree.procedureMenu('Knee Arthroscopy', 'Rename');
      await tree.waitForDialog('Rename Procedure');
      await tree.type('Name', 'Knee Scope', { replace: true, enter: true });
      await tree.procedureMenu('Knee Scope', 'Add to Group');
      await tree.waitForDialog('Set Subcategory Group');
      await tree.type('Group name', 'Arthroscopy', { enter: true });
      await tree.procedureMenu('Carpal Tunnel Release', 'Move to Specialty…');
      await tree.dialogButton('Knee');
      await tree.waitForLines([
        'KNEE (3)',
        '  [Arthroscopy] (1)',
        '    Knee Scope',
        '  Total Knee Arthroplasty',
        '  Carpal Tunnel Release',
        'HAND (0)',
      ]);
      await tree.drag('Carpal Tunnel Release', 'Total Knee Arthroplasty');
      await tree.waitForLines([
        'KNEE (3)',
        '  [Arthroscopy] (1)',
        '    Knee Scope',
        '  Carpal Tunnel Release',
        '  Total Knee Arthroplasty',
        'HAND (0)',
      ]);
      await shot(app, 'procedure-tree', 1024, 700);
      await shot(app, 'procedure-tree', 1400, 900);

      // Another device of the account filed a procedure under Hand that this one never pulled.
      const handId = await waitFor('Hand in the cloud', async () => {
        const rows = cloud.read<{ id: string }>(`select id from public.sync_subspecialties where user_id = '${me.userId}' and name = 'Hand'`);
        return rows[0]?.id;
      });
      const { error } = await me.clients.main
        .from('sync_procedures')
        .upsert({ user_id: me.userId, id: 'wrist_scope', subspecialty_id: handId, name: 'Wrist Scope', deleted: false });
      expect(error).toBeNull();
      await tree.headerMenu('Hand', 'Delete Specialty');
      await waitFor('the cloud count', async () =>
        (await tree.dialog())?.text === 'Delete "Hand" and its 1 procedure? This cannot be undone.' ? true : undefined,
      );
      await tree.dialogButton('Delete');
      await tree.waitForLines(['KNEE (3)', '  [Arthroscopy] (1)', '    Knee Scope', '  Carpal Tunnel Release', '  Total Knee Arthroplasty']);
      await waitFor('the tombstone', async () =>
        cloud.read<{ deleted: boolean }>(`select deleted from public.sync_procedures where user_id = '${me.userId}' and id = 'wrist_scope'`)[0]
          ?.deleted
          ? true
          : undefined,
      );

      const home = app.home;
      await app.close();
      app = await launch(home);
      const again = new ProcedureTreePage(app);
      if (!(await app.evaluate<boolean>('return !!document.querySelector(\'[role="tree"]\')'))) {
        const form = await app.evaluate<boolean>('return !!document.querySelector(\'input[type="email"]\')');
        if (form) await signIn(app, me);
      }
      await again.waitForTree();
      await again.expandHeader('Knee');
      await again.waitForLines(['KNEE (3)', '  [Arthroscopy] (1)', '    Knee Scope', '  Carpal Tunnel Release', '  Total Knee Arthroplasty']);
    } finally {
      await app.close();
    }
  });
});
