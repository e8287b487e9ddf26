// Object storage against the local backend: upload and signed-link download
// throughput of a 100 MB video, and the time to resolve and load 200 gallery
// thumbnails from cached signed links. Prints figures; asserts only that the
// work happened.
import { randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { setCloudClients } from '../../src/lib/cloud';
import { resolveMediaSource, uploadMediaRow } from '../../src/lib/media';
import { getSignedUrl, mediaStoragePath, signedUrlCache, uploadToStorage } from '../../src/lib/storage';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const MB = 1_000_000;
const VIDEO_BYTES = 100 * MB;
const THUMBS = 200;

let cloud: CloudServer;
let me: TestAccount;

const figure = (label: string, value: string) => console.log(`[bench] ${label.padEnd(66)} ${value}`);
const mbps = (bytes: number, ms: number) => `${(bytes / MB / (ms / 1000)).toFixed(1)} MB/s (${ms.toFixed(0)} ms)`;

beforeAll(async () => {
  db.setMigrationLoader(repoMigrationLoader());
  db.setVaultPassphrase('storage-bench-device-secret-0123456789');
  cloud = await startCloud();
  me = await cloud.account('bench');
  setCloudClients({ main: me.client, auxiliary: me.client });
  // A fresh vault logs its scope and warns about the sample catalogue's rows.
  const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: me.id });
  info.mockRestore();
  warn.mockRestore();
});

afterAll(async () => {
  setCloudClients(null);
  await cloud?.stop();
});

async function videoRound(bytes: number): Promise<boolean> {
  const video = randomBytes(bytes);
  const label = `${bytes / MB} MB`;
  let t = performance.now();
  const path = await uploadToStorage(mediaStoragePath(me.id, 'bench', 'procedure', `clip_${bytes}.mp4`), video, 'video/mp4');
  const upMs = performance.now() - t;
  if (!path) {
    figure(`${label} upload from memory (uploadToStorage)`, 'refused by the server');
    return false;
  }
  figure(`${label} upload from memory (uploadToStorage)`, mbps(bytes, upMs));

  t = performance.now();
  const url = await getSignedUrl(path);
  const body = new Uint8Array(await (await fetch(url!)).arrayBuffer());
  expect(body.byteLength).toBe(bytes);
  figure(`${label} download through a signed link`, mbps(bytes, performance.now() - t));

  // The whole road of a media row: read through the bridge, upload, record, queue.
  const dir = join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
  mkdirSync(dir, { recursive: true });
  const file = join(dir, `clip_${bytes}.mp4`);
  writeFileSync(file, video);
  const id = (await db.addMedia({ procedureId: null, filePath: file, fileName: `clip_${bytes}.mp4`, context: 'procedure' }))!;
  t = performance.now();
  expect(await uploadMediaRow((await db.getMediaById(id))!, me.id)).toBe(true);
  figure(`${label} uploadMediaRow from the local file (bridge read included)`, mbps(bytes, performance.now() - t));
  return true;
}

it('100 MB video: upload and signed-link download', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const took = await videoRound(VIDEO_BYTES);
  warn.mockRestore();
  // A server that refuses large bodies still gets a throughput figure.
  if (!took) expect(await videoRound(30 * MB)).toBe(true);
});

it('200 gallery thumbnails from cached signed links', async () => {
  const paths: string[] = [];
  for (let i = 0; i < THUMBS; i++) {
    const p = await uploadToStorage(`${me.id}/gallery/procedure/${i}_thumb.jpg`, randomBytes(12_000), 'image/jpeg');
    paths.push(p!);
  }
  signedUrlCache.clear();

  let t = performance.now();
  const cold = await Promise.all(paths.map((p) => resolveMediaSource('', p)));
  figure(`${THUMBS} signed links, cold cache (one request each)`, `${(performance.now() - t).toFixed(1)} ms`);

  t = performance.now();
  const warm = await Promise.all(paths.map((p) => resolveMediaSource('', p)));
  const resolveMs = performance.now() - t;
  expect(warm.map((w) => w.url)).toEqual(cold.map((c) => c.url));
  figure(`${THUMBS} signed links, cached`, `${resolveMs.toFixed(2)} ms`);

  t = performance.now();
  const sizes = await Promise.all(warm.map(async (w) => (await (await fetch(w.url!)).arrayBuffer()).byteLength));
  const loadMs = performance.now() - t;
  expect(sizes.every((n) => n === 12_000)).toBe(true);
  figure(`${THUMBS} thumbnails shown (cached links + image bytes)`, `${(resolveMs + loadMs).toFixed(1)} ms`);
});
