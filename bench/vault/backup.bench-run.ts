// Backup and restore figures on a vault of 1,000 procedures (encrypted
// overviews) and 2,000 media rows: "Back Up Now" (checkpoint and copy), the
// checks of a staged backup (integrity, tables, owner, device key, foreign
// schema, the queue emptied), and a whole restore. Real SQL family through
// selvane-bridge-host; figures only.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { it, vi } from 'vitest';
import { blockVaultWrites, encryptValue, initDB, rawExecute, setMigrationLoader, setVaultPassphrase, withTransaction, getActiveHandle } from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { checkStagedBackup, clearStagedBackup } from '../../src/store/restoreCheck';
import { backUpVault, restoreVault } from '../../src/store/vaultBackup';
import { invoke } from '../../src/platform/bridge';
import type { DbName } from '../../src/platform/commands';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time(fn: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

it('prints the backup and restore figures', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  setMigrationLoader(repoMigrationLoader());
  await initDB({ kind: 'personal', userId: 'bench-user' });
  setVaultPassphrase('bench-secret');
  const overview = await encryptValue('Medial parapatellar approach; check patellar tracking before closing.');
  await withTransaction(getActiveHandle(), async (tx) => {
    await tx.execute("INSERT INTO subspecialties (id, name) VALUES ('knee', 'Knee')");
    for (let k = 0; k < 1000; k++) {
      await tx.execute("INSERT INTO procedures (id, subspecialty_id, name, cpt_codes) VALUES (?, 'knee', ?, '[]')", [`p${k}`, `Procedure ${k}`]);
      await tx.execute('INSERT INTO procedure_shared (procedure_id, overview) VALUES (?, ?)', [`p${k}`, overview as string]);
    }
    for (let k = 0; k < 2000; k++) {
      await tx.execute("INSERT INTO media (procedure_id, file_name, file_path, media_type, context) VALUES (?, ?, '', 'image', 'xray_preop')", [
        `p${k % 1000}`,
        `1718000000000_View ${k}.png`,
      ]);
    }
  });
  await rawExecute("INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES ('bench-user', 'procedures', 'push', 'x', '{}')");

  const dir = join(bridge.host.home, 'Backups');
  mkdirSync(dir, { recursive: true });
  const target = join(dir, 'bench.db');
  const backups: number[] = [];
  for (let k = 0; k < 5; k++) {
    await bridge.host.pickPath(target);
    backups.push(await time(() => backUpVault(target)));
  }

  const checks: number[] = [];
  for (let k = 0; k < 5; k++) {
    const staged = `sqlite:bench_staged_${k}.db` as DbName;
    const stagedPath = join(bridge.host.home, '.config', 'com.selvane.app', `bench_staged_${k}.db`);
    checks.push(
      await time(async () => {
        await invoke('plugin:fs|copy_file', { fromPath: target, toPath: stagedPath });
        await checkStagedBackup(staged, 'bench-user');
        await clearStagedBackup(staged);
        await invoke('plugin:sql|close', { db: staged });
      }),
    );
  }

  await bridge.host.pickPath(target);
  const restore = await time(() => restoreVault(target));
  blockVaultWrites(null);

  const lines = [
    `vault: 1,000 procedures with encrypted overviews, 2,000 media rows`,
    `Back Up Now (checkpoint and copy): median ${ms(median(backups))} of ${backups.length}`,
    `restore check of a staged copy (copy, integrity, tables, owner, device key, foreign schema, queue): median ${ms(median(checks))} of ${checks.length}`,
    `whole restore (stage, check, keep .before-restore, replace, reopen): ${ms(restore)}`,
  ];
  vi.restoreAllMocks();
  console.log(['', '[bench] backup and restore', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
