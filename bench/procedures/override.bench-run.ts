// One `saveOverrideField` on the real SQL family (selvane-bridge-host): the
// vault write of the whole preference record, signed in, its push stored as
// a delayed outbox row in the same transaction.
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../src/store';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

it('prints the preference field write', async () => {
  for (const k of ['log', 'info', 'warn'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: 'bench' });
  db.setVaultPassphrase('bench-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  useStore.setState({
    ...initialStoreFields(),
    authUser: { id: 'bench', email: 'b@example.test', name: 'B', role: 'surgeon' },
    selectedProcId: 'tka',
    activeSurgeonId: 'dr_ana',
  });
  const times: number[] = [];
  for (let i = 0; i < 200; i++) {
    const t = performance.now();
    await useStore.getState().saveOverrideField('setup', `<p>Supine, bump under the hip, edit ${i}</p>`);
    times.push(performance.now() - t);
  }
  cancelPendingEdits();
  process.stdout.write(`[bench] saveOverrideField vault write: median ${median(times).toFixed(2)} ms, p95 ${p95(times).toFixed(2)} ms over 200 (aim < 15 ms)\n`);
});
