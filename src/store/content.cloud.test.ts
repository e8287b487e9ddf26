// Edits of the open procedure drained to the real backend (selvane-cloud over
// PostgreSQL). Skipped when build/cloud/selvane-cloud has not been built.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { setCloudClients } from '../lib/cloud';
import { getPendingCount, runOutboxTick } from '../lib/outbox';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../lib/testing/localCloud';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { flushPendingEdits, initialStoreFields, useStore } from './index';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

describe.skipIf(!hasCloudServer)('edits of the open procedure reach the cloud', () => {
  let cloud: LocalCloud;
  let me: SignedIn;
  const get = useStore.getState;

  beforeAll(async () => {
    for (const k of ['info', 'log'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
    db.setMigrationLoader(repoMigrationLoader());
    cloud = await startLocalCloud();
    me = await cloud.signedIn('content@example.com');
    setCloudClients(me.clients);
    await db.initDB({ kind: 'personal', userId: me.userId });
    db.setVaultPassphrase('device-secret');
    await db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
    await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
    await db.createSurgeon({ id: 'dr_bo', name: 'Dr Bo' });
    useStore.setState({
      ...initialStoreFields(),
      authUser: { id: me.userId, email: me.email, name: 'Ana', role: 'surgeon' },
      isAuthenticated: true,
      selectedProcId: 'tka',
      activeSurgeonId: 'dr_ana',
    });
    await get().loadProcedureData('tka', 'dr_ana');
  }, 120_000);
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
    vi.restoreAllMocks();
  });

  async function drain() {
    await flushPendingEdits();
    for (let i = 0; i < 10 && (await getPendingCount()) > 0; i++) await runOutboxTick();
    expect(await getPendingCount()).toBe(0);
  }

  it('the override lands in sync_procedure_overrides and a rename in both carts’ sync_instruments rows', async () => {
    await get().saveOverrideField('setup', 'supine, bump under hip');
    await db.addInstrumentToProcedure('uka', 'dr_bo', 'Retractor');
    await get().addInstrument('Retractor');
    await drain();
    const id = get().instruments[0].id;
    await get().updateInstrument(id, { name: 'Hohmann retractor' });
    await drain();

    expect(
      cloud.read(`select procedure_id, surgeon_id, setup from public.sync_procedure_overrides where user_id = '${me.userId}'`),
    ).toEqual([{ procedure_id: 'tka', surgeon_id: 'dr_ana', setup: 'supine, bump under hip' }]);
    expect(
      cloud.read(
        `select procedure_id, surgeon_id, name from public.sync_instruments
          where user_id = '${me.userId}' and not deleted order by procedure_id`,
      ),
    ).toEqual([
      { procedure_id: 'tka', surgeon_id: 'dr_ana', name: 'Hohmann retractor' },
      { procedure_id: 'uka', surgeon_id: 'dr_bo', name: 'Hohmann retractor' },
    ]);
  });
});
