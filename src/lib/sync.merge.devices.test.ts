// Three devices of one account against selvane-cloud: edits are ordered by
// when they were made, field by field, not by when they arrived. Each device
// reads a wall clock the test sets, so the order of the edits is the test's.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { startDevice, type Device } from './testing/twoDevices';
import { seededRandom } from './testing/seeded';

const SERVER = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const HOST = fileURLToPath(new URL('../../build/native/selvane-bridge-host', import.meta.url));
const built = existsSync(SERVER) && existsSync(HOST);

type Row = Record<string, unknown>;

describe.skipIf(!built)('three devices, one library (skipped: build/cloud/selvane-cloud or the bridge host is not built)', () => {
  let cloud: CloudServer;
  let a: Device;
  let b: Device;
  let c: Device;
  let serial = 0;
  // Later than every stamp the devices made from the real clock while setting up.
  let base = 0;
  let tick = 0;
  /** Sets the device's clock to the next moment of the test's one timeline. */
  const at = (d: Device) => d.call('setClock', base + ++tick * 10);

  beforeAll(async () => {
    cloud = await startCloud();
    const acc = await cloud.account('merge');
    [a, b, c] = await Promise.all(['A', 'B', 'C'].map((n) => startDevice(n, cloud)));
    await Promise.all([a, b, c].map((d) => d.call('signIn', acc.email, acc.password)));
    base = Date.now() + 3_600_000;
  }, 120_000);
  afterAll(async () => {
    await Promise.all([a, b, c].map((d) => d?.stop()));
    await cloud?.stop();
  });

  /** A procedure and surgeon of their own for one test, on every device. */
  async function library(): Promise<{ proc: string; dr: string }> {
    const proc = `p${++serial}`;
    const dr = `dr${serial}`;
    await a.call('library', proc, dr);
    await Promise.all([b.call('pull'), c.call('pull')]);
    return { proc, dr };
  }
  const fieldsOf = async (d: Device, proc: string, dr: string, names: string[]) => {
    const o = (await d.call<Row | null>('override', proc, dr)) ?? {};
    return Object.fromEntries(names.map((n) => [n, o[n] ?? null]));
  };

  it.each([
    ['A comes online first', ['A', 'B']],
    ['B comes online first', ['B', 'A']],
  ])('two devices edit different fields offline, then come online (%s): both edits stay everywhere', async (_n, order) => {
    const { proc, dr } = await library();
    await at(a);
    await a.call('setOverrideField', proc, dr, 'setup', 'supine', true);
    await at(b);
    await b.call('setOverrideField', proc, dr, 'music', 'jazz', true);
    for (const name of order) await (name === 'A' ? a : b).call('push');
    for (const d of [a, b, c]) await d.call('pull');
    for (const d of [a, b, c]) expect(await fieldsOf(d, proc, dr, ['setup', 'music']), d.name).toEqual({ setup: 'supine', music: 'jazz' });
  }, 90_000);

  it('an older edit delivered after a newer one leaves the newer one', async () => {
    const { proc, dr } = await library();
    await at(a);
    await a.call('setOverrideField', proc, dr, 'setup', 'older, made first', true);
    await at(b);
    await b.call('setOverrideField', proc, dr, 'setup', 'newer');
    await a.call('push');
    for (const d of [a, b, c]) await d.call('pull');
    for (const d of [a, b, c]) expect((await fieldsOf(d, proc, dr, ['setup'])).setup, d.name).toBe('newer');
  }, 90_000);

  it('a delete, then a late edit made before it: the page stays deleted', async () => {
    await library();
    const section = `ns${serial}`;
    const page = `np${serial}`;
    await at(a);
    await a.call('addNoteSection', section, 'Notes');
    await a.call('addNotePage', section, page, 'First');
    await b.call('pull');
    await at(a);
    await a.call('setNoteTitle', section, page, 'Edited before the delete', true);
    await at(b);
    await b.call('deleteNotePage', page);
    await a.call('push');
    await c.call('pull');
    expect(await c.call('query', 'SELECT id FROM note_pages WHERE id = ?', [page])).toEqual([]);
    const [cloudRow] = cloud.sql(`select deleted from public.sync_note_pages where id = '${page}'`).split('\n');
    expect(cloudRow).toBe('t');
  }, 90_000);

  it('a save pushed while its own pull had already read the older cloud copy is kept, and reaches the others', async () => {
    const { proc, dr } = await library();
    await at(a);
    await a.call('setOverrideField', proc, dr, 'setup', 'old');
    await b.call('pull');
    await b.call('pullPausedAt', 'sync_procedure_overrides', true);
    await at(b);
    await b.call('setOverrideField', proc, dr, 'setup', 'saved during the pull');
    await b.call('resumePull');
    expect((await fieldsOf(b, proc, dr, ['setup'])).setup).toBe('saved during the pull');
    await c.call('pull');
    expect((await fieldsOf(c, proc, dr, ['setup'])).setup).toBe('saved during the pull');
  }, 90_000);

  it('a steps list pushed while its own pull had already read the older cloud list is kept, and reaches the others', async () => {
    const { proc, dr } = await library();
    await at(a);
    await a.call('setSteps', proc, dr, ['Old']);
    await b.call('pull');
    await at(c);
    await c.call('setSteps', proc, dr, ['From C, made earlier']);
    await b.call('pullPausedAt', 'sync_procedure_steps', true);
    await at(b);
    await b.call('setSteps', proc, dr, ['Saved during the pull', 'Second']);
    await b.call('resumePull');
    expect(await b.call('list', 'steps', proc, dr)).toEqual(['Saved during the pull', 'Second']);
    await c.call('pull');
    expect(await c.call('list', 'steps', proc, dr)).toEqual(['Saved during the pull', 'Second']);
  }, 90_000);

  describe('saveAll (autosave, hide, close) pushes only what the page edited, stamped when it was edited', () => {
    const sharedOf = async (d: Device, proc: string, names: string[]) => {
      const r = (await d.call<Row | null>('shared', proc)) ?? {};
      return Object.fromEntries(names.map((n) => [n, r[n] ?? null]));
    };

    it('two devices edit different fields, the second without pulling: both edits stay everywhere', async () => {
      const { proc, dr } = await library();
      for (const d of [a, b]) await d.call('storeOpen', proc, dr);
      await at(a);
      await a.call('storeEdit', 'override', 'setup', 'A: supine');
      await a.call('storeEdit', 'sharedContent', 'overview', 'A: overview');
      await a.call('storeSaveAll');
      await at(b);
      await b.call('storeEdit', 'override', 'music', 'B: jazz');
      await b.call('storeEdit', 'sharedContent', 'anatomy', 'B: anatomy');
      await b.call('storeSaveAll');
      for (const d of [a, b, c]) await d.call('pull');
      for (const d of [a, b, c]) {
        expect(await fieldsOf(d, proc, dr, ['setup', 'music']), d.name).toEqual({ setup: 'A: supine', music: 'B: jazz' });
        expect(await sharedOf(d, proc, ['overview', 'anatomy']), d.name).toEqual({ overview: 'A: overview', anatomy: 'B: anatomy' });
      }
    }, 90_000);

    it('a field typed before another device saved its own edit of it, and saved after, leaves the later edit', async () => {
      const { proc, dr } = await library();
      for (const d of [a, b]) await d.call('storeOpen', proc, dr);
      await at(a);
      await a.call('storeEdit', 'override', 'setup', 'A: typed first');
      await at(b);
      await b.call('storeEdit', 'override', 'setup', 'B: typed later');
      await b.call('storeSaveAll');
      await at(a);
      await a.call('storeSaveAll');
      for (const d of [a, b, c]) await d.call('pull');
      for (const d of [a, b, c]) expect((await fieldsOf(d, proc, dr, ['setup'])).setup, d.name).toBe('B: typed later');
    }, 90_000);

    it('a stale device saving its preferences leaves the steps another device added', async () => {
      const { proc, dr } = await library();
      await a.call('setSteps', proc, dr, ['One']);
      await b.call('pull');
      for (const d of [a, b]) await d.call('storeOpen', proc, dr);
      await at(a);
      await a.call('storeAddStep', 'Two');
      await at(b);
      await b.call('storeEdit', 'override', 'music', 'B: jazz');
      await b.call('storeSaveAll');
      for (const d of [a, b, c]) await d.call('pull');
      for (const d of [a, b, c]) {
        expect(await d.call('list', 'steps', proc, dr), d.name).toEqual(['One', 'Two']);
        expect((await fieldsOf(d, proc, dr, ['music'])).music, d.name).toBe('B: jazz');
      }
    }, 90_000);
  });

  describe('lists merge item by item: another device’s item and edit stay', () => {
    type Kind = 'steps' | 'implants' | 'instruments';
    type Action = [name: string, args: unknown[]];
    /** How the page adds, removes (the k-th item) and renames (the k-th item) an item of each list. */
    const LISTS: Record<Kind, { add(name: string): Action; remove(k: number): Action; rename(k: number, name: string): Action }> = {
      steps: {
        add: (name) => ['addStep', [name]],
        remove: (k) => ['deleteStep', [k]],
        rename: (k, name) => ['updateStep', [k, { step_text: name }]],
      },
      implants: {
        add: (name) => ['addImplant', [{ implant_name: name }]],
        remove: (k) => ['deleteImplant', [`#${k}`]],
        rename: (k, name) => ['updateImplant', [`#${k}`, { implant_name: name }]],
      },
      instruments: {
        add: (name) => ['addInstrument', [name]],
        remove: (k) => ['deleteInstrument', [`#${k}`]],
        rename: (k, name) => ['updateInstrument', [`#${k}`, { name }]],
      },
    };
    const act = (d: Device, [name, args]: Action, offline = false) => d.call('storeAction', name, args, offline);
    const listOf = async (d: Device, kind: Kind, proc: string, dr: string) => (await d.call<string[]>('list', kind, proc, dr)).sort();
    /** A list of `names` made on A through the page, pulled by B and C, open on A and B. */
    async function listed(kind: Kind, names: string[]) {
      const lib = await library();
      await a.call('storeOpen', lib.proc, lib.dr);
      for (const n of names) {
        await at(a);
        await act(a, LISTS[kind].add(`${n} ${serial}`));
      }
      await Promise.all([b.call('pull'), c.call('pull')]);
      await b.call('storeOpen', lib.proc, lib.dr);
      return lib;
    }
    const everywhere = async (kind: Kind, proc: string, dr: string, want: string[]) => {
      for (const d of [a, b, c]) await d.call('pull');
      for (const d of [a, b, c]) expect(await listOf(d, kind, proc, dr), `${kind} on ${d.name}`).toEqual(want.map((w) => `${w} ${serial}`).sort());
    };

    it.each([
      ['steps', 'A first'],
      ['steps', 'B first'],
      ['implants', 'A first'],
      ['implants', 'B first'],
      ['instruments', 'A first'],
      ['instruments', 'B first'],
    ] as [Kind, string][])('%s: two devices add items offline, then come online (%s): every item stays, once', async (kind, order) => {
      const { proc, dr } = await listed(kind, ['Kept']);
      // A's second change replaces its first in the queue: the first's item still goes.
      for (const n of ['From A', 'Also from A']) {
        await at(a);
        await act(a, LISTS[kind].add(`${n} ${serial}`), true);
      }
      await at(b);
      await act(b, LISTS[kind].add(`From B ${serial}`), true);
      for (const d of order === 'A first' ? [a, b] : [b, a]) await d.call('push');
      await everywhere(kind, proc, dr, ['Kept', 'From A', 'Also from A', 'From B']);
    }, 90_000);

    it.each(['steps', 'implants', 'instruments'] as Kind[])(
      '%s: one device removes an item while another renames a different one: both changes stay',
      async (kind) => {
        const { proc, dr } = await listed(kind, ['First', 'Second', 'Third']);
        const third = (await b.call<string[]>('list', kind, proc, dr)).indexOf(`Third ${serial}`);
        const first = (await a.call<string[]>('list', kind, proc, dr)).indexOf(`First ${serial}`);
        await at(a);
        await act(a, LISTS[kind].remove(first), true);
        await at(b);
        await act(b, LISTS[kind].rename(third, `Third renamed ${serial}`), true);
        await b.call('push');
        await a.call('push');
        await everywhere(kind, proc, dr, ['Second', 'Third renamed']);
      },
      90_000,
    );

    it.each(['steps', 'implants', 'instruments'] as Kind[])(
      '%s: a removal, then a late edit of the item made before it: the item stays removed',
      async (kind) => {
        const { proc, dr } = await listed(kind, ['First', 'Second']);
        const second = (await b.call<string[]>('list', kind, proc, dr)).indexOf(`Second ${serial}`);
        await at(b);
        await act(b, LISTS[kind].rename(second, `Second edited early ${serial}`), true);
        await at(a);
        await act(a, LISTS[kind].remove((await a.call<string[]>('list', kind, proc, dr)).indexOf(`Second ${serial}`)));
        await b.call('push');
        await everywhere(kind, proc, dr, ['First']);
      },
      90_000,
    );
  });

  it.each([5, 17])('seeded run %i of list edits: every step added and not removed is on every device, once', async (seed) => {
    const { proc, dr } = await library();
    const rand = seededRandom(seed);
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
    const devices = [a, b, c];
    // Each device's page shows the list its vault holds (the app reloads it after a pull).
    for (const d of devices) await d.call('storeOpen', proc, dr);
    const want = new Set<string>();
    for (let k = 0; k < 14; k++) {
      const d = pick(devices);
      const roll = rand();
      if (roll < 0.5) {
        const text = `step ${k} on ${d.name}`;
        await at(d);
        await d.call('storeAction', 'addStep', [text], rand() < 0.5);
        want.add(text);
      } else if (roll < 0.65) {
        const mine = await d.call<string[]>('list', 'steps', proc, dr);
        if (mine.length === 0) continue;
        const gone = Math.floor(rand() * mine.length);
        await at(d);
        await d.call('storeAction', 'deleteStep', [gone], rand() < 0.5);
        want.delete(mine[gone]);
      } else if (roll < 0.8) {
        await d.call('push');
      } else {
        await d.call('pull');
        await d.call('storeOpen', proc, dr);
      }
    }
    for (const d of devices) await d.call('push');
    for (const d of devices) await d.call('pull');
    for (const d of devices) expect((await d.call<string[]>('list', 'steps', proc, dr)).sort(), `seed ${seed}, device ${d.name}`).toEqual([...want].sort());
  }, 120_000);

  it.each([11, 29, 47])('seeded run %i: every field ends on its latest edit on every device', async (seed) => {
    const { proc, dr } = await library();
    const rand = seededRandom(seed);
    const pick = <T,>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
    const devices = [a, b, c];
    const fields = ['setup', 'music', 'draping', 'glove_size'];
    const latest: Record<string, string> = {};
    for (let k = 0; k < 18; k++) {
      const d = pick(devices);
      const roll = rand();
      if (roll < 0.6) {
        const field = pick(fields);
        const value = `${field} ${k} on ${d.name}`;
        await at(d);
        await d.call('setOverrideField', proc, dr, field, value, rand() < 0.5);
        latest[field] = value;
      } else if (roll < 0.8) {
        await d.call('push');
      } else {
        await d.call('pull');
      }
    }
    for (const d of devices) await d.call('push');
    for (const d of devices) await d.call('pull');
    const want = Object.fromEntries(fields.map((f) => [f, latest[f] ?? '']));
    for (const d of devices) expect(await fieldsOf(d, proc, dr, fields), `seed ${seed}, device ${d.name}`).toEqual(want);
  }, 120_000);
});
