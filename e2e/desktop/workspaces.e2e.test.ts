// Programs in the real window, signed in on a private backend: a program is
// created from the switcher's manager (with the one-time sharing notice), the
// window switches into it and back, and a procedure published from the
// sidebar's right-click menu is then found in the program. Pictures of the
// switcher, the manager and the publish dialog at both window sizes go to
// build/e2e-shots (or $SELVANE_E2E_SHOTS).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud } from '../../src/lib/testing/localCloud';
import { SelvaneApp, waitFor } from '../harness';
import { ProcedureScreen, ProgramDialogPage, PublishDialogPage, SCREEN_SIZES, WorkspaceSwitcherPage, atSize, fitsWindow } from '../pages';
import { ProcedureTreePage } from '../pages/procedureTree';
import { approveMember, buildInviteLink, createInvite, redeemInvite } from '../../src/lib/workspaces';

const SHOTS = process.env.SELVANE_E2E_SHOTS ?? join(process.cwd(), 'build', 'e2e-shots');

let cloud: LocalCloud;
let app: SelvaneApp | undefined;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(async () => {
  await app?.close();
  await cloud?.stop();
});

async function shots(name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  for (const [w, h] of SCREEN_SIZES) {
    await atSize(app!, w, h);
    await new Promise((r) => setTimeout(r, 300));
    expect(await fitsWindow(app!)).toBe(true);
    writeFileSync(join(SHOTS, `${name}-${w}x${h}.png`), await app!.session.screenshot());
  }
}

