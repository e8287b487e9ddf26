// Saving a copy of a media file whose local copy is gone: the stored object
// of the real selvane-cloud (over PostgreSQL) is downloaded through a signed
// link and written where the user chose. Also the display address of such a
// record. Skipped only when the server binary has not been built.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import { setCloudClients } from '../lib/cloud';
import { signedUrlCache, uploadToStorage } from '../lib/storage';
import { mediaDisplayUrl, saveFileCopy } from './files';
import { installBridgeHost } from './testing/bridgeHost';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const haveCloud = existsSync(CLOUD_BIN);

const bridge = installBridgeHost();
const saved = mkdtempSync(join(tmpdir(), 'selvane-saved-'));
const PDF = new TextEncoder().encode('%PDF-1.4 stored plan');

let cloud: CloudServer;
let alice: TestAccount;
let bob: TestAccount;
let stored: string;

describe.skipIf(!haveCloud)('copies of stored media (needs build/cloud/selvane-cloud)', () => {
  beforeAll(async () => {
    cloud = await startCloud();
    alice = await cloud.account('alice');
    bob = await cloud.account('bob');
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    stored = (await uploadToStorage(`${alice.id}/knee/procedure/1_plan.pdf`, PDF, 'application/pdf'))!;
    expect(stored).toBeTruthy();
  });
  afterAll(async () => {
    setCloudClients(null);
    signedUrlCache.clear();
    rmSync(saved, { recursive: true, force: true });
    await cloud?.stop();
  });

  it('falls back to the stored object when the local copy is missing', async () => {
    const to = join(saved, 'plan.pdf');
    await bridge.host.queueDialog(to);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const ok = await saveFileCopy({ sourcePath: join(bridge.host.home, 'gone', 'plan.pdf'), storagePath: stored, suggestedName: 'plan.pdf' });
    warn.mockRestore();
    expect(ok).toBe(true);
    expect(new Uint8Array(readFileSync(to))).toEqual(PDF);
  });

  it('gives false and writes nothing when the object cannot be reached', async () => {
    const cases = [
      ['another account', bob, stored],
      ['no such object', alice, `${alice.id}/knee/procedure/2_missing.pdf`],
    ] as const;
    for (const [what, account, path] of cases) {
      setCloudClients({ main: account.client, auxiliary: account.client });
      signedUrlCache.clear();
      const to = join(saved, `${what}.pdf`);
      await bridge.host.queueDialog(to);
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      expect(await saveFileCopy({ storagePath: path, suggestedName: 'plan.pdf' }), what).toBe(false);
      warn.mockRestore();
      expect(existsSync(to), what).toBe(false);
    }
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    signedUrlCache.clear();
  });

  it('shows a record without a local file from its signed link', async () => {
    const url = await mediaDisplayUrl({ file_path: '', storage_path: stored });
    expect(url).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/storage\/v1\/object\/sign\//);
    expect(new Uint8Array(await (await fetch(url!)).arrayBuffer())).toEqual(PDF);
    expect(await mediaDisplayUrl(null)).toBeNull();
  });
});
