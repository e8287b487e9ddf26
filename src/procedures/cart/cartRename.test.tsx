// A rename in one cart on a real vault (selvane-bridge-host): the library
// instrument itself is renamed, so a second cart that holds it shows the new
// name when it is opened.
import '../../ui/testing/ownDom';
import { beforeAll, beforeEach, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const get = useStore.getState;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  for (const k of ['warn', 'info', 'log'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  useStore.setState(initialStoreFields());
  await db.initDB({ kind: 'personal', userId: `acct-cart-${Date.now()}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'uka', subspecialtyId: 'knee', name: 'Partial Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
});

async function open(procId: string) {
  useStore.setState({ selectedProcId: procId, activeSurgeonId: 'dr_ana' });
  await get().loadProcedureData(procId, 'dr_ana');
}

it('a rename in one cart shows in a second cart that holds the same instrument', async () => {
  await open('tka');
  await get().addInstrument('Bone Hook');
  await open('uka');
  await get().addInstrument('Bone Hook');
  await get().addInstrument('Bone Hook'); // a second link of the same instrument is ignored
  expect(get().instruments.map((i) => i.name)).toEqual(['Bone Hook']);
  const id = get().instruments[0].id;
  await get().updateInstrument(id, { name: 'Bone Hook, large' });
  await open('tka');
  expect(get().instruments.map((i) => [i.id, i.name])).toEqual([[id, 'Bone Hook, large']]);
});