describe.skipIf(!hasCloudServer)('programs in the window', () => {
  test('create a program, switch into it and back, publish a procedure and find it there', async () => {
    const me = await cloud.signedIn(`programs-${Date.now()}@example.com`);
    cloud.server.sql(
      `update public.profiles set name = 'Dr Ana Roe', role = 'Attending', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${me.userId}'`,
    );
    app = await SelvaneApp.launch({ env: { SELVANE_CLOUD_URL: cloud.server.url, SELVANE_CLOUD_ANON_KEY: cloud.server.anonKey } });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    const wd = app.session;
    const email = await waitFor('the sign-in form', async () => (await wd.findByScript('return document.querySelector(\'input[type="email"]\')')) ?? undefined);
    await wd.sendKeys(email, me.email);
    await wd.sendKeys(await wd.findElement('input[type="password"]'), me.password);
    await wd.click(await wd.findElement('button[type="submit"]'));

    const tree = new ProcedureTreePage(app);
    await tree.waitForTree();
    await tree.addSpecialty('Knee');
    await tree.expandHeader('Knee');
    await tree.openAddProcedure('Total Knee Arthroplasty', 'Knee');
    await tree.submitAddProcedure();
    await tree.waitForLines(['KNEE (1)', '  Total Knee Arthroplasty']);

    const switcher = new WorkspaceSwitcherPage(app);
    await switcher.waitForLabel('My Vault');
    expect(await switcher.menuRows()).toEqual(['✓ My Vault', 'Manage programs…']);
    await switcher.openManager();
    const manager = await new ProgramDialogPage(app).waitUntilShown();
    expect(await manager.shows('You are not in any shared programs yet.')).toBe(true);
    await manager.tab('Create');
    await manager.createProgram('Knee Program', 'St. Elsewhere', { atConsent: () => shots('sharing-consent') });
    await manager.waitForNotice('Program created — you are its owner.');
    expect(await manager.detailName()).toBe('Knee Program');
    await waitFor('the member list', async () => ((await manager.members()).length === 1 ? true : undefined));
    expect(await manager.members()).toEqual([expect.stringMatching(/^Dr Ana Roe ?you .*OWNER$/)]);
    // A link made here and used by a colleague: the owner sees who used it.
    await manager.makeInviteLink();
    await manager.waitForNotice('Invite link created.');
    const [{ token }] = cloud.read<{ token: string }>(`select i.token from workspace_invites i join workspaces w on w.id = i.workspace_id where w.name = 'Knee Program' and not i.revoked`);
    const colleague = await cloud.signedIn(`colleague-${Date.now()}@example.com`);
    cloud.server.sql(`update public.profiles set name = 'Dr Cy Vale' where id = '${colleague.userId}'`);
    expect((await redeemInvite(token, colleague.clients.main)).ok).toBe(true);
    await manager.close();
    await switcher.openManager();
    await manager.waitUntilShown();
    await manager.openProgram('Knee Program');
    await waitFor('the use of the link', async () => ((await manager.inviteUses()).length === 1 ? true : undefined));
    expect(await manager.inviteUses()).toEqual(['Dr Cy Vale used this link just now']);
    await shots('program-manager');
    await manager.close();

    expect(await switcher.menuRows()).toEqual(['✓ My Vault', 'Programs', 'Knee Program OWNER', 'Manage programs…']);
    await shots('workspace-switcher-menu');
    await switcher.choose('Knee Program');
    await tree.waitForLines([]);
    await switcher.choose('My Vault');
    await tree.waitForLines(['KNEE (1)', '  Total Knee Arthroplasty']);

    const publish = await new PublishDialogPage(app).openForProcedure('Total Knee Arthroplasty');
    expect([await publish.title(), await publish.targets()]).toEqual(['Publish to Program', ['Knee Program']]);
    await shots('publish-dialog');
    await publish.chooseTarget('Knee Program');
    expect(await publish.waitForResult()).toBe('Copied “Total Knee Arthroplasty”.');
    await shots('publish-result');
    expect(await switcher.label()).toBe('My Vault');
    await publish.openDestination('Open in program');
    await switcher.waitForLabel('Knee Program');
    // The program's own library, its specialty expanded for the procedure it opened.
    await tree.expandHeader('Knee');
    await tree.waitForLines(['KNEE (1)', '  Total Knee Arthroplasty']);
    expect(await new ProcedureScreen(app).title()).toBe('Total Knee Arthroplasty');
    await shots('workspace-switcher-program');
    expect(cloud.read(`select action, detail from workspace_activity where actor_id = '${me.userId}'`)).toEqual([
      { action: 'published', detail: 'Total Knee Arthroplasty' },
    ]);
  });

  test('join a program with an invite link, wait for approval, then open it', async () => {
    await app?.close();
    const owner = await cloud.signedIn(`owner-${Date.now()}@example.com`);
    const { data, error } = await owner.clients.main.from('workspaces').insert({ name: 'Hand Program', owner_id: owner.userId }).select('id').single();
    expect(error).toBeNull();
    const programId = String((data as { id: string }).id);
    const invite = await createInvite(programId, owner.userId, owner.clients.main);
    const me = await cloud.signedIn(`joiner-${Date.now()}@example.com`);
    cloud.server.sql(
      `update public.profiles set name = 'Dr Ben Burns', role = 'Fellow', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${me.userId}'`,
    );
    app = await SelvaneApp.launch({ env: { SELVANE_CLOUD_URL: cloud.server.url, SELVANE_CLOUD_ANON_KEY: cloud.server.anonKey } });
    await app.session.setWindowRect({ width: 1400, height: 900 });
    const wd = app.session;
    const email = await waitFor('the sign-in form', async () => (await wd.findByScript('return document.querySelector(\'input[type="email"]\')')) ?? undefined);
    await wd.sendKeys(email, me.email);
    await wd.sendKeys(await wd.findElement('input[type="password"]'), me.password);
    await wd.click(await wd.findElement('button[type="submit"]'));

    const switcher = new WorkspaceSwitcherPage(app);
    await switcher.waitForLabel('My Vault');
    await switcher.openManager();
    const manager = await new ProgramDialogPage(app).waitUntilShown();
    await manager.joinWith(buildInviteLink(invite.token, `${cloud.server.url}/site`));
    await manager.acceptConsent('Continue');
    await manager.waitForNotice('Request sent. An admin of that program has to approve you before you can see its content.');
    // Until approved the program's row is not readable: it lists under a stand-in name.
    await manager.waitForText('Pending workspace');
    await manager.close();
    expect(await switcher.menuRows()).toEqual(['✓ My Vault', 'Awaiting approval', 'Pending workspace', 'Manage programs…']);

    await approveMember(programId, me.userId, owner.clients.main);
    await switcher.openManager();
    await manager.waitUntilShown();
    await manager.waitForText('Hand Program');
    await manager.close();
    await switcher.choose('Hand Program');
  });
});
