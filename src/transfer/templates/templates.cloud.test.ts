// Template import with an account signed in, against a real selvane-cloud:
// a specialty the cloud copy already has keeps its cloud id, recreated files
// are uploaded (awaited) and an embedded surgeon photo ends up as a stored
// object; "Export All" reads files kept only in the cloud from their stored
// object and names, in its result, every file it could not read. Real vault
// through selvane-bridge-host. Skipped only when the server binary has not
// been built.
import '../../ui/testing/editorDom';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createElement } from 'react';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startCloud, type CloudServer, type TestAccount } from '../../../cloud/tests/helpers/cloud';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { setCloudClients } from '../../lib/cloud';
import { uploadToStorage } from '../../lib/storage';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import type { TemplateBackupFile } from './format';
import { importSurgeonPhoto, importTemplates } from './importTemplates';
import { TemplatesPage } from './TemplatesPage';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../../build/cloud/selvane-cloud', import.meta.url));
const haveCloud = existsSync(CLOUD_BIN);

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3, 4]);

describe.skipIf(!haveCloud)('template import signed in (needs build/cloud/selvane-cloud)', () => {
  let cloud: CloudServer;
  let alice: TestAccount;
  let serial = 0;

  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    db.setVaultPassphrase('templates-cloud-device-secret-0123456789');
    cloud = await startCloud();
    alice = await cloud.account('alice');
    cloud.sql(`insert into public.sync_subspecialties (user_id, id, name, sort_order) values ('${alice.id}', 'sub_cloud_shoulder', 'Shoulder', 4)`);
  });
  afterAll(async () => {
    unmountAll();
    setCloudClients(null);
    await cloud?.stop();
  });
  beforeEach(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    await db.initDB({ kind: 'personal', userId: `${alice.id}` });
    for (const table of ['media', 'procedures', 'surgeons', 'subspecialties', 'sync_outbox']) await db.rawExecute(`DELETE FROM ${table}`);
    useStore.setState({ ...initialStoreFields(), authUser: { id: alice.id, email: alice.email, name: 'Alice', role: 'surgeon' }, isAuthenticated: true });
    serial++;
  });

  it('takes the cloud copy\'s specialty and waits for the uploads of the recreated files', async () => {
    const file = {
      procedures: [
        {
          name: `Shoulder Scope ${serial}`,
          subspecialty_name: ' shoulder ',
          shared_content: {},
          surgeon_data: [],
          media: [{ export_key: 1, file_name: 'view.png', context: 'xrays', data: PNG.toString('base64'), image_annotation: null, doc_annotations: [] }],
        },
      ],
    };
    const result = await importTemplates([file], { awaitMedia: true });
    expect(result).toMatchObject({ imported: 1, errors: [], mediaFailed: 0 });
    expect((await db.getSubspecialties()).map((s) => [s.id, s.name])).toEqual([['sub_cloud_shoulder', 'Shoulder']]);
    const [row] = await db.getMediaForProcedure(`shoulder_scope_${serial}`);
    expect(row.file_path).toBe('');
    expect(row.storage_path).toMatch(new RegExp(`^${alice.id}/shoulder_scope_${serial}/xrays/\\d+_view\\.png$`));
    expect(cloud.sql(`select count(*) from storage.objects where name = '${row.storage_path}'`)).toBe('1');
  });

  it('stores an embedded surgeon photo as an object and drops the local copy', async () => {
    await db.createSurgeon({ id: 'dr_ana', name: 'Ana' });
    expect(await importSurgeonPhoto('dr_ana', PNG.toString('base64'), 'my photo.png')).toBe(true);
    const [ana] = await db.getSurgeons();
    expect(ana.photo_path).toBeNull();
    expect(ana.photo_storage_path).toMatch(new RegExp(`^${alice.id}/surgeon/dr_ana/\\d+_my_photo\\.png$`));
    // With the keep-existing flag a stored photo stays.
    expect(await importSurgeonPhoto('dr_ana', PNG.toString('base64'), 'other.png', true)).toBe(false);
    expect((await db.getSurgeons())[0].photo_storage_path).toBe(ana.photo_storage_path);
  });

  it('"Export All" holds a cloud-only file\'s bytes and names every file it could not read', async () => {
    await db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    const stored = `${alice.id}/tka/xrays/1_ap.png`;
    expect(await uploadToStorage(stored, new Uint8Array(PNG), 'image/png')).toBe(stored);
    // Kept only in the cloud (no local file), as a row from another device is.
    await db.addMedia({ procedureId: 'tka', filePath: '', storagePath: stored, fileName: 'ap.png', context: 'xrays' });
    // Gone everywhere: an object that is no longer stored, and a local file that was removed.
    await db.addMedia({ procedureId: 'tka', filePath: '', storagePath: `${alice.id}/tka/xrays/2_lateral.png`, fileName: 'lateral.png', context: 'xrays' });
    await db.addMedia({ procedureId: 'tka', filePath: join(tmpdir(), `selvane-gone-${serial}.png`), fileName: 'skyline.png', context: 'xrays' });
    useStore.setState({ subspecialties: await db.getSubspecialties(), procedures: await db.getProcedures(), surgeons: [] });

    const out = mkdtempSync(join(tmpdir(), 'selvane-export-all-'));
    try {
      mount(createElement(TemplatesPage));
      const target = join(out, 'all.slvt');
      await bridge.host.queueDialog(target);
      click(byRole('button', '↓ Export All Templates'));
      const banner = () => document.querySelector('.tpl-banner')?.textContent ?? '';
      await vi.waitFor(() => expect(banner()).toMatch(/^✗/), { timeout: 30_000 });
      expect(banner()).toMatch(/^✗Exported 1 template\(s\), but some parts could not be read and were left out: /);
      expect(banner()).toContain('"Total Knee": the file "lateral.png" could not be read (the stored copy could not be downloaded: ');
      expect(banner()).toContain('"Total Knee": the file "skyline.png" could not be read (');
      expect(banner()).not.toContain('ap.png');
      const saved = JSON.parse(readFileSync(target, 'utf8')) as TemplateBackupFile;
      expect(saved.procedures[0].media.map((m) => [m.file_name, Buffer.from(m.data, 'base64').equals(PNG)])).toEqual([['ap.png', true]]);
    } finally {
      unmountAll();
      rmSync(out, { recursive: true, force: true });
    }
  });
});
