// Deleting a specialty against a private selvane-cloud: the procedures the
// cloud files under it are tombstoned with the local ones, also those that
// only another device of the account pushed.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasCloudServer, startLocalCloud, type LocalCloud } from '../lib/testing/localCloud';
import { captureConsole, openPage, type Page } from './testing/page';

let cloud: LocalCloud;
let page: Page | null = null;
beforeAll(async () => {
  if (hasCloudServer) cloud = await startLocalCloud();
}, 120_000);
afterAll(() => cloud?.stop());
afterEach(async () => {
  page?.modules.cancelPendingEdits();
  vi.restoreAllMocks();
  await page?.close();
  page = null;
});

describe.skipIf(!hasCloudServer)('deleteSubspecialty with the cloud', () => {
  it('queues the deletes of the local and the cloud-only procedures before the specialty, and a tick tombstones them', async () => {
    const me = await cloud.signedIn(`catalogue-${Date.now()}@example.com`);
    page = await openPage({ cloud });
    const out = captureConsole();
    const get = page.store.getState;
    await get().initApp();
    await get().login(me.email, me.password);
    const outbox = await import('../lib/outbox');

    const subId = await get().addSubspecialty('Knee');
    await get().addProcedure({ name: 'Total Knee', subspecialtyId: subId });
    const cloudProcs = () =>
      cloud.read<{ id: string; deleted: boolean }>(
        `select id, deleted from public.sync_procedures where user_id = '${me.userId}' order by id`,
      );
    await vi.waitFor(
      async () => {
        await outbox.runOutboxTick();
        expect(cloudProcs()).toEqual([{ id: 'total_knee', deleted: false }]);
      },
      { timeout: 10_000 },
    );
    // A second device of the account files one more procedure under the specialty.
    const { error } = await me.clients.main
      .from('sync_procedures')
      .upsert({ user_id: me.userId, id: 'revision_knee', subspecialty_id: subId, name: 'Revision Knee', deleted: false });
    expect(error).toBeNull();

    await get().deleteSubspecialty(subId);
    expect(out.lines('warn')).toContain(
      '[Selvane] specialty delete: cloud has procedure(s) under it that this device does not — tombstoning those too.',
    );
    const rows = await page.db.rawQuery<{ dedupe_key: string }>("SELECT dedupe_key FROM sync_outbox WHERE op = 'delete' ORDER BY id");
    expect(rows.map((r) => r.dedupe_key)).toEqual([
      'procedures:delete:total_knee',
      'procedures:delete:revision_knee',
      `subspecialties:delete:${subId}`,
    ]);
    expect([get().subspecialties, get().procedures, get().selectedProcId]).toEqual([[], [], null]);

    await vi.waitFor(
      async () => {
        await outbox.runOutboxTick();
        expect(cloudProcs()).toEqual([
          { id: 'revision_knee', deleted: true },
          { id: 'total_knee', deleted: true },
        ]);
      },
      { timeout: 10_000 },
    );
    const [sub] = cloud.read<{ deleted: boolean }>(`select deleted from public.sync_subspecialties where id = '${subId}'`);
    expect(sub.deleted).toBe(true);
  }, 60_000);
});
