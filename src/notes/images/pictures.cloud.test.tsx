// A note picture against a real selvane-cloud, signed in: the upload starts
// by itself, the local copy goes once it is stored, and the picture then
// shows from its signed URL, also after the procedure that was open is
// deleted. Real vault through selvane-bridge-host. Skipped only when the
// server binary has not been built.
import '../../ui/testing/editorDom';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Editor } from '@tiptap/core';
import { startCloud, type CloudServer, type TestAccount } from '../../../cloud/tests/helpers/cloud';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { setCloudClients } from '../../lib/cloud';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { mount, unmountAll } from '../../ui/testing/dom';
import { NoteEditor } from '../editor/NoteEditor';
import { insertImageFile } from './insertImage';

const CLOUD_BIN = process.env.SELVANE_CLOUD_BIN ?? fileURLToPath(new URL('../../../build/cloud/selvane-cloud', import.meta.url));
installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

const editor = () => (document.querySelector('.ProseMirror') as unknown as { editor: Editor }).editor;
const shownSrc = () => document.querySelector('.note-image img')?.getAttribute('src') ?? null;

describe.skipIf(!existsSync(CLOUD_BIN))('note pictures against selvane-cloud (needs build/cloud/selvane-cloud)', () => {
  let cloud: CloudServer;
  let alice: TestAccount;
  beforeAll(async () => {
    db.setMigrationLoader(repoMigrationLoader());
    db.setVaultPassphrase('note-pictures-device-secret-0123456789');
    cloud = await startCloud();
    alice = await cloud.account('alice');
    setCloudClients({ main: alice.client, auxiliary: alice.client });
    await db.initDB({ kind: 'personal', userId: alice.id });
  });
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
  });
  afterEach(() => unmountAll());

  it('uploads, drops the local copy and shows from cloud storage, also after the open procedure is deleted', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await db.createSubspecialty({ id: 'sub_knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'sub_knee', name: 'TKA' });
    useStore.setState({
      ...initialStoreFields(),
      selectedProcId: 'tka',
      authUser: { id: alice.id, email: alice.email, name: 'Alice', role: 'surgeon' },
      isAuthenticated: true,
    });
    const page = { id: 'p1', section_id: 's1', title: 'Page', content: '{}', sort_order: 10, attachments: '[]' };
    mount(<NoteEditor page={page} onSaveContent={() => undefined} addMedia={useStore.getState().addMedia} />);
    const file = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 9, 9])], 'image.png', { type: 'image/png' });
    await act(() => insertImageFile(editor(), file, useStore.getState().addMedia));
    const node = editor().getJSON().content!.find((n) => n.type === 'localImage')!;
    const mediaId = node.attrs!.mediaId as number;
    await vi.waitFor(async () => expect((await db.getMediaById(mediaId))?.storage_path).toBeTruthy(), { timeout: 15000 });
    await vi.waitFor(() => expect(existsSync(node.attrs!.src as string)).toBe(false));

    const saved = JSON.stringify(editor().getJSON());
    unmountAll();
    mount(<NoteEditor page={{ ...page, content: saved }} onSaveContent={() => undefined} />);
    await vi.waitFor(() => expect(shownSrc()).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/storage\/v1\/object\/sign\//), { timeout: 10000 });

    await act(() => useStore.getState().deleteProcedure('tka'));
    expect(await db.getMediaById(mediaId)).toBeTruthy();
    unmountAll();
    mount(<NoteEditor page={{ ...page, content: saved }} onSaveContent={() => undefined} />);
    await vi.waitFor(() => expect(shownSrc()).toMatch(/^http:\/\/127\.0\.0\.1/), { timeout: 10000 });
  });
});
