// The Videos library page on a real vault (selvane-bridge-host): the view
// switch, the procedure view with every surgeon's videos, link changes
// shown once written, an offline refusal keeping the form, a section's
// lists across a switch, a links column that cannot be read, and a library
// link change surviving a later field save on the procedure page.
import './testing/videoDom';
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import * as db from '../../db';
import { click, mount, typeInto } from '../../ui/testing/dom';
import { useStore } from '../../store';
import { contentWritesSettled, UNREADABLE_CONTENT_MESSAGE } from '../contentWriter';
import { buttonNamed, inputNamed, installVideoVault, loaded, settle, textOf, until } from './testing/videoTesting';
import { LINKS_UNREADABLE_SENTENCE } from './useCollection';
import { VideosLibraryPage } from './VideosLibraryPage';

const bridge = installVideoVault();
const get = useStore.getState;

const heading = (c: HTMLElement) => c.querySelector('h2')?.textContent ?? null;
const files = (c: HTMLElement) => textOf(c, '[data-testid="video-file-name"]');
const metas = (c: HTMLElement) => textOf(c, '[data-testid="video-file-name"] + div');
const links = (c: HTMLElement) => textOf(c, '.video-link-title');
const storedLinks = async (procId = 'tka') => (await db.getSharedContentFull(procId))?.video_links ?? [];

async function page() {
  const { container } = mount(<VideosLibraryPage />);
  await loaded(container);
  return container;
}

async function sections() {
  const talks = await get().addCustomSection('Talks', 'video');
  const more = await get().addCustomSection('More talks', 'video');
  const papers = await get().addCustomSection('Papers', 'evidence');
  return { talks, more, papers };
}

describe('the view switch', () => {
  it('"Loading library…" first; a section only when it is a video section; an unknown procedure is titled "Videos"', async () => {
    const { talks, papers } = await sections();
    const { container } = mount(<VideosLibraryPage />);
    expect(container.textContent).toBe('Loading library…');
    await loaded(container);
    expect(container.textContent).toContain('All videos organized by procedure — select from the sidebar or below');

    act(() => get().setSelectedVideoCustomSection(papers));
    expect(heading(container)).toBeNull();
    act(() => get().setSelectedVideoCustomSection(talks));
    expect(heading(container)).toBe('Talks');
    act(() => get().setSelectedVideoProc('gone'));
    await until('the procedure view', () => heading(container));
    expect(heading(container)).toBe('Videos');
    act(() => get().setSelectedVideoProc('tka'));
    await until('the procedure', () => heading(container) === 'Total Knee');
    click(buttonNamed(container, '← All Library')!);
    await settle();
    expect([get().selectedVideoProcId, heading(container)]).toEqual([null, null]);
  });
});

describe('the home on the vault’s data', () => {
  it('totals count procedures only: a section’s links and files are in neither, but in the section’s own count', async () => {
    const { talks } = await sections();
    await db.upsertSharedContent('tka', { video_links: [{ id: 1, url: 'https://youtu.be/a', title: '' }, { id: 2, url: 'https://youtu.be/b', title: '' }] });
    await db.addMedia({ procedureId: 'acl', surgeonId: null, filePath: '/tmp/p.mp4', fileName: 'p.mp4', context: 'video' });
    await db.addMedia({ procedureId: 'acl', surgeonId: null, filePath: '/tmp/e.pdf', fileName: 'e.pdf', context: 'evidence' });
    await db.addMedia({ customSectionId: talks, surgeonId: null, filePath: '/tmp/s.mp4', fileName: 's.mp4', context: 'video' });
    await db.saveVideoCustomSectionContent(talks, { videoLinks: [{ id: 3, url: 'https://youtu.be/c', title: '' }] });
    const c = await page();
    expect(textOf(c, '[data-stat]')).toEqual(['2Video Links', '1Uploaded Files']);
    const card = [...c.querySelectorAll('[data-section-name]')].find((n) => n.textContent === 'Talks')!.parentElement!;
    expect(card.textContent).toContain('1 file');
    expect(c.textContent).not.toContain('Papers');
  });
});

