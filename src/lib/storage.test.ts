// Object paths, the safe-name rules, the size limit and the signed-link
// cache: pure parts, with the scope set through the vault's own initDB
// (outside the shell it only records the scope) and a controlled clock.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initDB } from '../db';
import { base64ToBytes, bytesToBase64, repairMediaPath } from './fileTransfer';
import { isDirectUrl, localFileDisplayUrl, mediaDisplayUrl, readLocalFileAsBlobUrl, resolveVideoSrc } from './media';
import { pathInsideFolder, safeLocalFileName } from './safeName';
import { checkUploadSize, MAX_UPLOAD_BYTES } from './mediaUpload';
import { createSignedUrlCache, guessContentType, mediaStoragePath, surgeonPhotoStoragePath } from './storage';

const ACCOUNT = '3f6c1a52-8d0e-4b71-9a55-0c2b7e9d4f10';
const WS = 'a1b2c3d4-e5f6-4789-8abc-def012345678';
const NOW = 1_765_000_000_000;

afterEach(() => initDB({ kind: 'personal', userId: ACCOUNT }));

describe('object paths', () => {
  it.each([
    // scope, parent, context, file name, expected path
    ['personal', 'p_tka', 'procedure', 'knee.jpg', `${ACCOUNT}/p_tka/procedure/${NOW}_knee.jpg`],
    ['personal', null, 'custom_section', 'scan.png', `${ACCOUNT}/unsorted/custom_section/${NOW}_scan.png`],
    ['personal', '', 'procedure', 'x.pdf', `${ACCOUNT}/unsorted/procedure/${NOW}_x.pdf`],
    ['workspace', 'p_tka', 'procedure', 'knee.jpg', `ws/${WS}/p_tka/procedure/${NOW}_knee.jpg`],
    ['personal', 'notes', 'notes', 'memo.docx', `${ACCOUNT}/notes/notes/${NOW}_memo.docx`],
    // a slash or blank in a parent id becomes "_"; blanks and brackets in a name too, dots stay
    ['personal', 'hip/knee revision', 'procedure', 'My scan (1).v2.JPG', `${ACCOUNT}/hip_knee_revision/procedure/${NOW}_My_scan__1_.v2.JPG`],
    // hostile parts cannot climb out of the owner's folder: no separator survives
    ['personal', '../../other-account', '../..', '../../../etc/passwd', `${ACCOUNT}/______other-account/_____/${NOW}_.._.._.._etc_passwd`],
    ['personal', '..', 'procedure', '..', `${ACCOUNT}/__/procedure/${NOW}_..`],
    ['personal', 'p', 'procedure', 'C:\\Users\\me\\x-ray.png', `${ACCOUNT}/p/procedure/${NOW}_C__Users_me_x-ray.png`],
    ['personal', 'p', 'procedure', '.hidden', `${ACCOUNT}/p/procedure/${NOW}_.hidden`],
    ['personal', 'p', 'procedure', 'evil.sh;rm -rf', `${ACCOUNT}/p/procedure/${NOW}_evil.sh_rm_-rf`],
    ['personal', 'p', '', '', `${ACCOUNT}/p/procedure/${NOW}_file`],
  ] as const)('%s, parent %j, context %j, name %j', async (kind, parent, context, name, expected) => {
    await initDB(kind === 'workspace' ? { kind, workspaceId: WS, userId: ACCOUNT } : { kind, userId: ACCOUNT });
    expect(mediaStoragePath(ACCOUNT, parent, context, name, NOW)).toBe(expected);
  });

  it('keeps a long name to a bounded length, extension intact', () => {
    const path = mediaStoragePath(ACCOUNT, 'p'.repeat(500), 'procedure', `${'a'.repeat(400)}.jpeg`, NOW);
    const [, parent, , last] = path.split('/');
    expect(parent.length).toBeLessThanOrEqual(120);
    expect(last).toBe(`${NOW}_${'a'.repeat(120)}.jpeg`);
    expect(path.length).toBeLessThan(1024);
  });

  it('cleans the surgeon id of a photo path like every other part', async () => {
    expect(surgeonPhotoStoragePath(ACCOUNT, 's_1', 'face.jpg', NOW)).toBe(`${ACCOUNT}/surgeon/s_1/${NOW}_face.jpg`);
    expect(surgeonPhotoStoragePath(ACCOUNT, '../../victim', 'face.jpg', NOW)).toBe(`${ACCOUNT}/surgeon/______victim/${NOW}_face.jpg`);
    await initDB({ kind: 'workspace', workspaceId: WS, userId: ACCOUNT });
    expect(surgeonPhotoStoragePath(ACCOUNT, 's_1', '', NOW)).toBe(`ws/${WS}/surgeon/s_1/${NOW}_file`);
  });

  it('guesses content types by lower-cased extension', () => {
    expect(['a.JPG', 'a.jpeg', 'a.png', 'a.gif', 'a.webp', 'a.pdf', 'a.doc', 'a.DOCX', 'a.mp4', 'noext'].map(guessContentType)).toEqual([
      'image/jpeg',
      'image/jpeg',
      'image/png',
      'image/gif',
      'image/webp',
      'application/pdf',
      'application/msword',
      'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      'application/octet-stream',
      'application/octet-stream',
    ]);
  });
});

