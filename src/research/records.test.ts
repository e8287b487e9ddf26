// The shared records: the vocabularies as tables, and the stored lists read
// and written through a real vault (selvane-bridge-host).
import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { repairMediaPath } from '../lib/fileTransfer';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import {
  appendLink,
  appendRef,
  checkLinkUrl,
  EMPTY_EVIDENCE_REF,
  fileKind,
  fileTypeIcon,
  levelBadgeColors,
  linkLabel,
  removeLink,
  removeRefAt,
  replaceLink,
  replaceRefAt,
  type EvidenceRef,
} from './records';

describe('vocabularies', () => {
  const GREEN = { bg: '#f0fdf4', color: '#15803d' };
  const BLUE = { bg: '#eff6ff', color: '#1d4ed8' };
  const AMBER = { bg: '#fffbeb', color: '#b45309' };
  const GREY = { bg: '#f1f5f9', color: '#64748b' };
  it.each([
    ['Level I', GREEN],
    ['RCT', GREEN],
    ['Meta-Analysis', GREEN],
    ['Systematic Review', GREEN],
    ['Level II', BLUE],
    ['Cohort Study', BLUE],
    ['Level III', AMBER],
    ['Expert Opinion', AMBER],
    ['Case Report', AMBER],
    ['level i', AMBER],
    ['', GREY],
  ])('levelBadgeColors(%j)', (level, colors) => expect(levelBadgeColors(level)).toEqual(colors));

  it.each([
    ['Scan.JPEG', 'image'],
    ['talk.pptx', 'presentation'],
    ['op.doc', 'word'],
    ['paper.PDF', 'pdf'],
    ['clip.v1.MKV', 'video'],
    ['README', 'other'],
    ['archive.tar.gz', 'other'],
    [undefined, 'other'],
  ])('fileKind(%j) is %s', (name, kind) => expect(fileKind(name)).toBe(kind));

  it.each([
    ['paper.docx', 'file-type-corner'],
    ['deck.ppt', 'file-spreadsheet'],
    ['a.pdf', 'file-text'],
    ['photo.WEBP', 'image'],
    ['clip.mp4', 'file-type-corner'],
    ['noext', 'file-type-corner'],
  ])('fileTypeIcon(%j) is %s', (name, icon) => expect(fileTypeIcon(name)).toBe(icon));

  it.each([
    ['C:\\data\\selvane_media\\1_a.pdf', 'C:\\data\\/selvane_media\\1_a.pdf'],
    ['/home/u/.local/share/appselvane_media/1_a.pdf', '/home/u/.local/share/app/selvane_media/1_a.pdf'],
    ['/home/u/selvane_media/1_a.pdf', '/home/u/selvane_media/1_a.pdf'],
    ['selvane_media/1_a.pdf', 'selvane_media/1_a.pdf'],
    ['', ''],
  ])('repairMediaPath(%j)', (path, repaired) => expect(repairMediaPath(path)).toBe(repaired));

  it.each([
    ['', 'Please enter a URL.'],
    ['   ', 'Please enter a URL.'],
    ['youtube.com/watch?v=x', 'Invalid URL.'],
    ['not a url', 'Invalid URL.'],
    [' https://youtu.be/abc ', null],
    ['mailto:a@b.c', null],
  ])('the link check of %j', (url, message) => expect(checkLinkUrl(url)).toBe(message));
});

describe('list operations', () => {
  const form = { title: 'T', authors: 'A', journal: 'J', year: '2020', url: 'u', level: 'RCT', notes: 'n' };

  it('appends the seven members, then id, and keeps the list order', () => {
    const list = appendRef([{ ...EMPTY_EVIDENCE_REF, title: 'first', id: 1 }], form, 1700000000000);
    expect(list.map((r) => r.title)).toEqual(['first', 'T']);
    expect(Object.keys(list[1])).toEqual(['title', 'authors', 'journal', 'year', 'url', 'level', 'notes', 'id']);
    expect(list[1].id).toBe(1700000000000);
  });

  it('replaces at a position keeping id and members the form does not know; removes at a position', () => {
    const list = [
      { ...EMPTY_EVIDENCE_REF, title: 'a', id: 5 },
      { title: 'b', doi: 'x' } as unknown as EvidenceRef,
    ];
    const edited = replaceRefAt(list, 0, { ...form, title: 'a2' });
    expect(edited[0]).toEqual({ ...form, title: 'a2', id: 5 });
    const imported = replaceRefAt(list, 1, form);
    expect(imported[1]).toEqual({ ...form, doi: 'x' });
    expect(replaceRefAt(list, 7, form)).toEqual(list);
    expect(removeRefAt(list, 0)).toEqual([list[1]]);
  });

  it('links: appended trimmed, edited and removed by id, shown by url without a title', () => {
    let links = appendLink([], ' https://youtu.be/a ', '  ', 10);
    links = appendLink(links, 'https://youtu.be/b', 'B', 11);
    expect(links[0]).toEqual({ id: 10, url: 'https://youtu.be/a', title: '' });
    expect(linkLabel(links[0])).toBe('https://youtu.be/a');
    links = replaceLink([{ ...links[0], extra: 1 } as never, links[1]], 10, 'https://youtu.be/c', ' C ');
    expect(links[0]).toEqual({ id: 10, url: 'https://youtu.be/c', title: 'C', extra: 1 });
    expect(removeLink(links, 10).map((l) => l.id)).toEqual([11]);
  });
});

describe('stored lists through the vault', () => {
  installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
  installMemoryStorage();
  let serial = 0;

  beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
  beforeEach(async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await db.initDB({ kind: 'personal', userId: `acct-records-${++serial}` });
    db.setVaultPassphrase('device-secret');
    await db.createSubspecialty({ id: 'knee', name: 'Knee' });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
  });

  it.each([
    ['NULL', null],
    ['empty text', ''],
    ['an empty array', '[]'],
  ])('a column holding %s reads as an empty list', async (_label, value) => {
    await db.upsertSharedContent('tka', {});
    await db.rawQuery('UPDATE procedure_shared SET evidence = ?, video_links = ? WHERE procedure_id = ?', [value, value, 'tka']);
    const row = await db.getSharedContent('tka');
    expect(row?.evidence).toEqual([]);
    expect(row?.video_links).toEqual([]);
  });

  it('a list written and read back gives the same JSON text, and an edit keeps id', async () => {
    const refs = appendRef(appendRef([], { title: 'Ünïcode "q"', notes: '<p>a</p>' }, 1), { title: 'two' }, 2);
    const links = appendLink([], 'https://youtu.be/a', 'A', 3);
    await db.upsertSharedContent('tka', { evidence: refs, video_links: links });
    const stored = async () =>
      (await db.rawQuery<{ evidence: string; video_links: string }>('SELECT evidence, video_links FROM procedure_shared WHERE procedure_id = ?', ['tka']))[0];
    const first = await stored();
    expect(first.evidence).toBe(JSON.stringify(refs));
    expect(first.video_links).toBe(JSON.stringify(links));

    const back = await db.getSharedContent('tka');
    await db.upsertSharedContent('tka', { evidence: back!.evidence, video_links: back!.video_links });
    expect(await stored()).toEqual(first);

    const edited = replaceRefAt(back!.evidence, 1, { title: 'two, edited' });
    await db.upsertSharedContent('tka', { evidence: edited, video_links: back!.video_links });
    const again = await db.getSharedContent('tka');
    expect(again!.evidence.map((r) => [r.id, r.title])).toEqual([
      [1, 'Ünïcode "q"'],
      [2, 'two, edited'],
    ]);
  });
});
