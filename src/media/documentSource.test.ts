// Where the viewers take a document's bytes from, inside the shell
// (selvane-bridge-host): the local file, a web, blob or data address fetched,
// the stored object of a cloud-only row from a real selvane-cloud.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { setCloudClients } from '../lib/cloud';
import { signedUrlCache, uploadToStorage } from '../lib/storage';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { loadDocumentBytes, NO_COPY_MESSAGE } from './documentSource';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const text = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');

describe('document bytes inside the shell', () => {
  let server: Server;
  let base: string;
  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    await db.initDB({ kind: 'personal', userId: 'doc-source' });
    server = createServer((req, res) => {
      if (req.url === '/paper.pdf') res.end('%PDF-from-web');
      else res.writeHead(404).end();
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));

  it('reads a local path from disk, repairing a path that lost its "/" before the media folder', async () => {
    const dir = join(bridge.host.home, 'selvane_media');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'local.pdf'), '%PDF-local');
    expect(text(await loadDocumentBytes(join(dir, 'local.pdf'), null))).toBe('%PDF-local');
    expect(text(await loadDocumentBytes(`${bridge.host.home}selvane_media/local.pdf`, null))).toBe('%PDF-local');
  });

  it.each([
    ['a web address is fetched, not read from disk', () => `${base}/paper.pdf`, '%PDF-from-web'],
    ['a data address is fetched', () => `data:application/pdf;base64,${Buffer.from('%PDF-data').toString('base64')}`, '%PDF-data'],
  ])('%s', async (_name, path, body) => {
    expect(text(await loadDocumentBytes(path(), 7))).toBe(body);
  });

  it.each([
    ['a missing local file: the read error', () => join(bridge.host.home, 'gone.pdf'), null, /.+/],
    ['a web address answering 404', () => `${base}/missing.pdf`, null, /^The file could not be downloaded \(HTTP 404\)\.$/],
    ['no path and no media row', () => '', 999_999, new RegExp(`^${NO_COPY_MESSAGE.replace(/\./g, '\\.')}$`)],
    ['no path for a note attachment', () => '', 'att_1765000000000_ab', new RegExp(`^${NO_COPY_MESSAGE.replace(/\./g, '\\.')}$`)],
  ])('fails with a text: %s', async (_name, path, mediaId, message) => {
    await expect(loadDocumentBytes(path(), mediaId)).rejects.toThrow(message);
  });
});

describe.skipIf(!existsSync(CLOUD_BIN))('a cloud-only row (needs build/cloud/selvane-cloud)', () => {
  let cloud: CloudServer;
  let alice: TestAccount;
  beforeAll(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    cloud = await startCloud();
    alice = await cloud.account('alice');
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    signedUrlCache.clear();
    await db.initDB({ kind: 'personal', userId: alice.id });
  });
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });

  it('fetches the stored object through a signed URL when the row has no local path', async () => {
    const stored = (await uploadToStorage(`${alice.id}/docs/guide.pdf`, new TextEncoder().encode('%PDF-cloud'), 'application/pdf'))!;
    const id = (await db.addMedia({ procedureId: null, filePath: '', fileName: 'guide.pdf', storagePath: stored }))!;
    expect(text(await loadDocumentBytes('', id))).toBe('%PDF-cloud');
  });
});
