// Crashes between a save and its queued change: the bridge host (the real SQL
// family) is killed with SIGKILL at a seeded moment of a run of media saves
// (the upload writer: record the object path, queue the push), then the app
// starts again on the same files. Every acknowledged save must have its queued
// push, no save may sit in the vault without one, and a pull of older cloud
// copies must not revert any of them.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import type { InvokeArgs, InvokeOptions, IpcBridge } from '../platform/ipcBridge';
import { startBridgeHost, type BridgeHost } from '../platform/testing/bridgeHost';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { createMemoryCloud } from './testing/memoryCloud';
import { seededRandom } from './testing/seeded';

installMemoryStorage();

const ME = 'acct-crash';
const WORKSPACE = 'crash';
const SAVES = 5;
const SEEDS = [1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233];

type Window = { window?: { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge } };
const win = globalThis as Window;
win.window ??= globalThis as Window['window'];
const homes: string[] = [];
afterAll(() => homes.forEach((h) => rmSync(h, { recursive: true, force: true })));

/**
 * The bridge seen by the app: the SQL call numbered `killAt` ends the host
 * (before the call is sent, or just after, as `after` says) and every later
 * call fails as the lost connection it is.
 */
function killingBridge(host: BridgeHost, killAt: number, after: boolean): IpcBridge {
  let calls = 0;
  return new Proxy(host, {
    get(target, prop, receiver) {
      if (prop !== 'invoke') return Reflect.get(target, prop, receiver) as unknown;
      return async (cmd: string, args?: InvokeArgs, options?: InvokeOptions) => {
        if (cmd.startsWith('plugin:sql|') && ++calls === killAt) {
          if (!after) process.kill(host.pid, 'SIGKILL');
          const sent = target.invoke(cmd, args, options);
          if (after) process.kill(host.pid, 'SIGKILL');
          return sent;
        }
        return target.invoke(cmd, args, options);
      };
    },
  });
}

/** The app's modules, loaded afresh: a new start of the program. */
async function startApp(host: IpcBridge) {
  vi.resetModules();
  win.window!.ipcBridge = host;
  win.window!.ipcBridgeAlias = host;
  const db = await import('../db');
  const media = await import('./media');
  const sync = await import('./sync');
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB({ kind: 'workspace', workspaceId: WORKSPACE, userId: ME });
  await db.unlockVaultFor(ME);
  return { db, media, sync };
}

describe('a crash between a save and its queued change', () => {
  it.each(SEEDS)('seed %i: every acknowledged save is queued, none is half done, a pull reverts none', async (seed) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const random = seededRandom(seed);
    const home = mkdtempSync(join(tmpdir(), 'selvane-crash-'));
    homes.push(home);
    const env = { SELVANE_SECRET_STORE: 'file' };

    // First run: the pictures exist; then the saves, with the kill armed.
    const first = await startBridgeHost({ env, home });
    let app = await startApp(first);
    await app.db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await app.db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'TKA' });
    const ids: number[] = [];
    for (let i = 1; i <= SAVES; i++) ids.push((await app.db.addMedia({ procedureId: 'tka', filePath: `/tmp/p${i}.png`, fileName: `p${i}.png` }))!);
    // Each save sends a handful of SQL calls; the kill falls anywhere in the run.
    const killAt = 1 + Math.floor(random() * SAVES * 8);
    const after = random() < 0.5;
    win.window!.ipcBridge = killingBridge(first, killAt, after);
    const acknowledged: number[] = [];
    for (let i = 0; i < SAVES; i++) {
      try {
        await app.media.recordUploadedMedia(ME)(ids[i], { storage_path: `u/p${i + 1}.png`, file_path: '' });
        acknowledged.push(ids[i]);
      } catch {
        break;
      }
    }
    await first.stop();

    // Second run on the same files.
    const second = await startBridgeHost({ env, home });
    try {
      app = await startApp(second);
      const rows = await app.db.rawQuery<{ id: number; cloud_id: string | null; storage_path: string | null }>(
        'SELECT id, cloud_id, storage_path FROM media ORDER BY id',
      );
      const queued = new Map(
        (await app.db.rawQuery<{ dedupe_key: string; payload: string }>('SELECT dedupe_key, payload FROM sync_outbox')).map((r) => [
          r.dedupe_key,
          JSON.parse(r.payload) as { row: { storage_path: string } },
        ]),
      );
      const saved = rows.filter((r) => r.storage_path);
      for (const id of acknowledged) expect(saved.map((r) => r.id), `acknowledged save of media ${id}`).toContain(id);
      for (const r of saved) {
        expect(queued.get(`media:push:${r.cloud_id}`)?.row.storage_path, `queued push of media ${r.id}`).toBe(r.storage_path);
      }

      // The cloud still holds the copies from before the saves.
      const cloud = createMemoryCloud();
      cloud.upsert(
        'ws_media',
        rows.filter((r) => r.cloud_id).map((r) => ({ workspace_id: WORKSPACE, id: r.cloud_id, procedure_id: 'tka', file_name: 'old.png', storage_path: 'old/path.png', sort_order: 0 })),
      );
      app.sync.configurePull({ source: cloud, reportStatus: () => undefined, pageSize: 1000 });
      await app.sync.pullAll(ME);
      const after = await app.db.rawQuery<{ id: number; storage_path: string | null }>('SELECT id, storage_path FROM media WHERE storage_path IS NOT NULL AND storage_path <> \'\'');
      for (const r of saved) expect(after, `media ${r.id} after the pull`).toContainEqual({ id: r.id, storage_path: r.storage_path });
    } finally {
      await second.stop();
    }
  }, 60_000);
});
