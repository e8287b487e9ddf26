// Pictures and attachments of notes on a real vault and real files
// (selvane-bridge-host): what lands in the local media folder and the media
// table, what an attachment record holds, and which paths are ever read or
// handed to the system's opener (records from other devices may name any).
import '../../ui/testing/editorDom';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'react';
import type { Editor } from '@tiptap/core';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import type { IpcBridge } from '../../platform/ipcBridge';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { recordBridgeCalls } from '../../platform/testing/recordingBridge';
import { initialStoreFields, useStore } from '../../store';
import { mount, unmountAll } from '../../ui/testing/dom';
import { NoteEditor } from '../editor/NoteEditor';
import { insertImageFile } from '../images/insertImage';
import { pictureSource } from '../images/LocalImageView';
import { attachNoteFile, openWithSystem, resolveAttachmentUrl, type NoteAttachment } from './attach';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const appDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app');
const mediaDir = () => join(appDir(), 'selvane_media');

type Win = { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge };
const win = () => (globalThis as unknown as { window: Win }).window;

/** Every command the page sends, with the shell's opener answered here instead of by the desktop. */
const calls = recordBridgeCalls();
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});
const touched = (path: string) => calls.filter((c) => Object.values(c.args).includes(path)).map((c) => c.cmd);

/** Runs `fn` as a browser page would: no native bridge. */
async function inBrowser<T>(fn: () => Promise<T>): Promise<T> {
  const current = { ipcBridge: win().ipcBridge, ipcBridgeAlias: win().ipcBridgeAlias };
  delete win().ipcBridge;
  delete win().ipcBridgeAlias;
  try {
    return await fn();
  } finally {
    Object.assign(win(), current);
  }
}

let serial = 0;
beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `acct-note-files-${++serial}` });
  db.setVaultPassphrase('device-secret');
  useStore.setState({ ...initialStoreFields() });
});

const editor = () => (document.querySelector('.ProseMirror') as unknown as { editor: Editor }).editor;
const page = { id: 'p1', section_id: 's1', title: 'Page', content: '{}', sort_order: 10, attachments: '[]' };
const png = () => new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3])], 'image.png', { type: 'image/png' });
const imageNodes = () => (editor().getJSON().content ?? []).filter((n) => n.type === 'localImage');

describe('pictures', () => {
  it('a pasted image.png becomes "<ms>_image.png" in selvane_media, a "notes" row and a node with its path and id', async () => {
    mount(<NoteEditor page={page} onSaveContent={() => undefined} addMedia={useStore.getState().addMedia} />);
    await act(() => insertImageFile(editor(), png(), useStore.getState().addMedia));
    const files = readdirSync(mediaDir());
    expect(files).toHaveLength(1);
    expect(files[0]).toMatch(/^\d{13}_image\.png$/);
    const [node] = imageNodes();
    expect(node.attrs?.src).toBe(join(mediaDir(), files[0]));
    const row = await db.getMediaById(node.attrs?.mediaId as number);
    expect(row).toMatchObject({ context: 'notes', file_name: 'image.png', file_path: join(mediaDir(), files[0]), procedure_id: null });
    await vi.waitFor(() => expect(document.querySelector('.note-image img')?.getAttribute('src')).toMatch(/^blob:/));
  });

  it('outside the shell the picture is embedded as a data URL without a media row', async () => {
    mount(<NoteEditor page={page} onSaveContent={() => undefined} />);
    const addMedia = vi.fn(async () => 1);
    await inBrowser(() => act(() => insertImageFile(editor(), png(), addMedia)));
    expect(imageNodes()[0].attrs).toMatchObject({ alt: 'image.png', mediaId: null });
    expect(String(imageNodes()[0].attrs?.src)).toMatch(/^data:image\/png;base64,/);
    expect(addMedia).not.toHaveBeenCalled();
  });

  it('resizing stops at 60 px and is a document change', async () => {
    const content = JSON.stringify({ type: 'doc', content: [{ type: 'localImage', attrs: { src: 'data:image/png;base64,AA==', alt: 'x', width: 200 } }] });
    mount(<NoteEditor page={{ ...page, content }} onSaveContent={() => undefined} />);
    const handle = await vi.waitFor(() => {
      const found = document.querySelector('[title="Drag to resize"]');
      if (!found) throw new Error('no resize handle yet');
      return found;
    });
    const fire = (type: string, clientX: number) => act(() => void handle.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX })));
    fire('pointerdown', 300);
    fire('pointermove', 250);
    expect(imageNodes()[0].attrs?.width).toBe(150);
    fire('pointermove', 100);
    fire('pointerup', 100);
    expect(imageNodes()[0].attrs?.width).toBe(60);
  });

  it('a path from another device is never read; the media row\'s cloud copy is asked for instead', async () => {
    const id = await db.addMedia({ procedureId: null, surgeonId: null, filePath: '', fileName: 'x.png', context: 'notes' });
    expect(await pictureSource('/usr/bin/env', id)).toBeNull();
    expect(touched('/usr/bin/env')).toEqual([]);
    expect(calls.some((c) => c.cmd === 'plugin:fs|read_file')).toBe(false);
  });
});

