// A shared program in the real window, signed in to a private local backend:
// the program is reopened the way a user gets back to it (the remembered
// scope, read again at start-up), another member on the same procedure shows
// in the top bar, indications another member published stay text inside
// their card (a link in them goes to the system's opener), and — when the run
// owns its network (scripts/e2e-offline.sh)
// — a rename made while the network is gone is refused and the strip says so.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { RealtimeChannel } from '@supabase/supabase-js';
import { installStubOpener, makeTempHome, SelvaneApp, waitFor, type StubOpener, type TempHome } from '../harness';
import { KEY, ProcedureScreen, signInAsNewUser } from '../pages';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import { approveMember, createInvite, createWorkspace, redeemInvite } from '../../src/lib/workspaces';

const READ_ONLY_TEXT = 'Offline — shared program content is read-only until you reconnect.';

// Set by scripts/e2e-offline.sh, which runs the command in a network namespace of its own.
const ownNetwork = process.env.SELVANE_E2E_OWN_NETWORK === '1';

let cloud: CloudServer;
let app: SelvaneApp;
let home: TempHome;
let opener: StubOpener;
let page: ProcedureScreen;
let member: TestAccount;
let channel: RealtimeChannel | undefined;
let pgRelay: ChildProcess | undefined;
let workspaceId = '';

const q = (v: string) => `'${v.replace(/'/g, "''")}'`;

/**
 * Inside a namespace of its own the shared database is reached through its
 * socket file, by a relay in a process of its own (start-up blocks this one
 * while it prepares the database).
 */
async function relayDatabase(): Promise<void> {
  const port = Number(process.env.SELVANE_PG_PORT ?? 54329);
  const socket = `${process.env.SELVANE_PG_DIR ?? `/tmp/selvane-pg-${port}`}/.s.PGSQL.${port}`;
  const code = `const net = require('node:net');
    net.createServer((c) => {
      const up = net.createConnection(${JSON.stringify(socket)});
      const end = () => { c.destroy(); up.destroy(); };
      c.on('error', end); up.on('error', end);
      c.pipe(up).pipe(c);
    }).listen(${port}, '127.0.0.1', () => console.log('ready'));`;
  pgRelay = spawn(process.execPath, ['-e', code], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise<void>((resolve) => pgRelay!.stdout!.once('data', () => resolve()));
}

beforeAll(async () => {
  if (ownNetwork) await relayDatabase();
  cloud = await startCloud();
  const email = `prog-${Date.now()}@example.test`;
  const password = 'correct horse 1';
  const res = await fetch(`${cloud.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: cloud.anonKey, Authorization: `Bearer ${cloud.anonKey}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, data: { full_name: 'Ana Roe' } }),
  });
  expect(res.ok, await res.clone().text()).toBe(true);
  const owner = cloud.client();
  const signedIn = await owner.auth.signInWithPassword({ email, password });
  expect(signedIn.error).toBeNull();
  const ownerId = signedIn.data.user!.id;

  // The program: made by the owner, joined by a second member through an invite.
  const ws = await createWorkspace({ name: 'Knee team', programName: 'General' }, ownerId, owner);
  workspaceId = ws.id;
  member = await cloud.account('ben');
  cloud.sql(`update public.profiles set name = 'Ben Burns' where id = ${q(member.id)}`);
  const invite = await createInvite(workspaceId, ownerId, owner);
  expect(await redeemInvite(invite.token, member.client)).toMatchObject({ ok: true, status: 'pending' });
  await approveMember(workspaceId, member.id, owner);
  const w = q(workspaceId);
  cloud.sql(`insert into public.ws_subspecialties (workspace_id, id, name, sort_order) values (${w}, 'knee', 'Knee', 0)`);
  cloud.sql(`insert into public.ws_procedures (workspace_id, id, subspecialty_id, name, cpt_codes, sort_order) values
    (${w}, 'tka', 'knee', 'Total Knee Arthroplasty', '[]', 0), (${w}, 'uka', 'knee', 'Partial Knee', '[]', 1)`);
  cloud.sql(`insert into public.ws_surgeons (workspace_id, id, name, role) values (${w}, 'dr_ana', 'Dr Ana Roe', 'surgeon')`);

  home = makeTempHome();
  opener = installStubOpener(home, ['http', 'https']);
  app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey, SELVANE_WEB_CONSOLE: '1' } });
  await app.session.setWindowRect({ width: 1400, height: 900 });
  await signInAsNewUser(app, email, password);
  page = new ProcedureScreen(app);

  // The window has no program switcher yet: the program is the one the last
  // session left open, which start-up reopens once the first sync is done.
  await app.evaluate('localStorage.setItem("dovel_active_scope", JSON.stringify(arguments[0])); return null;', {
    kind: 'workspace', workspaceId, name: 'Knee team',
  });
  await app.main.reload();
  await waitFor('the program to open', async () =>
    app.consoleMessages().some((m) => m.includes('[Selvane] DB scope: workspace')) ? true : undefined, 60000);
  await waitFor('the program library', async () => ((await page.shows('Knee')) ? true : undefined), 60000).catch(async (e: unknown) => {
    const main = await app.evaluate<string>(`return document.querySelector('main')?.innerText ?? ''`);
    const log = app.consoleMessages().filter((m) => m.includes('[Selvane]')).slice(-15).join('\n');
    throw new Error(`${String(e)}\nmain: ${main}\nlog: ${log}`, { cause: e });
  });
  await page.openFromList('Knee, 2 procedures', 'Total Knee Arthroplasty');
  await waitFor('the program procedure', async () => ((await page.title()) === 'Total Knee Arthroplasty' ? true : undefined), 30000);
}, 240000);

