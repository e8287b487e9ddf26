// Two devices of one account against one selvane-cloud while device A's
// pushes meet faults (a connection lost between the requests of one push, a
// push deferred for the vault key, a push waiting in backoff): device B's
// pulls never find a surgeon's list empty, and a deleted picture stays deleted.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import { LOCKED_PLACEHOLDER } from '../db/crypto';
import { twoDevices, type Device } from './testing/twoDevices';

const SERVER = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const HOST = process.env.SELVANE_BRIDGE_HOST ?? fileURLToPath(new URL('../../build/native/selvane-bridge-host', import.meta.url));
const built = existsSync(SERVER) && existsSync(HOST);

type Kind = 'steps' | 'implants' | 'instruments';
type Row = Record<string, unknown>;
interface ListCase {
  entity: string;
  table: string;
  item: (text: string, k: number) => Row;
}
const LISTS: Record<Kind, ListCase> = {
  steps: { entity: 'procedure_steps', table: 'sync_procedure_steps', item: (t) => ({ step_text: t }) },
  implants: { entity: 'implants', table: 'sync_implants', item: (t, k) => ({ id: k, implant_name: t, sort_order: k }) },
  instruments: { entity: 'instruments', table: 'sync_instruments', item: (t, k) => ({ id: k, name: t, sort_order: k }) },
};

describe.skipIf(!built)('pushes under faults, two devices against selvane-cloud (skipped: server or bridge host not built)', () => {
  let cloud: CloudServer;
  let devices: Device[] = [];
  beforeAll(async () => {
    cloud = await startCloud();
  });
  afterAll(async () => {
    await Promise.all(devices.map((d) => d.stop()));
    await cloud?.stop();
  });

  it.each<Kind>(['steps', 'implants', 'instruments'])(
    "B's %s are the old or the new list at every pull, never empty",
    async (kind) => {
      const { entity, table, item } = LISTS[kind];
      const [a, b] = await twoDevices(cloud, await cloud.account(`lists-${kind}`));
      devices.push(a, b);
      try {
        /** A's list push of these texts (ids from `firstId`), queued and drained once; answers the rows left. */
        const push = async (texts: string[], firstId = 1) => {
          await a.call('queueOnly', entity, 'push', { procedureId: 'tka', surgeonId: 'ana', [kind]: texts.map((t, k) => item(t, firstId + k)) });
          return a.call<Row[]>('tick');
        };
        const seenOnB = async () => {
          await b.call('pull');
          return b.call<string[]>('list', kind, 'tka', 'ana');
        };
        /** B holds the old list, or every member of the new one (stale members of the old may still show). */
        const oldOrNew = (got: string[], old: string[], next: string[]) => {
          expect(got.length).toBeGreaterThan(0);
          const isOld = JSON.stringify(got) === JSON.stringify(old);
          expect(isOld || next.every((t) => got.includes(t)), `B saw ${JSON.stringify(got)}`).toBe(true);
        };

        await a.call('library', 'tka', 'ana');
        const first = ['Old one', 'Old two', 'Old three'];
        expect(await push(first)).toEqual([]);
        expect(await seenOnB()).toEqual(first);

        // The connection drops after the push's first request.
        const second = ['New one', 'New two'];
        await a.call('failRequest', `/rest/v1/${table}`, 1);
        expect(await push(second, 7)).toHaveLength(1);
        oldOrNew(await seenOnB(), first, second);
        expect(await a.call('retryNow')).toEqual([]);
        expect(await seenOnB()).toEqual(second);

        // A push deferred for the vault key sends nothing; retried with the key ready, a member whose
        // text was lost is neither written nor removed.
        await a.call('lockVaultKey');
        const third = [LOCKED_PLACEHOLDER, 'Fresh'];
        expect(await push(third, 7)).toHaveLength(1);
        expect(await seenOnB()).toEqual(second);
        await a.call('unlockVaultKey');
        expect(await a.call('retryNow')).toEqual([]);
        const last = await seenOnB();
        oldOrNew(last, second, ['Fresh']);
        expect(last).toEqual(expect.arrayContaining(['New one', 'Fresh']));
      } finally {
        await Promise.all([a.stop(), b.stop()]);
        devices = [];
      }
    },
    120_000,
  );

  it("a picture deleted while its edit waits in backoff stays deleted, and B's pull does not bring it back", async () => {
    const account = await cloud.account('pictures');
    const [a, b] = await twoDevices(cloud, account);
    devices.push(a, b);
    try {
      await a.call('library', 'tka', 'ana');
      const id = await a.call<number>('addPicture', 'tka', 'knee.png');
      expect(await a.call('tick')).toEqual([]);
      await b.call('pull');
      expect(await b.call<Row[]>('query', 'SELECT file_name FROM media')).toEqual([{ file_name: 'knee.png' }]);

      await a.call('failRequest', '/rest/v1/sync_media', 0);
      await a.call('renamePicture', id, 'Edited');
      const waiting = await a.call<Row[]>('tick');
      expect(waiting).toHaveLength(1);
      expect(waiting[0].attempts).toBe(1);
      await a.call('deletePicture', id);
      expect(await a.call('tick')).toEqual([]);
      // Anything still waiting would run now.
      expect(await a.call('retryNow')).toEqual([]);

      expect(cloud.sql(`select deleted from public.sync_media where user_id = '${account.id}'`)).toBe('t');
      await b.call('pull');
      expect(await b.call<Row[]>('query', 'SELECT file_name FROM media')).toEqual([]);
    } finally {
      await Promise.all([a.stop(), b.stop()]);
      devices = [];
    }
  }, 120_000);
});
