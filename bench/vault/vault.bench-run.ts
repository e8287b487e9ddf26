// Vault figures: opening a fresh vault (every migration), re-opening a
// prepared one, decrypting 10,000 envelopes and one key derivation.
// Runs on the real SQL family through selvane-bridge-host, in Node (the web
// view's Web Crypto is a different engine; treat the figures as a guide).
import { it, vi } from 'vitest';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import {
  decryptRows,
  deriveVaultKey,
  encryptValue,
  initDB,
  openVault,
  prepareDatabase,
  setMigrationLoader,
  setVaultPassphrase,
} from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number) => `${x.toFixed(1)} ms`;

async function time(fn: () => Promise<unknown>): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

it('prints the vault figures', async () => {
  // The figures are printed with the console's own log, which the vault's log lines are kept out of.
  const print = console.log.bind(console);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  const loader = repoMigrationLoader();
  setMigrationLoader(loader);
  const lines: string[] = [];

  const fresh: number[] = [];
  for (let k = 0; k < 5; k++) {
    const h = await openVault(`sqlite:bench_fresh_${k}.db`);
    fresh.push(await time(() => prepareDatabase(h)));
  }
  lines.push(`fresh vault, all migrations (prepareDatabase): median ${ms(median(fresh))} of ${fresh.length}`);

  const prepared = await openVault('sqlite:bench_fresh_0.db');
  const reopen: number[] = [];
  for (let k = 0; k < 20; k++) reopen.push(await time(() => prepareDatabase(prepared)));
  lines.push(`re-open of a prepared vault (prepareDatabase): median ${ms(median(reopen))} of ${reopen.length}`);

  await initDB({ kind: 'workspace', workspaceId: 'bench', userId: 'bench-user' });
  const scope: number[] = [];
  for (let k = 0; k < 20; k++) scope.push(await time(() => initDB({ kind: 'workspace', workspaceId: 'bench', userId: 'bench-user' })));
  lines.push(`re-open through initDB (same workspace scope): median ${ms(median(scope))} of ${scope.length}`);

  const derive: number[] = [];
  for (let k = 0; k < 5; k++) derive.push(await time(() => deriveVaultKey(`secret-${k}`, 'c2FsdA==')));
  lines.push(`one key derivation (PBKDF2-SHA-256, 100,000 iterations): median ${ms(median(derive))} of ${derive.length}`);

  setVaultPassphrase('bench-secret');
  const rows = await Promise.all(
    Array.from({ length: 10_000 }, async (_, k) => ({ step_text: await encryptValue(`Step ${k}: retract and expose the joint`) })),
  );
  const took = await time(() => decryptRows(rows, ['step_text']));
  lines.push(`decrypt 10,000 envelopes (decryptRows): ${ms(took)}, ${Math.round(10_000 / (took / 1000)).toLocaleString('en')} values/s`);

  print(['', '[bench] vault', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