describe('attachments', () => {
  const big = { byteLength: 157_286_401 } as unknown as Uint8Array;
  const bytes = new Uint8Array([1, 2, 3]);
  it.each([
    ['no bytes', { fileName: 'a.pdf' }, 'u1', 'Could not read that file.'],
    ['bytes while signed out', { fileName: 'a.pdf', bytes }, null, 'Sign in before attaching a file.'],
    ['a file over the limit', { fileName: 'a.pdf', bytes: big }, 'u1', /too large|larger|exceeds|limit/i],
    ['an upload that gives no path', { fileName: 'a.pdf', bytes }, 'u1', 'That file could not be uploaded — it was not attached.'],
  ])('attaching %s fails with its text', async (_what, picked, userId, message) => {
    const upload = vi.fn(async () => null);
    await expect(attachNoteFile(picked, { pageId: 'p1', userId, upload })).rejects.toThrow(message);
  });

  it('a picked file keeps its local path and no storage path; bytes alone are uploaded under the page', async () => {
    const now = () => 1_700_000_000_000;
    expect(await attachNoteFile({ fileName: 'op.pdf', localPath: '/x/op.pdf', bytes }, { pageId: 'p1', userId: 'u1', now })).toEqual({
      id: 'att_1700000000000',
      fileName: 'op.pdf',
      uploadedAt: new Date(1_700_000_000_000).toISOString(),
      filePath: '/x/op.pdf',
    });
    const upload = vi.fn(async (path: string) => path);
    const att = await attachNoteFile({ fileName: 'op.pdf', bytes }, { pageId: 'p1', userId: 'u1', upload, now });
    expect(att).toMatchObject({ filePath: '', storagePath: expect.stringMatching(/\/p1\/note_attachment\/1700000000000_op\.pdf$/) });
    expect(upload).toHaveBeenCalledWith(att.storagePath, bytes, 'application/pdf');
  });

  it('resolves its own local copy, a cloud copy by signed URL, and never a path from another device', async () => {
    mkdirSync(mediaDir(), { recursive: true });
    const own = join(mediaDir(), '1_op.pdf');
    writeFileSync(own, '%PDF-1.4');
    const sign = vi.fn(async (p: string) => `https://cloud.test/signed/${p}`);
    const att = (fields: Partial<NoteAttachment>): NoteAttachment => ({ id: 'att_1', fileName: 'op.pdf', uploadedAt: '', filePath: '', ...fields });
    expect(await resolveAttachmentUrl(att({ filePath: own }), { sign })).toBe(own);
    expect(await resolveAttachmentUrl(att({ storagePath: 'u1/p1/note_attachment/op.pdf' }), { sign })).toBe('https://cloud.test/signed/u1/p1/note_attachment/op.pdf');
    expect(await resolveAttachmentUrl(att({ filePath: '/usr/bin/env' }), { sign })).toBeNull();
    expect(await resolveAttachmentUrl(att({ filePath: `${mediaDir()}/../../../../../usr/bin/env` }), { sign })).toBeNull();
    expect(await resolveAttachmentUrl(att({ filePath: '/usr/bin/env', storagePath: 's/op.pdf' }), { sign })).toBe('https://cloud.test/signed/s/op.pdf');
    expect(await resolveAttachmentUrl(att({ filePath: 'https://files.test/op.pdf' }), { sign, isDesktop: false })).toBe('https://files.test/op.pdf');
    expect(touched('/usr/bin/env')).toEqual([]);
  });

  it('hands the system opener only own files and web addresses', async () => {
    mkdirSync(mediaDir(), { recursive: true });
    const own = join(mediaDir(), '2_note.txt');
    writeFileSync(own, 'x');
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    for (const target of ['/usr/bin/env', own, 'https://example.org/a.pdf', '']) await openWithSystem(target);
    expect(calls.filter((c) => c.cmd === 'plugin:shell|open').map((c) => c.args.path)).toEqual([own, 'https://example.org/a.pdf']);
    expect(existsSync(own)).toBe(true);
  });
});
