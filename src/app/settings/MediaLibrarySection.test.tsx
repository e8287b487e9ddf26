// The settings media library on a real vault and real files
// (selvane-bridge-host): every row with its display name, procedure, label
// and size; the search and the context filter; renaming through the store;
// deleting after the native question; and the helpers' rules.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import '../../ui/testing/editorDom';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { initialStoreFields, useStore } from '../../store';
import { byRole, click, mount, pressKey, typeInto, unmountAll } from '../../ui/testing/dom';
import { contextsOf, displayNameOf, formatFileSize, matchesFilter, previewKindOf } from './mediaLibrary';
import { MediaLibrarySection } from './MediaLibrarySection';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');

function stored(name: string, bytes: number): string {
  mkdirSync(mediaDir(), { recursive: true });
  const path = join(mediaDir(), name);
  writeFileSync(path, Buffer.alloc(bytes, 7));
  return path;
}

const settle = async () => {
  for (let i = 0; i < 6; i++) await act(async () => void (await new Promise((r) => setTimeout(r, 20))));
};
const rowTexts = () => [...document.querySelectorAll('.medialib-row')].map((r) => [r.querySelector('.medialib-name')?.textContent, r.querySelector('.medialib-meta')?.textContent]);
const rowOf = (name: string) => [...document.querySelectorAll<HTMLElement>('.medialib-row')].find((r) => r.querySelector('.medialib-name')?.textContent === name)!;