describe('the procedure view', () => {
  it('lists every surgeon’s videos oldest first with their uploader, and deletes one after the confirmation', async () => {
    for (const [name, surgeon] of [['a.mp4', 'dr_a'], ['none.mp4', null], ['b.mp4', 'dr_b']] as const) {
      await db.addMedia({ procedureId: 'tka', surgeonId: surgeon, filePath: `/tmp/${name}`, fileName: name, context: 'video' });
    }
    useStore.setState({ activeSurgeonId: 'dr_a', selectedVideoProcId: 'tka' });
    const c = await page();
    await until('the videos', () => files(c).length === 3);
    expect(files(c)).toEqual(['a.mp4', 'none.mp4', 'b.mp4']);
    expect(metas(c).map((m) => m.split(' · ')[0])).toEqual(['Uploaded by Dr A', 'Uploaded by Unknown', 'Uploaded by Dr B']);

    await bridge.host.queueDialog('Delete');
    const card = [...c.querySelectorAll('[data-testid="video-file-card"]')][1] as HTMLElement;
    click(buttonNamed(card, 'Remove')!);
    await until('the row gone', () => files(c).length === 2);
    expect((await db.getMediaForProcedure('tka', 'video')).map((m) => m.file_name)).toEqual(['a.mp4', 'b.mp4']);
  });

  it('two file cards play at once', async () => {
    for (const name of ['a.mp4', 'b.mp4']) await db.addMedia({ procedureId: 'tka', surgeonId: null, filePath: `/tmp/${name}`, fileName: name, context: 'video' });
    useStore.setState({ selectedVideoProcId: 'tka' });
    const c = await page();
    await until('the videos', () => files(c).length === 2);
    for (const b of [...c.querySelectorAll('button')].filter((x) => x.textContent === '▶ Play')) click(b);
    await until('two players', () => c.querySelectorAll('video').length === 2);
    click(buttonNamed(c.querySelectorAll('[data-testid="video-file-card"]')[0] as HTMLElement, '■ Close')!);
    await settle();
    expect(c.querySelectorAll('video')).toHaveLength(1);
  });

  it('a link change of the procedure open on the procedure page survives a later field save there', async () => {
    await db.upsertSharedContent('tka', { overview: '<p>first</p>' });
    useStore.setState({ selectedProcId: 'tka', sharedContent: await db.getSharedContentFull('tka'), selectedVideoProcId: 'tka' });
    const c = await page();
    await until('the view', () => heading(c) === 'Total Knee');
    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/lib');
    typeInto(inputNamed(c, 'Video title'), 'From the library');
    click(buttonNamed(c, 'Add')!);
    await until('the link', () => links(c).length === 1);
    await get().saveSharedField('overview', '<p>second</p>');
    const row = await db.getSharedContentFull('tka');
    expect([row?.overview, row?.video_links.map((l) => l.title)]).toEqual(['<p>second</p>', ['From the library']]);
  });

  it('an offline refusal keeps the typed texts and never shows the unsaved link', async () => {
    useStore.setState({ selectedVideoProcId: 'tka' });
    const c = await page();
    await until('the view', () => heading(c) === 'Total Knee');
    db.setScopeReadOnly(true);
    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/off');
    click(buttonNamed(c, 'Add')!);
    await settle();
    await contentWritesSettled();
    await settle();
    expect([links(c), inputNamed(c, 'Video URL').value, await storedLinks()]).toEqual([[], 'https://youtu.be/off', []]);
  });
});

describe('a custom video section', () => {
  it('newest first with the date alone; links shown once written; the form keeps its text across a switch', async () => {
    const { talks, more } = await sections();
    await db.addMedia({ customSectionId: talks, surgeonId: 'dr_a', filePath: '/tmp/old.mp4', fileName: 'old.mp4', context: 'video' });
    await db.rawExecute("UPDATE media SET created_at = '2020-01-02 10:00:00' WHERE file_name = 'old.mp4'");
    await db.addMedia({ customSectionId: talks, surgeonId: 'dr_a', filePath: '/tmp/new.mp4', fileName: 'new.mp4', context: 'video' });
    await db.saveVideoCustomSectionContent(more, { videoLinks: [{ id: 5, url: 'https://vimeo.com/5', title: 'Five' }] });
    useStore.setState({ selectedVideoCustomSectionId: talks });
    const c = await page();
    await until('the videos', () => files(c).length === 2);
    expect(files(c)).toEqual(['new.mp4', 'old.mp4']);
    expect(metas(c)[1]).toBe(new Date(2020, 0, 2).toLocaleDateString());

    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/sec');
    click(buttonNamed(c, 'Add')!);
    await until('the link', () => links(c).length === 1);
    expect((await db.getVideoCustomSectionContent(talks)).videoLinks.map((l) => l.url)).toEqual(['https://youtu.be/sec']);

    typeInto(inputNamed(c, 'Video URL'), 'half typed');
    act(() => get().setSelectedVideoCustomSection(more));
    await until('the second section', () => links(c)[0] === 'Five');
    expect([heading(c), files(c), inputNamed(c, 'Video URL').value]).toEqual(['More talks', [], 'half typed']);
  });

  it('an offline refusal leaves the list as stored and the form as typed', async () => {
    const { talks } = await sections();
    useStore.setState({ selectedVideoCustomSectionId: talks });
    const c = await page();
    db.setScopeReadOnly(true);
    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/off');
    typeInto(inputNamed(c, 'Video title'), 'Off');
    click(buttonNamed(c, 'Add')!);
    await contentWritesSettled();
    await settle();
    expect([links(c), inputNamed(c, 'Video URL').value, inputNamed(c, 'Video title').value]).toEqual([[], 'https://youtu.be/off', 'Off']);
  });

  it('links that cannot be read: one sentence, and an add is refused with the stored text untouched', async () => {
    const { talks } = await sections();
    await db.rawExecute('UPDATE custom_sections SET video_links = ? WHERE id = ?', ['[{"id":1,"url":"https://x', talks]);
    useStore.setState({ selectedVideoCustomSectionId: talks });
    const c = await page();
    await until('the sentence', () => c.textContent?.includes(LINKS_UNREADABLE_SENTENCE));
    typeInto(inputNamed(c, 'Video URL'), 'https://youtu.be/new');
    click(buttonNamed(c, 'Add')!);
    await settle();
    expect(textOf(c, '[role="alert"]')).toEqual([LINKS_UNREADABLE_SENTENCE, UNREADABLE_CONTENT_MESSAGE]);
    expect(inputNamed(c, 'Video URL').value).toBe('https://youtu.be/new');
    expect((await db.rawQuery<{ video_links: string }>('SELECT video_links FROM custom_sections WHERE id = ?', [talks]))[0].video_links).toBe('[{"id":1,"url":"https://x');
  });
});