describe('safe file names for local paths', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../.bashrc', 'file.bashrc'],
    ['..', 'file.bin'],
    ['.hidden', 'file.hidden'],
    ['archive.tar.gz', 'archive.tar.gz'],
    ['evil.sh;rm -rf', 'evil.bin'],
    ['clip.verylongext', 'clip.bin'],
    ['photo.', 'photo.bin'],
    ['nested\\dir\\scan.png', 'scan.png'],
    ['', 'file'],
    ['名前.jpg', '__.jpg'],
  ])('%j -> %j', (input, expected) => {
    expect(safeLocalFileName(input)).toBe(expected);
  });

  it('proves the final path lies inside its folder', () => {
    expect(pathInsideFolder('/home/u/.local/share/app/selvane_media/', safeLocalFileName('../x.png'))).toBe('/home/u/.local/share/app/selvane_media/x.png');
    for (const bad of ['..', '.', '', 'a/b', 'a\\b']) expect(() => pathInsideFolder('/data', bad)).toThrow(/would leave its folder/);
    expect(() => pathInsideFolder('', 'x.png')).toThrow('The folder for the file is missing.');
  });
});

describe('upload size limit', () => {
  const MiB = 1_048_576;
  const tail = 'It was not uploaded. Record at 1080p instead of 4K, or trim the clip to something shorter, then try again.';

  it.each([
    [MAX_UPLOAD_BYTES, false, { ok: true }],
    [undefined, false, { ok: true }],
    [Number.NaN, false, { ok: true }],
    ['12', false, { ok: true }],
    [MAX_UPLOAD_BYTES + 1, false, { ok: false, error: `“clip.mp4” is 150 MB, over the 150 MB limit for a single file. ${tail}` }],
    [120 * MiB, false, { ok: true }],
    [120 * MiB, true, { ok: false, error: `“clip.mp4” is 120 MB (160 MB once encoded for transfer), over the 150 MB limit for a single file. ${tail}` }],
    [(MAX_UPLOAD_BYTES * 3) / 4, true, { ok: true }],
  ])('%s bytes (Base64: %s)', (bytes, base64, expected) => {
    expect(checkUploadSize(bytes, 'clip.mp4', { base64 })).toEqual(expected);
  });
});