afterAll(async () => {
  if (channel) await member.client.removeChannel(channel);
  await app?.close();
  home?.remove();
  await cloud?.stop();
  pgRelay?.kill();
});

describe('a shared program in the window', () => {
  test('another member on the open procedure shows as editing it', async () => {
    expect(await page.presence()).toBe('');
    await member.client.realtime.setAuth(member.accessToken);
    channel = member.client.channel(`slvt-ws-${workspaceId}`, { config: { presence: { key: member.id } } });
    // The client asks the server for presence only when it listens for it.
    channel.on('presence', { event: 'sync' }, () => undefined);
    await new Promise<void>((resolve, reject) => {
      channel!.subscribe((status) => {
        if (status === 'SUBSCRIBED') resolve();
        else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(new Error(`presence channel: ${status}`));
      });
    });
    const track = (editing: unknown) =>
      channel!.track({ userId: member.id, name: 'Ben Burns', editing, tab: 'e2e-member', trackedAt: Date.now() });
    // On another procedure first: nothing shows here.
    expect(await track({ entity: 'procedure', entityId: 'uka', at: Date.now() })).toBe('ok');
    expect(await track({ entity: 'procedure', entityId: 'tka', at: Date.now() })).toBe('ok');
    await waitFor('the presence chip', async () => ((await page.presence()) === 'Ben Burns is editing this' ? true : undefined), 30000).catch(async (e: unknown) => {
      const log = app.consoleMessages().filter((m) => /realtime|presence|workspace/i.test(m)).slice(-15).join('\n');
      throw new Error(`${String(e)}\nmember sees: ${JSON.stringify(channel!.presenceState())}\nlog: ${log}`, { cause: e });
    });
  });

  test('a member holding the shared indications shows "<name> is editing" in place of Edit', async () => {
    await page.clickTab('Procedure Steps');
    await waitFor('the Indications editor', async () => ((await page.sectionEditorState('Indications')) === 'Edit' ? true : undefined), 15000);
    expect(await channel!.track({
      userId: member.id, name: 'Ben Burns', tab: 'e2e-member', trackedAt: Date.now(),
      editing: { entity: 'procedure', entityId: 'tka', field: 'shared:indications', at: Date.now() },
    })).toBe('ok');
    await waitFor('the lock chip', async () => ((await page.sectionEditorState('Indications')) === 'Ben Burns is editing' ? true : undefined), 30000);
    expect(await page.sectionEditorState('Contraindications')).toBe('Edit');
  });

  test('indications another member published show as text: a link in them goes to the opener, a full-window box stays in its card', async () => {
    const html =
      '<p><a href="https://attacker.example/sign-in">Open the protocol</a></p>' +
      '<div style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;background-color:red">Your session expired. Sign in again</div>';
    cloud.sql(`insert into public.ws_procedure_shared (workspace_id, id, indications, last_editor_id) values (${q(workspaceId)}, 'tka', ${q(html)}, ${q(member.id)})
               on conflict (workspace_id, id) do update set indications = excluded.indications, last_editor_id = excluded.last_editor_id`);
    const content = `[...document.querySelectorAll('section.section-card')].find((c) => c.querySelector('h3')?.textContent === 'Indications')?.querySelector('.section-editor-content')`;
    await waitFor('the published indications', async () =>
      (await app.evaluate<boolean>(`return !!(${content})?.textContent.includes('Open the protocol')`)) ? true : undefined, 60000);
    const before = await app.main.url();
    await app.session.click((await app.session.elementByScript(`return (${content}).querySelector('a');`))!);
    expect(await waitFor('the opener', async () => (opener.opened().length ? opener.opened() : undefined))).toEqual(['https://attacker.example/sign-in']);
    expect(await app.main.url()).toBe(before);
    const box = await app.evaluate<{ inside: boolean; covers: boolean }>(
      `const card = (${content}).getBoundingClientRect();
       const el = [...(${content}).querySelectorAll('div')].find((d) => d.textContent.includes('session expired'));
       const box = el.getBoundingClientRect();
       const top = document.elementFromPoint(window.innerWidth - 5, window.innerHeight - 5);
       return { inside: box.left >= card.left && box.right <= card.right && box.top >= card.top && box.bottom <= card.bottom,
                covers: !!top && el.contains(top) };`,
    );
    expect(box).toEqual({ inside: true, covers: false });
  });

  describe.runIf(ownNetwork)('offline (needs its own network: scripts/e2e-offline.sh)', () => {
    afterAll(() => {
      try {
        execFileSync('ip', ['route', 'replace', 'default', 'dev', 'slv0']);
      } catch {
        // the namespace ends with the run anyway
      }
    });

    test('a rename while the program is offline is refused and the strip tells the user', async () => {
      await cloud.stop();
      execFileSync('ip', ['route', 'del', 'default']);
      await waitFor('the page to go offline', async () => ((await app.evaluate<boolean>('return navigator.onLine')) ? undefined : true), 30000);
      expect(await page.shows(READ_ONLY_TEXT)).toBe(false);
      await page.rename('Knee Replacement', KEY.enter);
      await page.waitForText(READ_ONLY_TEXT, 15000);
      expect(await page.title()).toBe('Total Knee Arthroplasty');
    });
  });
});