let serial = 0;
let ids: Record<string, number>;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await db.initDB({ kind: 'personal', userId: `acct-medialib-${++serial}` });
  db.setVaultPassphrase('device-secret');
  useStore.setState({ ...initialStoreFields() });
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  await db.createProcedure({ id: 'acl', subspecialtyId: 'knee', name: 'ACL Reconstruction' });
  ids = {};
  const add = async (key: string, procedureId: string | null, fileName: string, context: string, bytes: number | null) => {
    ids[key] = (await db.addMedia({ procedureId, fileName, context, filePath: bytes === null ? '' : stored(fileName, bytes) }))!;
  };
  await add('scan', 'tka', '1718000000000_Scan.pdf', 'evidence', 1536);
  await add('paper', 'acl', '1718000000001_Graft study.pdf', 'evidence', 2048);
  await add('xray', 'tka', '1718000000002_AP.png', 'xray_preop', 100);
  await add('odd', 'acl', 'notes.txt', 'mystery_context', null);
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('the list', () => {
  it('shows every row with its display name, procedure, context label and size, and the total in the header', async () => {
    mount(<MediaLibrarySection />);
    await settle();
    expect(rowTexts()).toEqual([
      ['notes.txt', 'ACL Reconstruction · mystery_context'],
      ['AP.png', 'Total Knee · X-Ray (Pre-op) · 100 B'],
      ['Graft study.pdf', 'ACL Reconstruction · Evidence · 2.0 KB'],
      ['Scan.pdf', 'Total Knee · Evidence · 1.5 KB'],
    ]);
    expect(document.querySelector('.medialib-count')?.textContent).toBe('4 files3.6 KB');
    expect([...document.querySelectorAll('select option')].map((o) => o.textContent)).toEqual(['All types', 'mystery_context', 'X-Ray (Pre-op)', 'Evidence']);
  });

  it('filters by context and search together; the header still counts every row', async () => {
    mount(<MediaLibrarySection />);
    await settle();
    const select = document.querySelector('select')!;
    act(() => {
      select.value = 'evidence';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    typeInto(byRole('textbox', 'Search files or procedures') as HTMLInputElement, 'knee');
    expect(rowTexts().map(([n]) => n)).toEqual(['Scan.pdf']);
    expect(document.querySelector('.medialib-count')?.textContent).toMatch(/^4 files/);
    typeInto(byRole('textbox', 'Search files or procedures') as HTMLInputElement, 'nothing like it');
    expect(document.body.textContent).toContain('No files match the current filter.');
  });

  it('a row whose procedure is gone shows its procedure id, or "—" without one', async () => {
    await db.rawExecute('PRAGMA foreign_keys = OFF');
    await db.rawExecute("UPDATE media SET procedure_id = 'gone_proc' WHERE id = ?", [ids.xray]);
    await db.rawExecute('UPDATE media SET procedure_id = NULL WHERE id = ?', [ids.odd]);
    await db.rawExecute('PRAGMA foreign_keys = ON');
    mount(<MediaLibrarySection />);
    await settle();
    expect(rowOf('AP.png').querySelector('.medialib-meta')?.textContent).toMatch(/^gone_proc · /);
    expect(rowOf('notes.txt').querySelector('.medialib-meta')?.textContent).toMatch(/^— · /);
  });
});

describe('renaming', () => {
  it.each([
    ['the same display name changes nothing', 'Scan.pdf', '1718000000000_Scan.pdf'],
    ['a new name is stored exactly as typed, trimmed', '  Knee scan.pdf ', 'Knee scan.pdf'],
    ['a blank name changes nothing', '   ', '1718000000000_Scan.pdf'],
    ['a name without the extension keeps the file a PDF', 'Knee scan', 'Knee scan.pdf'],
    ['another extension does not change the kind', 'Knee scan.docx', 'Knee scan.docx.pdf'],
    ['the extension in other letter case is kept as typed', 'Knee scan.PDF', 'Knee scan.PDF'],
  ])('%s', async (_case, typed, stored) => {
    mount(<MediaLibrarySection />);
    await settle();
    act(() => void rowOf('Scan.pdf').querySelector('.medialib-name')!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    const field = byRole('textbox', 'File name') as HTMLInputElement;
    expect(field.value).toBe('Scan.pdf');
    typeInto(field, typed);
    pressKey('Enter', field);
    await settle();
    expect((await db.getMediaById(ids.scan))?.file_name).toBe(stored);
    expect(document.querySelector('input[aria-label="File name"]')).toBeNull();
  });

  it('Escape ends the edit without saving', async () => {
    mount(<MediaLibrarySection />);
    await settle();
    act(() => void rowOf('AP.png').querySelector('.medialib-name')!.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    typeInto(byRole('textbox', 'File name') as HTMLInputElement, 'Lateral.png');
    pressKey('Escape', byRole('textbox', 'File name'));
    await settle();
    expect((await db.getMediaById(ids.xray))?.file_name).toBe('1718000000002_AP.png');
    expect(rowOf('AP.png')).toBeDefined();
  });
});

describe('deleting', () => {
  it.each([
    ['confirmed: the row leaves the vault and the list', 'Delete', false],
    ['declined: everything stays', 'Cancel', true],
  ])('%s', async (_case, answer, kept) => {
    mount(<MediaLibrarySection />);
    await settle();
    await bridge.host.queueDialog(answer);
    click([...rowOf('Scan.pdf').querySelectorAll('button')].find((b) => b.textContent === 'Delete')!);
    await settle();
    const shown = (await bridge.host.dialogs()).at(-1)!;
    expect(shown).toMatchObject({ title: 'Delete File', message: 'Delete "Scan.pdf"?\n\nThis removes the file permanently from the app.' });
    expect((await db.getMediaById(ids.scan)) !== null).toBe(kept);
    expect(rowTexts().some(([n]) => n === 'Scan.pdf')).toBe(kept);
  });
});

describe('deleting a file something else still uses', () => {
  it('names every user in the question; declined, the row and its file stay', async () => {
    const xray = (await db.getMediaById(ids.xray))!;
    await db.createNoteSection({ id: 'ns_1', name: 'Knee notes' });
    await db.createNotePage({ id: 'np_1', sectionId: 'ns_1', title: 'Case review' });
    await db.updateNotePage('np_1', { content: { type: 'doc', content: [{ type: 'localImage', attrs: { src: xray.file_path, mediaId: ids.xray } }] } });
    await db.createNotePage({ id: 'np_2', sectionId: 'ns_1', title: 'Handout' });
    await db.updateNotePage('np_2', { attachments: [{ id: 'att_1', name: 'AP.png', path: xray.file_path }] });
    await db.saveImageAnnotation(ids.scan, { planMediaId: ids.xray });
    const copy = (await db.addMedia({ procedureId: 'acl', fileName: '1718000000009_AP copy.png', context: 'xray_preop', filePath: xray.file_path }))!;
    await db.createNotePage({ id: 'np_3', sectionId: 'ns_1', title: 'Unrelated' });

    mount(<MediaLibrarySection />);
    await settle();
    await bridge.host.queueDialog('Cancel');
    click([...rowOf('AP.png').querySelectorAll('button')].find((b) => b.textContent === 'Delete')!);
    await settle();
    const shown = (await bridge.host.dialogs()).at(-1)!;
    expect(shown).toMatchObject({
      title: 'Delete File',
      message:
        'Delete "AP.png"?\n\nIt is still used by note page "Case review", note page "Handout", the plan on "Scan.pdf", the copy "AP copy.png" in ACL Reconstruction, which will lose it.\n\nThis removes the file permanently from the app.',
    });
    expect(await db.getMediaById(ids.xray)).not.toBeNull();
    expect(await db.getMediaById(copy)).not.toBeNull();
  });
});

describe('the rules', () => {
  it.each([
    ['Scan.PDF', 'pdf'], ['a.docx', 'docx'], ['a.doc', 'docx'], ['a.jpeg', 'image'], ['a.webp', 'image'],
    ['a.MOV', 'video'], ['a.mkv', 'video'], ['a.pptx', 'other'], ['README', 'other'],
  ])('%s previews as %s', (name, kind) => {
    expect(previewKindOf(name)).toBe(kind);
  });

  it.each([
    [undefined, '—'], [0, '—'], [-5, '—'], [1, '1 B'], [1023, '1023 B'], [1536, '1.5 KB'],
    [5 * 1048576, '5.0 MB'], [1073741824 * 2.5, '2.50 GB'],
  ])('%s bytes show as %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it('names, contexts in order of first occurrence, and the filter', () => {
    expect(displayNameOf('1718000000000_Scan.pdf')).toBe('Scan.pdf');
    expect(displayNameOf('Scan_2.pdf')).toBe('Scan_2.pdf');
    expect(contextsOf([{ context: 'video' }, { context: 'evidence' }, { context: 'video' }])).toEqual(['video', 'evidence']);
    const row = { context: 'evidence', file_name: 'x.pdf', procedure_name: 'Total KNEE' };
    expect([matchesFilter(row, 'all', ''), matchesFilter(row, 'evidence', 'knee'), matchesFilter(row, 'video', ''), matchesFilter(row, 'all', 'hip')]).toEqual([true, true, false, false]);
  });
});
