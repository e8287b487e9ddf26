// `reorderSteps` of 200 steps on the real SQL family (selvane-bridge-host),
// signed in: the vault rewrite of the whole list and its queued push.
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { cancelPendingEdits, initialStoreFields, useStore } from '../../src/store';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

it('prints the reorder of 200 steps', async () => {
  for (const k of ['log', 'info', 'warn'] as const) vi.spyOn(console, k).mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: 'bench-steps' });
  db.setVaultPassphrase('bench-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_ana', name: 'Dr Ana' });
  useStore.setState({
    ...initialStoreFields(),
    authUser: { id: 'bench-steps', email: 'b@example.test', name: 'B', role: 'surgeon' },
    selectedProcId: 'tka',
    activeSurgeonId: 'dr_ana',
  });
  for (let i = 0; i < 200; i++) await useStore.getState().addStep(`Step ${i + 1}: a line of the technique`);
  const times: number[] = [];
  for (let round = 0; round < 30; round++) {
    const steps = useStore.getState().steps;
    const moved = [...steps.slice(1), steps[0]];
    const t = performance.now();
    await useStore.getState().reorderSteps(moved);
    times.push(performance.now() - t);
  }
  cancelPendingEdits();
  process.stdout.write(`[bench] reorderSteps of 200 steps (vault and queue): median ${median(times).toFixed(1)} ms, p95 ${p95(times).toFixed(1)} ms over 30 (aim < 30 ms)\n`);
}, 300000);
