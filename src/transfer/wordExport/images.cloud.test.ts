// Export pictures whose bytes live only in cloud storage: a real vault
// (selvane-bridge-host) and a real selvane-cloud; the picture is fetched
// through its signed link. Skipped when the server is not built.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { setCloudClients } from '../../lib/cloud';
import { mediaStoragePath, signedUrlCache, uploadToStorage } from '../../lib/storage';
import { hasCloudServer, startLocalCloud, type LocalCloud } from '../../lib/testing/localCloud';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { solidPng } from '../../../e2e/fixtures/pngFixtures';
import { collectExportImages } from './images';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const GREEN = solidPng(3, 3, [0, 200, 0]);
let cloud: LocalCloud;

describe.skipIf(!hasCloudServer)('export pictures from cloud storage', () => {
  beforeAll(async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    cloud = await startLocalCloud();
    const { clients, userId } = await cloud.signedIn(`export-${Date.now()}@example.test`);
    setCloudClients(clients);
    signedUrlCache.clear();
    db.setMigrationLoader(repoMigrationLoader());
    await db.initDB({ kind: 'personal', userId });
    db.setVaultPassphrase('device-secret');
    await db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    const stored = await uploadToStorage(mediaStoragePath(userId, 'tka', 'xray_preop', 'ap.png'), new Uint8Array(GREEN), 'image/png');
    expect(stored).not.toBeNull();
    // Uploaded earlier: no local copy left, or one that is gone.
    await db.addMedia({ procedureId: 'tka', filePath: '', fileName: '1700000000000_ap.png', context: 'xray_preop', storagePath: stored });
    await db.addMedia({ procedureId: 'tka', filePath: join(bridge.host.home, 'gone.png'), fileName: 'lat.png', context: 'xray_preop', storagePath: stored });
  }, 120000);
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
    vi.restoreAllMocks();
  });

  it('a row with only a stored object, and one whose local file is gone, are both read from storage', async () => {
    const pics = await collectExportImages('tka', null);
    expect(pics.map((p) => [p.caption, p.dataUrl])).toEqual([
      ['ap.png', `data:image/png;base64,${GREEN.toString('base64')}`],
      ['lat.png', `data:image/png;base64,${GREEN.toString('base64')}`],
    ]);
  });
});
