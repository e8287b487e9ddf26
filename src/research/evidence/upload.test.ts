// The shared upload road on a real vault (selvane-bridge-host): the native
// pick, the row, the re-reads, the cloud step only when signed in (with the
// shell's path or the browser's bytes), and a refused insert that takes the
// staged copy with it.
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { paperPicker, runUpload, type CloudUpload, type UploadPicker } from './upload';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
const staged = () => (existsSync(mediaDir()) ? readdirSync(mediaDir()) : []);
const outside = mkdtempSync(join(tmpdir(), 'selvane-upload-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));
let serial = 0;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  useStore.setState({ ...initialStoreFields() });
  await db.initDB({ kind: 'personal', userId: `upload-${++serial}` });
  db.setVaultPassphrase('device-secret');
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createSurgeon({ id: 'dr_a', name: 'Dr A' });
  rmSync(mediaDir(), { recursive: true, force: true });
});
afterEach(() => {
  db.setScopeReadOnly(false);
  db.setBlockedWriteHandler(null);
  vi.restoreAllMocks();
});

const signIn = () => useStore.setState({ authUser: { id: 'acct-1', email: 'a@example.test', name: 'A', role: 'surgeon' } });
const target = { procedureId: 'tka', surgeonId: 'dr_a', context: 'evidence' as const };

async function pickThrough(name: string): Promise<UploadPicker> {
  const source = join(outside, name);
  writeFileSync(source, `bytes of ${name}`);
  await bridge.host.queueDialog(source);
  return paperPicker(() => null);
}

describe('one upload', () => {
  it.each([
    { signedIn: false, rereads: 1, uploads: 0 },
    { signedIn: true, rereads: 2, uploads: 1 },
  ])('signed in: $signedIn — the row, $rereads re-reads, $uploads cloud uploads', async ({ signedIn, rereads, uploads }) => {
    if (signedIn) signIn();
    const reread = vi.fn(async () => undefined);
    const upload = vi.fn<CloudUpload>(async () => true);
    const { mediaId, settled } = await runUpload({ pick: await pickThrough('knee.pdf'), target, reread, upload });
    await settled;
    const rows = await db.getMediaForProcedure('tka', 'evidence');
    expect(rows.map((r) => [r.id, r.file_name, r.surgeon_id, r.context])).toEqual([[mediaId, 'knee.pdf', 'dr_a', 'evidence']]);
    expect(reread).toHaveBeenCalledTimes(rereads);
    expect(upload).toHaveBeenCalledTimes(uploads);
    if (uploads) {
      expect(upload.mock.calls[0][0]).toBe(mediaId);
      expect(upload.mock.calls[0][1]).toEqual(
        expect.objectContaining({ filePath: rows[0].file_path, bytes: undefined, fileName: 'knee.pdf', procId: 'tka', context: 'evidence', userId: 'acct-1' }),
      );
    }
  });

  it('a browser pick hands its bytes and no path to the cloud step; a failed upload still re-reads', async () => {
    signIn();
    const bytes = new Uint8Array([1, 2, 3]);
    const reread = vi.fn(async () => undefined);
    const upload = vi.fn<CloudUpload>(async () => {
      throw new Error('offline');
    });
    const { settled } = await runUpload({
      pick: async () => ({ filePath: 'data:application/pdf;base64,AQID', fileName: 'a.pdf', bytes }),
      target: { customSectionId: 'sec-1', context: 'evidence' },
      reread,
      upload,
      addMedia: async () => 41,
    });
    await settled;
    expect(upload.mock.calls[0][1]).toEqual(expect.objectContaining({ bytes, filePath: undefined, procId: null }));
    expect(reread).toHaveBeenCalledTimes(2);
  });

  it('a cancelled pick writes nothing and reads nothing', async () => {
    await bridge.host.queueDialog(null);
    const reread = vi.fn();
    expect((await runUpload({ pick: paperPicker(() => null), target, reread })).mediaId).toBeNull();
    expect(reread).not.toHaveBeenCalled();
    expect(await db.getMediaForProcedure('tka', 'evidence')).toEqual([]);
  });

  it.each([
    ['a read-only program', () => db.setScopeReadOnly(true), []],
    ['a failing insert', () => vi.spyOn(db, 'addMedia').mockRejectedValue(new Error('disk full')), ['Selvane']],
  ])('%s: no row, the staged copy removed, the failure told unless read-only', async (_name, arrange, boxes) => {
    db.setBlockedWriteHandler(() => undefined);
    const pick = await pickThrough('scan.pdf');
    arrange();
    const before = (await bridge.host.dialogs()).length;
    const reread = vi.fn();
    expect((await runUpload({ pick, target, reread })).mediaId).toBeNull();
    await vi.waitFor(async () => expect((await bridge.host.dialogs()).slice(before + 1).map((d) => d.title)).toEqual(boxes));
    // The pick made the folder and its copy; the copy went with the refused row.
    expect(existsSync(mediaDir())).toBe(true);
    expect(staged()).toEqual([]);
    expect(reread).not.toHaveBeenCalled();
    vi.restoreAllMocks();
    db.setScopeReadOnly(false);
    expect(await db.getMediaForProcedure('tka', 'evidence')).toEqual([]);
  });
});
