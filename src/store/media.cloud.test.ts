// Deleting media through the store against a real selvane-cloud: the stored
// objects go and the cloud rows are tombstoned, for one row and for every
// file of a deleted custom section. Real vault through selvane-bridge-host.
// Skipped only when the server binary has not been built.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { setCloudClients } from '../lib/cloud';
import { uploadMediaRow } from '../lib/media';
import { runOutboxTick } from '../lib/outbox';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from './index';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const haveCloud = existsSync(CLOUD_BIN);

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const get = useStore.getState;
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
const outbox = () => db.rawQuery<{ entity: string }>('SELECT entity FROM sync_outbox');

async function drain() {
  for (let i = 0; i < 20 && (await outbox()).length > 0; i++) await runOutboxTick();
  expect(await outbox()).toEqual([]);
}

describe.skipIf(!haveCloud)('deleting media against selvane-cloud (needs build/cloud/selvane-cloud)', () => {
  let cloud: CloudServer;
  let alice: TestAccount;
  let procId: string;

  const objectCount = (path: string) => cloud.sql(`select count(*) from storage.objects where name = '${path}'`);
  const tombstoned = (cloudId: string) =>
    cloud.sql(`select deleted from public.sync_media where user_id = '${alice.id}' and id = '${cloudId}'`);

  /** A row of the section (or the procedure), uploaded and pushed: its object path and cloud id. */
  async function uploaded(name: string, where: { customSectionId?: string }) {
    mkdirSync(mediaDir(), { recursive: true });
    const path = join(mediaDir(), name);
    writeFileSync(path, `bytes of ${name}`);
    const id = (await db.addMedia({ procedureId: where.customSectionId ? null : procId, ...where, filePath: path, fileName: name }))!;
    expect(await uploadMediaRow((await db.getMediaById(id))!, alice.id)).toBe(true);
    await drain();
    const row = (await db.getMediaById(id))!;
    expect([objectCount(row.storage_path!), tombstoned(row.cloud_id!)]).toEqual(['1', 'f']);
    return { id, storagePath: row.storage_path!, cloudId: row.cloud_id! };
  }

  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    db.setVaultPassphrase('media-store-device-secret-0123456789');
    cloud = await startCloud();
    alice = await cloud.account('alice');
  });
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });
  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    await db.initDB({ kind: 'personal', userId: alice.id });
    await db.rawExecute('DELETE FROM sync_outbox');
    procId = `p_${Math.random().toString(36).slice(2, 8)}`;
    await db.createSubspecialty({ id: `sub_${procId}`, name: 'Knee' });
    await db.createProcedure({ id: procId, subspecialtyId: `sub_${procId}`, name: 'TKA' });
    useStore.setState({
      ...initialStoreFields(),
      selectedProcId: procId,
      activeSurgeonId: null,
      authUser: { id: alice.id, email: alice.email, name: 'Alice', role: 'surgeon' },
      isAuthenticated: true,
    });
  });

  it('deleteMedia: the object goes and the cloud row is tombstoned', async () => {
    const file = await uploaded('xray.png', {});
    await get().deleteMedia(file.id);
    await drain();
    await vi.waitFor(() => expect(objectCount(file.storagePath)).toBe('0'));
    expect(tombstoned(file.cloudId)).toBe('t');
  });

  it('deleteCustomSection: both files go with the section, objects and cloud rows', async () => {
    const sectionId = await get().addCustomSection('Trials');
    const files = [await uploaded('a.pdf', { customSectionId: sectionId }), await uploaded('b.pdf', { customSectionId: sectionId })];
    await get().deleteCustomSection(sectionId);
    await drain();
    for (const f of files) {
      await vi.waitFor(() => expect(objectCount(f.storagePath)).toBe('0'));
      expect(tombstoned(f.cloudId)).toBe('t');
    }
    expect(cloud.sql(`select deleted from public.sync_custom_sections where user_id = '${alice.id}' and id = '${sectionId}'`)).toBe('t');
  });
});
