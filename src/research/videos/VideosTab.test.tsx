// The procedure Videos tab on a real vault (selvane-bridge-host, so the page
// runs as inside the shell): whose videos are listed, a late read, the
// search and its empty texts, the add form's refusals, two quick link
// changes, and uploads through the scripted open dialog.
import './testing/videoDom';
import { existsSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act } from 'react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import type * as DbModule from '../../db';
import { click, mount, pressKey, typeInto } from '../../ui/testing/dom';
import { DIALOG_OK_LABEL } from '../../platform/commands';
import { useStore } from '../../store';
import { contentWritesSettled } from '../contentWriter';
import { buttonNamed, inputNamed, installVideoVault, loaded, settle, textOf, until } from './testing/videoTesting';
import { VideosTab } from './VideosTab';

// A read can be held back to arrive after a later one, or fail.
const held = new Map<string, Promise<void>>();
const failing = new Set<string>();
vi.mock('../../db', async (importOriginal) => {
  const real = await importOriginal<typeof DbModule>();
  return {
    ...real,
    getMediaForProcedure: async (procId: string, context?: string | null, surgeonId?: string | null) => {
      const rows = await real.getMediaForProcedure(procId, context, surgeonId);
      await held.get(surgeonId ?? '');
      if (failing.has(surgeonId ?? '')) throw new Error('disk I/O error');
      return rows;
    },
  };
});

