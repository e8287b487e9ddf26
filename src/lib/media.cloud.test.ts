// Media uploads end to end: a real vault (SQLite through selvane-bridge-host),
// a real selvane-cloud over PostgreSQL, real files in the app's local data
// folder. Skipped only when the server binary has not been built.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../cloud/tests/helpers/cloud';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { setCloudClients } from './cloud';
import { runOutboxTick } from './outbox';
import { readMediaAsBase64, saveBase64ToAppData } from './fileTransfer';
import {
  ensureCloudId,
  mediaDisplayUrl,
  queueDocumentAnnotationPush,
  queueImageAnnotationPush,
  queueMediaPush,
  resolveMediaSource,
  resolveVideoSrc,
  retryPendingMediaUploads,
  retryPendingSurgeonPhotoUploads,
  uploadMediaBytes,
  uploadMediaRow,
} from './media';
import { getSignedUrl, MAX_UPLOAD_BYTES, signedUrlCache, uploadToStorage } from './storage';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../build/cloud/selvane-cloud', import.meta.url));
const haveCloud = existsSync(CLOUD_BIN);

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

let cloud: CloudServer;
let alice: TestAccount;
let bob: TestAccount;

const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...Array.from({ length: 2000 }, (_, i) => i % 251)]);

function useClient(client: SupabaseClient) {
  setCloudClients({ main: client, auxiliary: client });
  signedUrlCache.clear();
}

