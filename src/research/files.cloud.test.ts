// Downloading a paper that lives only in the cloud: its media row names a
// stored object on a private selvane-cloud (over PostgreSQL), fetched through
// a signed link and written where the user chose. Skipped only when the
// server binary has not been built.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer } from '../../cloud/tests/helpers/cloud';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { setCloudClients } from '../lib/cloud';
import { signedUrlCache, uploadToStorage } from '../lib/storage';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { downloadStoredFile, NO_COPY_MESSAGE } from './files';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const saved = mkdtempSync(join(tmpdir(), 'selvane-downloads-'));
const PDF = new TextEncoder().encode('%PDF-1.4 uploaded paper ü');
let cloud: CloudServer;

describe.skipIf(!existsSync(CLOUD_BIN))('a paper stored only in the cloud (needs selvane-cloud)', () => {
  beforeAll(async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    cloud = await startCloud();
    const alice = await cloud.account('alice');
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    db.setMigrationLoader(repoMigrationLoader());
    await db.initDB({ kind: 'personal', userId: 'acct-download' });
    db.setVaultPassphrase('device-secret');
    await db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    const stored = (await uploadToStorage(`${alice.id}/tka/evidence/1_paper.pdf`, PDF, 'application/pdf'))!;
    expect(stored).toBeTruthy();
    uploaded = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'paper.pdf', context: 'evidence', storagePath: stored }))!;
    neither = (await db.addMedia({ procedureId: 'tka', filePath: '', fileName: 'lost.pdf', context: 'evidence' }))!;
  });
  afterAll(async () => {
    setCloudClients(null);
    signedUrlCache.clear();
    rmSync(saved, { recursive: true, force: true });
    await cloud?.stop();
  });
  let uploaded: number;
  let neither: number;

  it('takes the cloud copy of the row when the local path is empty', async () => {
    const to = join(saved, 'paper.pdf');
    await bridge.host.queueDialog(to);
    await downloadStoredFile('', 'paper.pdf', uploaded);
    expect(new Uint8Array(readFileSync(to))).toEqual(PDF);
  });

  it('a row with neither a local nor a cloud copy only writes the console line', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const before = (await bridge.host.dialogs()).length;
    await downloadStoredFile('', 'lost.pdf', neither);
    expect(error.mock.calls).toEqual([[NO_COPY_MESSAGE]]);
    expect((await bridge.host.dialogs()).length).toBe(before);
  });
});