const bridge = installVideoVault();
const outside = mkdtempSync(join(tmpdir(), 'selvane-videos-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));
afterEach(() => {
  held.clear();
  failing.clear();
});
const get = useStore.getState;

async function open(procId: string, surgeonId: string | null) {
  useStore.setState({ selectedProcId: procId, activeSurgeonId: surgeonId, sharedContent: await db.getSharedContentFull(procId) });
  const { container } = mount(<VideosTab />);
  await loaded(container);
  return container;
}
const cards = (c: HTMLElement) => textOf(c, '[data-testid="video-file-name"]');
const metas = (c: HTMLElement) => [...c.querySelectorAll('[data-testid="video-file-card"]')].map((e) => e.querySelector('[data-testid="video-file-name"] + div')?.textContent ?? '');
const linkLabels = (c: HTMLElement) => textOf(c, '.video-link-title');
const addVideoRow = (name: string, surgeonId: string | null, procedureId = 'tka') =>
  db.addMedia({ procedureId, surgeonId, filePath: join(outside, name), fileName: name, context: 'video' });

describe('whose videos are listed', () => {
  beforeEach(async () => {
    await addVideoRow('a.mp4', 'dr_a');
    await addVideoRow('b.mp4', 'dr_b');
    await addVideoRow('none.mp4', null);
    await addVideoRow('other-proc.mp4', 'dr_a', 'acl');
    await db.addMedia({ procedureId: 'tka', surgeonId: 'dr_a', filePath: '/x.pdf', fileName: 'paper.pdf', context: 'evidence' });
  });

  it.each([
    ['dr_a', ['a.mp4', 'none.mp4']],
    ['dr_b', ['b.mp4', 'none.mp4']],
    [null, ['a.mp4', 'b.mp4', 'none.mp4']],
  ])('with %s active: %j', async (surgeon, names) => {
    const c = await open('tka', surgeon);
    expect(cards(c)).toEqual(names);
  });

  it('names the uploader and the stored date, "Unknown" without a surgeon', async () => {
    const c = await open('tka', null);
    const date = (await db.getMediaForProcedure('tka', 'video'))[0].created_at!.slice(0, 10).split('-').map(Number);
    const shown = new Date(date[0], date[1] - 1, date[2]).toLocaleDateString();
    expect(metas(c)).toEqual([`Uploaded by Dr A · ${shown}`, `Uploaded by Dr B · ${shown}`, `Uploaded by Unknown · ${shown}`]);
  });

  it('a read for an earlier surgeon that ends late never replaces the list', async () => {
    let release!: () => void;
    held.set('dr_a', new Promise<void>((r) => (release = r)));
    useStore.setState({ selectedProcId: 'tka', activeSurgeonId: 'dr_a', sharedContent: null });
    const { container } = mount(<VideosTab />);
    const list = container.querySelector('section[aria-label="Uploaded Videos"]')!;
    await settle();
    expect(list.getAttribute('aria-busy')).toBe('true');
    act(() => useStore.setState({ activeSurgeonId: 'dr_b' }));
    await until('B’s list', () => cards(container).length === 2);
    expect(list.hasAttribute('aria-busy')).toBe(false);
    release();
    await settle();
    expect(cards(container)).toEqual(['b.mp4', 'none.mp4']);
  });

  it('a read that fails lists nothing and is no longer marked as being read', async () => {
    failing.add('dr_a');
    const c = await open('tka', 'dr_a');
    expect([cards(c), c.querySelector('[aria-busy]')]).toEqual([[], null]);
    expect(c.textContent).toContain('No video files uploaded yet.');
  });
});

describe('the search and the empty texts', () => {
  beforeEach(async () => {
    await addVideoRow('Knee Approach.mp4', null);
    await db.upsertSharedContent('tka', {
      video_links: [
        { id: 1, url: 'https://www.youtube.com/watch?v=k1', title: 'MedialParapatellar' },
        { id: 2, url: 'https://vimeo.com/knee video', title: '' },
      ],
    });
  });

  it.each([
    ['', ['Knee Approach.mp4'], ['MedialParapatellar', 'https://vimeo.com/knee video'], []],
    ['KNEE', ['Knee Approach.mp4'], ['https://vimeo.com/knee video'], []],
    ['medial', [], ['MedialParapatellar'], ['No videos match "medial"']],
    ['youtube', [], ['MedialParapatellar'], ['No videos match "youtube"']],
    [' ', ['Knee Approach.mp4'], ['https://vimeo.com/knee video'], []],
    ['zzz', [], [], ['No videos match "zzz"', 'No links match "zzz"']],
  ])('search %j', async (query, files, links, empties) => {
    const c = await open('tka', null);
    typeInto(inputNamed(c, 'Search videos'), query);
    expect([cards(c), linkLabels(c)]).toEqual([files, links]);
    expect(textOf(c, 'section > div').filter((t) => t.startsWith('No '))).toEqual(empties);
    expect(c.textContent).not.toContain('No videos yet');
    if (query) {
      click(buttonNamed(c, 'Clear search')!);
      expect(inputNamed(c, 'Search videos').value).toBe('');
    }
  });

  it('an empty procedure shows both empty texts and the "No videos yet" panel, whatever the search', async () => {
    const c = await open('acl', null);
    expect(c.textContent).toContain('No video files uploaded yet.');
    expect(c.textContent).toContain('No video links added yet.');
    typeInto(inputNamed(c, 'Search videos'), 'x');
    expect(c.textContent).toContain('No video files uploaded yet.');
    expect(c.textContent).toContain('No videos yet');
    expect(c.textContent).toContain('Upload video files or add YouTube links — visible to all surgeon profiles for this procedure');
  });
});

describe('adding and changing links', () => {
  const storedLinks = async (procId = 'tka') => (await db.getSharedContentFull(procId))?.video_links ?? [];

  it('refuses a blank address and one without a scheme, clears the message on typing, then adds', async () => {
    const c = await open('acl', 'dr_a');
    const url = inputNamed(c, 'Video URL');
    expect(url.placeholder).toBe('https://www.youtube.com/watch?v=… or any video URL');
    expect(buttonNamed(c, 'Add')!.disabled).toBe(true);
    typeInto(url, '   ');
    expect(buttonNamed(c, 'Add')!.disabled).toBe(true);
    pressKey('Enter', url);
    await settle();
    expect(textOf(c, '[role="alert"]')).toEqual(['Please enter a URL.']);
    typeInto(url, 'youtube.com/watch?v=abc');
    expect(textOf(c, '[role="alert"]')).toEqual([]);
    pressKey('Enter', inputNamed(c, 'Video title'));
    await settle();
    expect(textOf(c, '[role="alert"]')).toEqual(['Invalid URL.']);
    typeInto(url, '  https://www.youtube.com/watch?v=abc  ');
    typeInto(inputNamed(c, 'Video title'), '   ');
    click(buttonNamed(c, 'Add')!);
    await until('the new link', () => linkLabels(c).length === 1);
    expect([url.value, inputNamed(c, 'Video title').value, textOf(c, '[role="alert"]')]).toEqual(['', '', []]);
    const [stored] = await storedLinks('acl');
    expect(stored).toEqual({ id: expect.any(Number), url: 'https://www.youtube.com/watch?v=abc', title: '' });
    // The row was created with every other shared field empty.
    expect((await db.getSharedContentFull('acl'))?.overview ?? '').toBe('');
  });

  it('a refused save in an offline program keeps the typed texts, shows no link and raises the notice', async () => {
    const c = await open('tka', 'dr_a');
    let blocked = 0;
    db.setBlockedWriteHandler(() => void blocked++);
    db.setScopeReadOnly(true);
    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/offline');
    typeInto(inputNamed(c, 'Video title'), 'Offline talk');
    click(buttonNamed(c, 'Add')!);
    await until('the refusal', () => blocked > 0);
    await settle();
    expect([inputNamed(c, 'Video URL').value, inputNamed(c, 'Video title').value]).toEqual(['https://youtu.be/offline', 'Offline talk']);
    expect(linkLabels(c)).toEqual([]);
    // The read-only notice speaks for it; the form adds no message of its own.
    expect(textOf(c, '[role="alert"]')).toEqual([]);
    expect(await storedLinks()).toEqual([]);
  });

  it('two quick changes (an edit and a delete of another link) both land; the same address twice gives two links', async () => {
    await db.upsertSharedContent('tka', {
      overview: '<p>kept</p>',
      video_links: [
        { id: 1, url: 'https://youtu.be/one', title: 'One' },
        { id: 2, url: 'https://youtu.be/two', title: 'Two' },
        { id: 2, url: 'https://youtu.be/two-again', title: 'Two again' },
      ],
    });
    const c = await open('tka', 'dr_a');
    bridge.host.queueDialog('Delete');
    const rows = () => [...c.querySelectorAll('[data-testid="video-link-row"]')] as HTMLElement[];
    click(buttonNamed(rows()[0], 'Edit')!);
    typeInto(inputNamed(rows()[0], 'Link title'), 'One, edited');
    click(buttonNamed(rows()[0], 'Save')!);
    click(buttonNamed(rows()[1], 'Remove')!);
    await until('both changes', () => linkLabels(c).length === 1);
    await contentWritesSettled();
    expect(await storedLinks()).toEqual([{ id: 1, url: 'https://youtu.be/one', title: 'One, edited' }]);
    expect((await db.getSharedContentFull('tka'))?.overview).toBe('<p>kept</p>');

    for (let i = 0; i < 2; i++) {
      typeInto(inputNamed(c, 'Video URL'), 'https://vimeo.com/9');
      click(buttonNamed(c, 'Add')!);
      await until('the added link', () => linkLabels(c).length === 2 + i);
    }
    expect((await storedLinks()).map((l) => l.url)).toEqual(['https://youtu.be/one', 'https://vimeo.com/9', 'https://vimeo.com/9']);
    expect(get().sharedContent?.video_links).toHaveLength(3);
  });
});

describe('uploads inside the shell', () => {
  const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
  const clip = (name: string, size?: number) => {
    const path = join(outside, name);
    writeFileSync(path, size === undefined ? 'frames' : '');
    if (size !== undefined) truncateSync(path, size);
    return path;
  };

  it('signed out: the picked file becomes a row with its local copy, listed with its uploader; Play shows the local file', async () => {
    const fetches = vi.spyOn(globalThis, 'fetch');
    const c = await open('tka', 'dr_a');
    await bridge.host.queueDialog(clip('talk.mp4'));
    click(buttonNamed(c, '+ Upload Video')!);
    await until('the new card', () => cards(c).length === 1);
    expect(cards(c)).toEqual(['talk.mp4']);
    expect(metas(c)[0]).toMatch(/^Uploaded by Dr A · /);
    const [row] = await db.getMediaForProcedure('tka', 'video');
    expect([row.file_path?.startsWith(mediaDir()), row.storage_path ?? null, row.media_type, row.surgeon_id]).toEqual([true, null, 'video', 'dr_a']);
    expect(existsSync(row.file_path!)).toBe(true);
    expect(buttonNamed(c, '+ Upload Video')!.disabled).toBe(false);
    expect(get().uploadNotice ?? null).toBeNull();
    // Nothing was sent anywhere: no upload without an account.
    await settle();
    expect(fetches).not.toHaveBeenCalled();

    click(buttonNamed(c, '▶ Play')!);
    const video = await until('the player', () => c.querySelector('video'));
    expect(video.getAttribute('src')).toContain(encodeURIComponent(row.file_path!.split('/').pop()!));
    expect(buttonNamed(c, '■ Close')).toBeDefined();
  });

  it('a 151 MB file is refused with "File too large" and nothing is added; a cancelled dialog adds nothing', async () => {
    const c = await open('tka', 'dr_a');
    await bridge.host.queueDialog(clip('huge.mp4', 151 * 1024 * 1024));
    await bridge.host.queueDialog(DIALOG_OK_LABEL);
    click(buttonNamed(c, '+ Upload Video')!);
    await until('the button back', () => buttonNamed(c, '+ Upload Video') && !buttonNamed(c, '+ Upload Video')!.disabled);
    const box = (await bridge.host.dialogs()).find((d) => d.title === 'File too large');
    expect(box?.message).toContain('“huge.mp4” is 151 MB, over the 150 MB limit for a single file.');
    await bridge.host.queueDialog(null);
    click(buttonNamed(c, '+ Upload Video')!);
    await settle();
    expect([cards(c), await db.getMediaForProcedure('tka', 'video')]).toEqual([[], []]);
  });

  it('deleting the playing video closes its player and removes the row', async () => {
    await addVideoRow('a.mp4', 'dr_a');
    await addVideoRow('b.mp4', 'dr_a');
    const c = await open('tka', 'dr_a');
    const card = (i: number) => c.querySelectorAll('[data-testid="video-file-card"]')[i] as HTMLElement;
    click(buttonNamed(card(0), '▶ Play')!);
    await until('the first player', () => card(0).querySelector('video'));
    click(buttonNamed(card(1), '▶ Play')!);
    await until('the player moved', () => !card(0).querySelector('video') && card(1).querySelector('video'));
    await bridge.host.queueDialog('Delete');
    click(buttonNamed(card(1), 'Remove')!);
    await until('the row gone', () => cards(c).length === 1);
    expect([cards(c), c.querySelector('video')]).toEqual([['a.mp4'], null]);
    expect((await bridge.host.dialogs()).at(-1)?.message).toBe('Delete video "b.mp4"?');
  });
});
