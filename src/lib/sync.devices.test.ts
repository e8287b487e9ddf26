// Two devices end to end: each its own process, bridge host, vault, browser
// storage and key, both signed in against one selvane-cloud that caps every
// answer at 100 rows.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { twoDevices, type Device } from './testing/twoDevices';

const SERVER = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const HOST = fileURLToPath(new URL('../../build/native/selvane-bridge-host', import.meta.url));
const built = existsSync(SERVER) && existsSync(HOST);

type Row = Record<string, unknown>;
const steps = (d: Device, proc: string) =>
  d.call<Row[]>('query', 'SELECT step_text FROM procedure_steps WHERE procedure_id = ? ORDER BY step_number', [proc]);
const texts = async (d: Device, rows: Row[], col: string) => d.call<string[]>('decrypt', rows.map((r) => String(r[col])));
const overviewOf = async (d: Device, proc: string) => {
  const rows = await d.call<Row[]>('query', 'SELECT overview FROM procedure_shared WHERE procedure_id = ?', [proc]);
  return rows.length ? (await texts(d, rows, 'overview'))[0] : null;
};

describe.skipIf(!built)('two devices against selvane-cloud (skipped: build/cloud/selvane-cloud or the bridge host is not built)', () => {
  let cloud: CloudServer;
  let devices: Device[] = [];
  beforeAll(async () => {
    cloud = await startCloud({ SELVANE_CLOUD_MAX_ROWS: '100' });
  });
  afterAll(async () => {
    await cloud?.stop();
  });
  const pair = async (separate = false) => {
    const a = await cloud.account('a');
    const b = separate ? await cloud.account('b') : a;
    const ds = await twoDevices(cloud, a, b);
    devices.push(...ds);
    return { devices: ds, a, b };
  };
  const stopAll = async () => {
    await Promise.all(devices.map((d) => d.stop()));
    devices = [];
  };

  const scenarios: [string, () => Promise<void>][] = [
    [
      "an edit on A reaches B by its realtime event; B's envelopes differ from A's but decrypt to the same text",
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await b.call('pull');
        await b.call('watch');
        await b.waitFor<Row[]>('pulls', [], (p) => p.some((x) => x.reason === 'realtime' && x.done)); // the "subscribed" pull
        const before = (await b.call<Row[]>('pulls')).length;
        await a.call('setOverview', 'tka', 'Resurface the knee.');
        await a.call('setSteps', 'tka', 'ana', ['Incision', 'Exposure']);
        await b.waitFor<string | null>('decrypt', [[]], () => true);
        await b.waitFor<Row[]>('pulls', [], (p) => p.length > before && p.slice(before).every((x) => x.done), 20_000);
        await b.waitFor<Row[]>('query', ["SELECT COUNT(*) AS n FROM procedure_steps WHERE procedure_id = 'tka'"], (r) => Number(r[0].n) === 2, 20_000);
        const [envA] = await a.call<Row[]>('query', "SELECT overview FROM procedure_shared WHERE procedure_id = 'tka'");
        const [envB] = await b.call<Row[]>('query', "SELECT overview FROM procedure_shared WHERE procedure_id = 'tka'");
        expect(String(envA.overview)).toMatch(/^kzenc1:/);
        expect(String(envB.overview)).toMatch(/^kzenc1:/);
        expect(envB.overview).not.toBe(envA.overview);
        expect(await overviewOf(b, 'tka')).toBe('Resurface the knee.');
        expect(await texts(b, await steps(b, 'tka'), 'step_text')).toEqual(['Incision', 'Exposure']);
      },
    ],
    [
      'deleting a procedure, shortening steps 5 → 3 and clearing them all converge on B',
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await a.call('library', 'tha', 'ana');
        await a.call('setSteps', 'tka', 'ana', ['1', '2', '3', '4', '5']);
        await b.call('pull');
        expect((await steps(b, 'tka')).length).toBe(5);
        await a.call('setSteps', 'tka', 'ana', ['1', '2', '3']);
        await b.call('pull');
        expect(await texts(b, await steps(b, 'tka'), 'step_text')).toEqual(['1', '2', '3']);
        await a.call('setSteps', 'tka', 'ana', []);
        await b.call('pull');
        expect(await steps(b, 'tka')).toEqual([]);
        await a.call('deleteProcedure', 'tha');
        await b.call('pull');
        expect(await b.call<Row[]>('query', "SELECT id FROM procedures ORDER BY id")).toEqual([{ id: 'tka' }]);
      },
    ],
    [
      "rows written on A while B's pull runs are on B after the next incremental pull",
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await b.call('pull');
        await b.call('pullPausedAt', 'sync_custom_sections');
        // One row for a stage B has passed, one for a stage still ahead of it.
        await a.call('setOverview', 'tka', 'Written during the pull');
        await a.call('addNoteSection', 'n1', 'Written after it');
        await b.call('resumePull');
        expect(await b.call<Row[]>('query', 'SELECT name FROM note_sections')).toEqual([{ name: 'Written after it' }]);
        await b.call('pull');
        expect(await overviewOf(b, 'tka')).toBe('Written during the pull');
      },
    ],
    [
      "B's typing during the 1,500 ms delay is kept when A's older copy arrives, and then reaches A",
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await b.call('pull');
        await a.call('setOverview', 'tka', 'older text from A');
        await b.call('setOverview', 'tka', 'newer text typed on B', true);
        await b.call('pull');
        expect(await overviewOf(b, 'tka')).toBe('newer text typed on B');
        await b.waitFor<Row[]>('query', ['SELECT COUNT(*) AS n FROM sync_outbox'], () => true);
        await new Promise((r) => setTimeout(r, 2000)); // the delay ends; B pushes
        await a.call('pull');
        await b.call('pull');
        expect([await overviewOf(a, 'tka'), await overviewOf(b, 'tka')]).toEqual(['newer text typed on B', 'newer text typed on B']);
      },
    ],
    [
      "program members see each other's presence and editing target; clearing it publishes editing null",
      async () => {
        const { devices: [a, b], a: accA, b: accB } = await pair(true);
        const [ws] = cloud.sql(`insert into public.workspaces (name, owner_id) values ('Team', '${accA.id}') returning id`).split('\n');
        cloud.sql(`insert into public.workspace_members (workspace_id, user_id, role, status) values ('${ws}', '${accB.id}', 'member', 'active')`);
        // Presence names come from the accounts' profiles, whatever a socket claims.
        cloud.sql(`update public.profiles set name = case when id = '${accA.id}' then 'Ana' else 'Ben' end where id in ('${accA.id}', '${accB.id}')`);
        await a.call('enterWorkspace', ws);
        await b.call('enterWorkspace', ws);
        await a.call('joinWorkspace', ws, 'Ana');
        await b.call('joinWorkspace', ws, 'Ben');
        const both = (list: Row[]) => list.length === 2;
        await a.waitFor<Row[]>('presence', [], both);
        await b.waitFor<Row[]>('presence', [], both);
        await a.call('editing', { entity: 'procedure', entityId: 'tka', field: 'overview' });
        const editors = await b.waitFor<Row[]>('editorsOf', ['procedure', 'tka'], (e) => e.length === 1);
        expect(editors[0]).toMatchObject({ userId: accA.id, name: 'Ana', editing: { entity: 'procedure', entityId: 'tka', field: 'overview' } });
        expect(await a.call('editorsOf', 'procedure', 'tka')).toEqual([]);
        await a.call('editing', null);
        const list = await b.waitFor<Row[]>('presence', [], (l) => l.some((p) => p.userId === accA.id && p.editing === null));
        expect(list.find((p) => p.userId === accA.id)).toMatchObject({ name: 'Ana', editing: null, at: 0 });
      },
    ],
    [
      "B's drifted steps and a step written straight into the database with an old stamp are set right by B's next incremental pull",
      async () => {
        const { devices: [a, b], a: acc } = await pair();
        await a.call('library', 'tka', 'ana');
        await a.call('setSteps', 'tka', 'ana', ['1', '2', '3']);
        await b.call('pull');
        await b.call('execute', "UPDATE procedure_steps SET step_text = 'drifted' WHERE step_number = 2");
        cloud.sql(`insert into public.sync_procedure_steps (user_id, id, procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted, updated_at)
          values ('${acc.id}', 'tka__ana__4', 'tka', 'ana', 4, 'Four', 0, '', 0, '2000-01-01T00:00:00Z')`);
        await b.call('pull');
        expect(await texts(b, await steps(b, 'tka'), 'step_text')).toEqual(['1', '2', '3', 'Four']);
      },
    ],
    [
      "B restores a backup older than A's edit: B's next pull brings A's value and the cloud keeps it",
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await a.call('setOverrideField', 'tka', 'ana', 'setup', 'Supine, as first written');
        await b.call('pull');
        const file = await b.call<string>('backup');
        await a.call('setOverrideField', 'tka', 'ana', 'setup', 'Lateral, as A wrote later');
        // B's pull mark passes A's edit; the restored vault is older than that mark.
        await b.call('pull');
        await b.call('restore', file);
        expect(await b.call<Row>('override', 'tka', 'ana')).toMatchObject({ setup: 'Supine, as first written' });
        expect(await b.call<Row[]>('query', 'SELECT COUNT(*) AS n FROM sync_outbox')).toEqual([{ n: 0 }]);
        await b.call('pull');
        await b.call('push');
        await a.call('pull');
        expect([await a.call<Row>('override', 'tka', 'ana'), await b.call<Row>('override', 'tka', 'ana')]).toMatchObject([
          { setup: 'Lateral, as A wrote later' },
          { setup: 'Lateral, as A wrote later' },
        ]);
      },
    ],
    [
      'with a row cap of 100, a full pull brings all 250 steps',
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await a.call('setSteps', 'tka', 'ana', Array.from({ length: 250 }, (_, k) => `Step ${k + 1}`));
        await b.call('pull');
        const got = await texts(b, await steps(b, 'tka'), 'step_text');
        expect(got.length).toBe(250);
        expect(got[249]).toBe('Step 250');
      },
    ],
    [
      "an idle device keeps pulling by the real realtime events while another device edits every 2 s",
      async () => {
        const { devices: [a, b] } = await pair();
        await a.call('library', 'tka', 'ana');
        await b.call('pull');
        await b.call('watch');
        await b.waitFor<Row[]>('pulls', [], (p) => p.some((x) => x.reason === 'realtime' && x.done)); // the "subscribed" pull
        const since = Date.now();
        const during = async () => (await b.call<Row[]>('pulls')).filter((x) => x.reason === 'realtime' && Number(x.at) >= since);
        // A keeps editing (the stream each event of which used to put B's pull off again) until B
        // has begun three pulls of its own during the stream; a pull waits at most 10 s for its
        // first unpulled event, so three come within about 30 s; at most 25 edits are made.
        let edits = 0;
        while ((await during()).length < 3 && edits < 25) {
          await a.call('setOverview', 'tka', `Edit ${++edits}`);
          await new Promise((r) => setTimeout(r, 2000)); // the stream's rhythm, not a wait for B
        }
        expect((await during()).length, `B's realtime pulls during ${edits} edits`).toBeGreaterThanOrEqual(3);
        // And the stream's last edit arrives by the next of them.
        await a.call('setOverview', 'tka', 'Last edit');
        await b.waitFor<Row | null>('shared', ['tka'], (r) => r?.overview === 'Last edit', 30_000);
      },
    ],
  ];

  it.each(scenarios)('%s', async (_name, run) => {
    try {
      await run();
    } finally {
      await stopAll();
    }
  }, 90_000);
});