/** A second device of an account: its own client, signed in with the password. */
async function secondDevice(account: TestAccount, fetchImpl?: typeof fetch): Promise<SupabaseClient> {
  const mem = new Map<string, string>();
  const client = createClient(cloud.url, cloud.anonKey, {
    auth: {
      persistSession: true,
      autoRefreshToken: false,
      detectSessionInUrl: false,
      storage: { getItem: (k) => mem.get(k) ?? null, setItem: (k, v) => void mem.set(k, v), removeItem: (k) => void mem.delete(k) },
    },
    global: fetchImpl ? { fetch: fetchImpl } : undefined,
    realtime: { transport: WebSocket as unknown as typeof globalThis.WebSocket },
  });
  const { error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
  if (error) throw new Error(error.message);
  return client;
}

function localFile(name: string, bytes: Uint8Array = PNG): string {
  mkdirSync(mediaDir(), { recursive: true });
  const path = join(mediaDir(), name);
  writeFileSync(path, bytes);
  return path;
}

async function quietly<T>(fn: () => Promise<T>): Promise<T> {
  const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  try {
    return await fn();
  } finally {
    info.mockRestore();
    warn.mockRestore();
  }
}

const outbox = () => db.rawQuery<{ entity: string; op: string; dedupe_key: string; payload: string }>('SELECT entity, op, dedupe_key, payload FROM sync_outbox ORDER BY id');

/**
 * The push was queued: its outbox row is still there, or the drainer (which
 * enqueue starts at once) has already written the cloud row.
 */
async function expectPushQueuedOrDone(dedupeKey: string, storagePath: string, payload: Record<string, unknown>) {
  const row = (await outbox()).find((r) => r.dedupe_key === dedupeKey);
  if (row) {
    expect(JSON.parse(row.payload)).toMatchObject(payload);
    return;
  }
  expect(cloud.sql(`select count(*) from public.sync_media where storage_path = '${storagePath}' and not deleted`)).toBe('1');
}

async function fetchBytes(url: string): Promise<Uint8Array> {
  const res = await fetch(url);
  expect(res.status).toBe(200);
  return new Uint8Array(await res.arrayBuffer());
}

describe.skipIf(!haveCloud)('media uploads against selvane-cloud (needs build/cloud/selvane-cloud)', () => {
  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    db.setVaultPassphrase('media-test-device-secret-0123456789');
    cloud = await startCloud();
    alice = await cloud.account('alice');
    bob = await cloud.account('bob');
  });
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });

  let procId: string;
  beforeEach(async () => {
    useClient(alice.client);
    await quietly(() => db.initDB({ kind: 'personal', userId: alice.id }));
    await db.rawExecute('DELETE FROM sync_outbox');
    procId = `p_${Math.random().toString(36).slice(2, 8)}`;
    await db.createSubspecialty({ id: `sub_${procId}`, name: 'Knee' });
    await db.createProcedure({ id: procId, subspecialtyId: `sub_${procId}`, name: `TKA ${procId}` });
  });

  it('keeps only the object path on the row, removes the local file and queues the push', async () => {
    const path = localFile('knee (1).png');
    const id = (await db.addMedia({ procedureId: procId, filePath: path, fileName: 'knee (1).png' }))!;
    const row = (await db.getMediaById(id))!;

    expect(await uploadMediaRow(row, alice.id)).toBe(true);

    const after = (await db.getMediaById(id))!;
    expect(after.file_path).toBe('');
    expect(after.storage_path).toMatch(new RegExp(`^${alice.id}/${procId}/procedure/\\d+_knee__1_\\.png$`));
    expect(after.cloud_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(existsSync(path)).toBe(false);

    await expectPushQueuedOrDone(`media:push:${id}`, after.storage_path!, {
      userId: alice.id,
      row: { id, storage_path: after.storage_path, file_path: '', cloud_id: after.cloud_id },
    });

    // Another device of the same account shows the picture through a signed link.
    useClient(await secondDevice(alice));
    const url = await getSignedUrl(after.storage_path);
    expect(url).toBeTruthy();
    expect(await fetchBytes(url!)).toEqual(PNG);
    expect(await mediaDisplayUrl({ file_path: '', storage_path: after.storage_path })).toBe(url);
    expect((await resolveMediaSource('', after.storage_path)).url).toBe(url);
    expect(await resolveVideoSrc({ file_path: '', storage_path: after.storage_path })).toBe(url);

    // Another account gets no link and cannot overwrite the object.
    useClient(bob.client);
    await quietly(async () => {
      expect(await getSignedUrl(after.storage_path)).toBeNull();
      expect(await uploadToStorage(after.storage_path!, new Uint8Array([1, 2, 3]), 'image/png')).toBeNull();
    });
    useClient(alice.client);
    expect(await fetchBytes((await getSignedUrl(after.storage_path))!)).toEqual(PNG);
  });

  it('uploads under ws/<workspace>/ while a workspace vault is open', async () => {
    const { data: ws, error } = await alice.client.from('workspaces').insert({ name: 'Media team', owner_id: alice.id }).select('id').single();
    expect(error).toBeNull();
    await quietly(() => db.initDB({ kind: 'workspace', workspaceId: ws!.id, userId: alice.id }));
    await db.createSubspecialty({ id: 'ws_sub', name: 'Hip' }).catch(() => undefined);
    const id = (await db.addMedia({ procedureId: null, customSectionId: null, filePath: localFile('plan.pdf'), fileName: 'plan.pdf', context: 'custom_section' }))!;
    expect(await uploadMediaRow((await db.getMediaById(id))!, alice.id)).toBe(true);
    const row = (await db.getMediaById(id))!;
    expect(row.storage_path).toMatch(new RegExp(`^ws/${ws!.id}/unsorted/custom_section/\\d+_plan\\.pdf$`));
    expect(cloud.sql(`select metadata->>'mimetype' from storage.objects where name = '${row.storage_path}'`)).toBe('application/pdf');
    // A row without a file name is stored as "file", typed by its local file.
    const nameless = (await db.addMedia({ procedureId: null, filePath: localFile('xray.jpeg'), fileName: 'xray.jpeg', context: 'xray' }))!;
    expect(await uploadMediaBytes(nameless, { filePath: localFile('xray.jpeg'), fileName: null, procId: null, context: 'xray', userId: alice.id })).toBe(true);
    const stored = (await db.getMediaById(nameless))!.storage_path!;
    expect(stored).toMatch(new RegExp(`^ws/${ws!.id}/unsorted/xray/\\d+_file$`));
    expect(cloud.sql(`select metadata->>'mimetype' from storage.objects where name = '${stored}'`)).toBe('image/jpeg');
  });

  it('touches nothing in the new vault when the scope changes during the upload', async () => {
    // Uploads of this client wait at a gate until the scope has changed.
    let open: () => void = () => undefined;
    const gate = new Promise<void>((r) => (open = r));
    const gatedFetch: typeof fetch = async (input, init) => {
      if (String(input instanceof Request ? input.url : input).includes('/storage/v1/object/brisdel-media/')) await gate;
      return fetch(input, init);
    };
    useClient(await secondDevice(alice, gatedFetch));
    const path = localFile('late.png');
    const id = (await db.addMedia({ procedureId: procId, filePath: path, fileName: 'late.png' }))!;
    const objectsBefore = cloud.sql("select count(*) from storage.objects where name like '%late.png'");

    const warnings: unknown[][] = [];
    const upload = uploadMediaBytes(id, { filePath: path, fileName: 'late.png', procId, context: 'procedure', userId: alice.id });
    await quietly(() => db.initDB({ kind: 'workspace', workspaceId: 'other-program', userId: alice.id }));
    const warn = vi.spyOn(console, 'warn').mockImplementation((...args) => void warnings.push(args));
    open();
    expect(await upload).toBe(false);
    warn.mockRestore();
    expect(warnings).toContainEqual(['[DovelMedia]', 'The scope changed while "late.png" was uploading; it stays pending in its own vault.']);

    // The workspace vault got nothing; the personal row is still pending with its file.
    expect(await db.rawQuery('SELECT * FROM media')).toEqual([]);
    expect(await db.rawQuery('SELECT * FROM sync_outbox')).toEqual([]);
    await quietly(() => db.initDB({ kind: 'personal', userId: alice.id }));
    const row = (await db.getMediaById(id))!;
    expect(row.file_path).toBe(path);
    expect(row.storage_path ?? '').toBe('');
    expect(existsSync(path)).toBe(true);
    expect(cloud.sql("select count(*) from storage.objects where name like '%late.png'")).toBe(objectsBefore);
  });

  it('refuses a file over the limit before any upload and leaves the row pending', async () => {
    const path = localFile('huge.mp4', new Uint8Array(16));
    const id = (await db.addMedia({ procedureId: procId, filePath: path, fileName: 'huge.mp4' }))!;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const ok = await uploadMediaBytes(id, { bytes: new Uint8Array(MAX_UPLOAD_BYTES + 1), filePath: path, fileName: 'huge.mp4', procId, userId: alice.id });
    expect(ok).toBe(false);
    expect(warn).toHaveBeenCalledWith('[DovelMedia]', expect.stringMatching(/^“huge\.mp4” is 150 MB, over the 150 MB limit for a single file\./));
    warn.mockRestore();
    const row = (await db.getMediaById(id))!;
    expect([row.file_path, row.storage_path ?? '', existsSync(path)]).toEqual([path, '', true]);
    expect(cloud.sql("select count(*) from storage.objects where name like '%huge.mp4'")).toBe('0');
  });

  it('retries pending uploads one by one and reports once', async () => {
    const good = (await db.addMedia({ procedureId: procId, filePath: localFile('a.jpg'), fileName: 'a.jpg' }))!;
    const gone = (await db.addMedia({ procedureId: procId, filePath: join(mediaDir(), 'missing.jpg'), fileName: 'missing.jpg' }))!;
    const onUploaded = vi.fn();
    const done = await quietly(() => retryPendingMediaUploads(alice.id, { onUploaded }));
    expect(done).toBeGreaterThanOrEqual(1);
    expect(onUploaded).toHaveBeenCalledTimes(1);
    expect((await db.getMediaById(good))!.storage_path).toBeTruthy();
    expect((await db.getMediaById(gone))!.storage_path ?? '').toBe('');
    expect(await retryPendingMediaUploads(null)).toBe(0);
  });

  it('uploads pending surgeon photos with a cleaned surgeon id and queues their media row', async () => {
    const sid = `s/../x ${procId}`;
    await db.createSurgeon({ id: sid, name: 'Dr Photo' });
    const path = localFile('face.jpg');
    await db.updateSurgeon(sid, { photo_path: path });
    expect(await quietly(() => retryPendingSurgeonPhotoUploads(alice.id))).toBeGreaterThanOrEqual(1);
    const [s] = await db.rawQuery<{ photo_path: string | null; photo_storage_path: string }>('SELECT photo_path, photo_storage_path FROM surgeons WHERE id = ?', [sid]);
    expect(s.photo_path).toBeNull();
    expect(s.photo_storage_path).toMatch(new RegExp(`^${alice.id}/surgeon/s____x_${procId}/\\d+_face\\.jpg$`));
    expect(existsSync(path)).toBe(false);
    await expectPushQueuedOrDone(`media:push:surgeon_photo_${sid}`, s.photo_storage_path, {
      userId: alice.id,
      row: { id: `surgeon_photo_${sid}`, context: 'surgeon_photo', media_type: 'image', storage_path: s.photo_storage_path },
    });
  });

  it('keeps a numeric cloud id and gives new rows a random one', async () => {
    const a = (await db.addMedia({ procedureId: procId, filePath: 'x', fileName: 'x.png' }))!;
    const b = (await db.addMedia({ procedureId: procId, filePath: 'y', fileName: 'y.png' }))!;
    await db.rawExecute('UPDATE media SET cloud_id = ? WHERE id = ?', ['42', a]);
    expect(await ensureCloudId('media', a)).toBe('42');
    const fresh = await ensureCloudId('media', b);
    expect(fresh).toMatch(/^[0-9a-f-]{36}$/);
    expect(await ensureCloudId('media', b)).toBe(fresh);
    await expect(ensureCloudId('media', 999_999)).rejects.toThrow('The media row 999999 does not exist.');
  });

  it("pushes media rows and their annotations under random cloud ids, never over another device's rows", async () => {
    const id = (await db.addMedia({ procedureId: procId, filePath: localFile('scan.pdf'), fileName: 'scan.pdf' }))!;
    const note = (await db.addAnnotation({ mediaId: id, type: 'note', anchor: { x: 0.5, y: 0.5 }, text: 'mine' }))!;
    // Another device of this account pushed its own rows that have the same local ids.
    cloud.sql(`insert into public.sync_media (user_id, id, file_name) values ('${alice.id}', '${id}', 'theirs.png');
      insert into public.sync_image_annotations (user_id, id, media_id, layer_data) values ('${alice.id}', '${id}', '${id}', '{"theirs":1}');
      insert into public.sync_document_annotations (user_id, id, media_id, text) values ('${alice.id}', '${note}', '${id}', 'theirs')`);

    expect(await queueMediaPush(alice.id, id)).toBe(true);
    expect(await queueImageAnnotationPush(alice.id, id, { shapes: [] })).toBe(true);
    expect(await queueDocumentAnnotationPush(alice.id, note)).toBe(true);
    for (let i = 0; i < 20 && (await outbox()).length > 0; i++) await runOutboxTick();
    expect(await outbox()).toEqual([]);

    const mediaCloud = (await db.getMediaById(id))!.cloud_id!;
    const noteCloud = (await db.getAnnotationById(note))!.cloud_id!;
    expect([mediaCloud, noteCloud]).toEqual([expect.stringMatching(/^[0-9a-f-]{36}$/), expect.stringMatching(/^[0-9a-f-]{36}$/)]);
    const row = (table: string, rowId: string | number, cols: string) =>
      JSON.parse(cloud.sql(`select row_to_json(r) from (select ${cols} from public.${table} where user_id = '${alice.id}' and id = '${rowId}') r`) || 'null');
    // Ours under the cloud ids, theirs untouched under the local ids.
    expect(row('sync_media', mediaCloud, 'file_name')).toEqual({ file_name: 'scan.pdf' });
    expect(row('sync_media', id, 'file_name')).toEqual({ file_name: 'theirs.png' });
    expect(row('sync_image_annotations', mediaCloud, 'media_id, layer_data')).toEqual({ media_id: mediaCloud, layer_data: '{"shapes":[]}' });
    expect(row('sync_image_annotations', id, 'media_id, layer_data')).toEqual({ media_id: String(id), layer_data: '{"theirs":1}' });
    expect(row('sync_document_annotations', noteCloud, 'media_id, text')).toEqual({ media_id: mediaCloud, text: 'mine' });
    expect(row('sync_document_annotations', note, 'media_id, text')).toEqual({ media_id: String(id), text: 'theirs' });

    // Nothing is queued for rows that do not exist.
    expect(await queueMediaPush(alice.id, 999_999)).toBe(false);
    expect(await queueImageAnnotationPush(alice.id, 999_999, {})).toBe(false);
    expect(await queueDocumentAnnotationPush(alice.id, 999_999)).toBe(false);
    expect(await outbox()).toEqual([]);
  });

  it('copies files as Base64 into the app folder, never outside it', async () => {
    const saved = await saveBase64ToAppData(Buffer.from('hello').toString('base64'), '../selvane_media/../imports', '../../evil.sh;x');
    expect(saved).toBe(join(bridge.host.home, '.local', 'share', 'com.selvane.app', '__', 'selvane_media', '__', 'imports', 'evil.bin'));
    expect(readFileSync(saved!, 'utf8')).toBe('hello');
    const stored = (await uploadToStorage(`${alice.id}/x/procedure/1_b64.png`, PNG))!;
    expect(await readMediaAsBase64({ file_path: join(mediaDir(), 'nope.png'), storage_path: stored })).toBe(Buffer.from(PNG).toString('base64'));
    // An empty local copy (a copy cut short) is no copy: the stored object is read.
    expect(await readMediaAsBase64({ file_path: localFile('cut.png', new Uint8Array()), storage_path: stored })).toBe(Buffer.from(PNG).toString('base64'));
  });
});