describe('signed URL cache', () => {
  function fixture() {
    let clock = NOW;
    const calls: string[] = [];
    let release: (() => void) | null = null;
    const sign = vi.fn(async (path: string, lifetime: number) => {
      const n = calls.push(path);
      if (path.startsWith('slow/')) await new Promise<void>((r) => (release = r));
      if (path.startsWith('bad/')) throw new Error('Object not found');
      return `https://store/${path}?ttl=${lifetime}&n=${n}`;
    });
    const cache = createSignedUrlCache(sign, () => clock);
    return { cache, sign, advance: (ms: number) => (clock += ms), release: () => release?.() };
  }

  it('reuses a link until 60 s before it expires, then asks again', async () => {
    const f = fixture();
    const first = await f.cache.get('a/b.jpg');
    expect(first).toBe('https://store/a/b.jpg?ttl=3600&n=1');
    f.advance(3_539_999);
    expect(await f.cache.get('a/b.jpg')).toBe(first);
    f.advance(1);
    expect(await f.cache.get('a/b.jpg')).toBe('https://store/a/b.jpg?ttl=3600&n=2');
    expect(f.sign).toHaveBeenCalledTimes(2);
  });

  it('shares one request among concurrent callers of a path', async () => {
    const f = fixture();
    const callers = Array.from({ length: 20 }, () => f.cache.get('slow/v.mp4'));
    const other = await f.cache.get('x/other.png');
    await Promise.resolve();
    f.release();
    const urls = await Promise.all(callers);
    expect(new Set(urls)).toEqual(new Set(['https://store/slow/v.mp4?ttl=3600&n=1']));
    expect(other).toBe('https://store/x/other.png?ttl=3600&n=2');
    expect(f.sign).toHaveBeenCalledTimes(2);
  });

  it('answers null without a path or on a service error, caches no failure and warns', async () => {
    const f = fixture();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await f.cache.get('')).toBeNull();
    expect(await f.cache.get(null)).toBeNull();
    expect(await f.cache.get('bad/x')).toBeNull();
    expect(await f.cache.get('bad/x')).toBeNull();
    expect(f.sign).toHaveBeenCalledTimes(2);
    expect(warn).toHaveBeenCalledWith('[DovelStorage] signed url failed:', 'Object not found');
    expect(f.cache.size).toBe(0);
    warn.mockRestore();
  });
});

describe('local media paths outside the shell', () => {
  it.each([
    ['/home/u/.local/share/com.selvane.appselvane_media/a.png', '/home/u/.local/share/com.selvane.app/selvane_media/a.png'],
    ['/home/u/.local/share/com.selvane.app/selvane_media/a.png', '/home/u/.local/share/com.selvane.app/selvane_media/a.png'],
    ['selvane_media/a.png', 'selvane_media/a.png'],
    ['/x/yselvane_media/selvane_media/a.png', '/x/y/selvane_media/selvane_media/a.png'],
    ['/x/other/a.png', '/x/other/a.png'],
  ])('repairs %j', (path, repaired) => {
    expect(repairMediaPath(path)).toBe(repaired);
  });

  it('tells direct URLs and answers paths unchanged without the shell', async () => {
    expect(['blob:x', 'data:image/png;base64,AA', 'https://a/b', 'HTTP://a', '/tmp/a.png', 'file:///a', ''].map(isDirectUrl)).toEqual([
      true, true, true, true, false, false, false,
    ]);
    expect(await readLocalFileAsBlobUrl('/tmp/a.png')).toBe('/tmp/a.png');
    expect(await readLocalFileAsBlobUrl('')).toBeNull();
    expect(await resolveVideoSrc({ file_path: '/m/xselvane_media/v.mp4', storage_path: 'a/b' })).toBe('/m/x/selvane_media/v.mp4');
    expect(await resolveVideoSrc({ file_path: '', storage_path: '' })).toBe('');
    expect([await localFileDisplayUrl('/tmp/a.png'), await localFileDisplayUrl(null)]).toEqual(['/tmp/a.png', '']);
    expect(await mediaDisplayUrl({ file_path: '/tmp/a.png', storage_path: 'a/b' })).toBe('/tmp/a.png');
    expect([await mediaDisplayUrl(null), await mediaDisplayUrl({ file_path: '', storage_path: '' })]).toEqual([null, null]);
  });

  it('round-trips Base64 in chunks and refuses text that is not Base64', () => {
    const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) % 256);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(base64ToBytes('not base64 ***')).toBeNull();
    expect(warn).toHaveBeenCalledWith('[DovelStorage] base64ToBytes failed:', expect.any(String));
    warn.mockRestore();
  });
});
