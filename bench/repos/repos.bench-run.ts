// Repository figures on a large library: 1,000 procedures, 20 surgeons and
// full per-surgeon content for 2,000 procedure–surgeon pairs, encrypted, on
// the real SQL family through selvane-bridge-host (in Node; the desktop app's
// web view runs the same calls over the same native family).
import { it, vi } from 'vitest';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { buildLibrary, PROCEDURES, STEPS_PER_PAIR, SURGEONS } from './library';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time(fn: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

async function runs(n: number, fn: (k: number) => Promise<unknown>): Promise<number[]> {
  const out: number[] = [];
  for (let k = 0; k < n; k++) out.push(await time(() => fn(k)));
  return out;
}

it('prints the repository figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  db.setVaultPassphrase('bench-device-secret');
  await db.initDB({ kind: 'workspace', workspaceId: `bench-${process.pid}`, userId: 'bench-user' });
  const built = await time(buildLibrary);

  const catalogue = await runs(20, () => Promise.all([db.getSubspecialties(), db.getProcedures(), db.getSurgeons()]));
  const load = await runs(20, (k) => {
    const proc = `proc_${(k * 37) % PROCEDURES}`;
    return Promise.all([
      db.getSharedContentFull(proc),
      db.getSurgeonIdsWithContent(proc),
      db.getAllOverridesForProcedure(proc),
      db.getAllStepsForProcedure(proc),
      db.getAllInstrumentsForProcedure(proc),
      db.getAllImplantsForProcedure(proc),
      db.getMediaForProcedure(proc),
    ]);
  });
  const loadOne = await runs(20, (k) => {
    const p = (k * 37) % PROCEDURES;
    const proc = `proc_${p}`;
    const surg = `surg_${p % SURGEONS}`;
    return Promise.all([
      db.getSharedContentFull(proc),
      db.getOverride(proc, surg),
      db.getSteps(proc, surg),
      db.getInstrumentsForProcedure(proc, surg),
      db.getImplants(proc, surg),
    ]);
  });
  const thirty = Array.from({ length: 30 }, (_, i) => ({ step_text: `Edited step ${i + 1}: expose, protect and fix.`, comment: i % 5 ? '' : 'note' }));
  const save = await runs(20, (k) => db.upsertSteps(`proc_${k}`, `surg_${k % SURGEONS}`, thirty));

  const lines = [
    `library: ${PROCEDURES} procedures, ${SURGEONS} surgeons, ${PROCEDURES * 2} pairs (${STEPS_PER_PAIR} steps, 4 instruments, 3 implants each); built in ${(built / 1000).toFixed(1)} s`,
    `list the catalogue (specialties, procedures, surgeons): median ${ms(median(catalogue))} of ${catalogue.length} (aim < 30 ms)`,
    `load one procedure with every surgeon's data: median ${ms(median(load))} of ${load.length} (aim < 15 ms)`,
    `load one procedure for one surgeon: median ${ms(median(loadOne))} of ${loadOne.length}`,
    `save one surgeon's 30 steps (upsertSteps): median ${ms(median(save))} of ${save.length} (aim < 15 ms)`,
  ];
  console.log(['', '[bench] repositories', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
