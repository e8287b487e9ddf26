// One notes input to its vault write, on a real vault (selvane-bridge-host):
// the procedure tab's road and a library section's, each timed from the
// call to the written row.
import { it, vi } from 'vitest';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { writeProcedureContent, writeSectionContent } from '../../src/research/contentWriter';
import { cancelPendingEdits, useStore } from '../../src/store';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

it('prints the notes write figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'personal', userId: 'bench-evidence' });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.upsertSharedContent('tka', { overview: '<p>overview</p>' });
  useStore.setState({ selectedProcId: 'tka', sharedContent: await db.getSharedContentFull('tka') });
  const sectionId = await useStore.getState().addCustomSection('Course Notes', 'evidence');
  for (const [label, write] of [
    ['tab notes input → vault row', (n: string) => writeProcedureContent('tka', 'tab', { kind: 'setNotes', notes: n })],
    ['library notes input → vault row', (n: string) => writeProcedureContent('tka', 'library', { kind: 'setNotes', notes: n })],
    ['section notes input → vault row', (n: string) => writeSectionContent(sectionId, { kind: 'setNotes', notes: n })],
  ] as const) {
    const times: number[] = [];
    for (let i = 0; i < 40; i++) {
      const t = performance.now();
      await write(`<p>${'draft '.repeat(i + 10)}</p>`);
      times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    console.log(`[bench] ${label.padEnd(44)} median ${times[20].toFixed(2)} ms, best ${times[0].toFixed(2)} ms`);
  }
  cancelPendingEdits();
});
