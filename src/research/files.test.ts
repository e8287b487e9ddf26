// Paper and video files through the real bridge host: scripted open and save
// dialogs, real copies in the app's media folder, a sparse 151 MB file for
// the size limit, and the unused copy removed when its row is refused.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { addStagedMedia, downloadStoredFile, NO_COPY_MESSAGE, pickPaperFile, pickVideoFile, viewerKind } from './files';

const bridge = installBridgeHost();
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
const staged = () => (existsSync(mediaDir()) ? readdirSync(mediaDir()).sort() : []);
const outside = mkdtempSync(join(tmpdir(), 'selvane-papers-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));

function file(name: string, content: string | number): string {
  const path = join(outside, name);
  if (typeof content === 'number') {
    writeFileSync(path, '');
    truncateSync(path, content);
  } else writeFileSync(path, content);
  return path;
}
const lastDialogs = async (n: number) => (await bridge.host.dialogs()).slice(-n);

beforeEach(() => rmSync(mediaDir(), { recursive: true, force: true }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

it.each([
  ['Knee Scan (final).pdf'],
  ['Résumé Ångström – zweite Fassung.docx'],
])('stages %j under its own name after the time prefix, bytes unchanged', async (name) => {
  vi.useFakeTimers({ toFake: ['Date'], now: 1_765_000_000_123 });
  const source = file(name, `content of ${name}`);
  await bridge.host.queueDialog(source);
  const picked = await pickPaperFile();
  expect(picked).toEqual({ filePath: join(mediaDir(), `1765000000123_${name}`), fileName: name });
  expect(readFileSync(picked!.filePath, 'utf8')).toBe(`content of ${name}`);
  expect((await lastDialogs(1))[0]).toEqual(
    expect.objectContaining({
      type: 'open',
      multiple: false,
      filters: [{ name: 'Documents & Images', extensions: ['pdf', 'doc', 'docx', 'ppt', 'pptx', 'jpg', 'jpeg', 'png'] }],
    }),
  );
});

it('the same file picked twice gives two copies; the video picker has its own filter', async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: 1_765_000_000_000 });
  const clip = file('clip.mp4', 'frames');
  await bridge.host.queueDialog(clip);
  await pickVideoFile();
  vi.setSystemTime(1_765_000_000_001);
  await bridge.host.queueDialog(clip);
  await pickVideoFile();
  expect(staged()).toEqual(['1765000000000_clip.mp4', '1765000000001_clip.mp4']);
  expect((await lastDialogs(1))[0]).toEqual(
    expect.objectContaining({ filters: [{ name: 'Video Files', extensions: ['mp4', 'mov', 'avi', 'm4v', 'mkv', 'wmv'] }] }),
  );
});

it.each([
  ['a cancelled dialog', null, []],
  ['a file over the limit', 'huge', ['File too large']],
])('%s makes no folder and copies nothing', async (_name, answer, boxes) => {
  const path = answer === 'huge' ? file('huge.mov', 151 * 1_048_576) : null;
  await bridge.host.queueDialog(path);
  const before = (await bridge.host.dialogs()).length;
  expect(await pickVideoFile()).toBeNull();
  const shown = (await bridge.host.dialogs()).slice(before + 1);
  expect(shown.map((d) => d.title)).toEqual(boxes);
  if (boxes.length) expect(String(shown[0].message)).toBe('“huge.mov” is 151 MB, over the 150 MB limit for a single file. It was not uploaded. Record at 1080p instead of 4K, or trim the clip to something shorter, then try again.');
  expect(existsSync(mediaDir())).toBe(false);
});

describe('downloadStoredFile', () => {
  it('saves the bytes of the local copy where the user chooses', async () => {
    mkdirSync(mediaDir(), { recursive: true });
    const copy = join(mediaDir(), '1_paper.pdf');
    writeFileSync(copy, Buffer.from([0x25, 0x50, 0x44, 0x46, 0xff, 0x00]));
    const target = join(outside, 'saved.pdf');
    await bridge.host.queueDialog(target);
    await downloadStoredFile(copy, 'paper.pdf', 7);
    expect([...readFileSync(target)]).toEqual([0x25, 0x50, 0x44, 0x46, 0xff, 0x00]);
    expect((await lastDialogs(1))[0]).toEqual(expect.objectContaining({ type: 'save', defaultPath: 'paper.pdf' }));
  });

  it('without any copy writes only the console line', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const before = (await bridge.host.dialogs()).length;
    await downloadStoredFile('', 'paper.pdf', null);
    expect(error.mock.calls).toEqual([[NO_COPY_MESSAGE]]);
    expect((await bridge.host.dialogs()).length).toBe(before);
  });

  it('a copy that cannot be read is logged, nothing written', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const target = join(outside, 'never.pdf');
    await bridge.host.queueDialog(target);
    await downloadStoredFile(join(mediaDir(), 'gone.pdf'), 'gone.pdf');
    expect(error.mock.calls[0][0]).toBe('Download failed:');
    expect(existsSync(target)).toBe(false);
  });
});

it('a staged copy whose row is refused is removed; one whose row is written stays', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const src = file('a.pdf', 'a');
  await bridge.host.queueDialog(src);
  const kept = (await pickPaperFile())!;
  await bridge.host.queueDialog(src);
  vi.useFakeTimers({ toFake: ['Date'], now: Date.now() + 5 });
  const refused = (await pickPaperFile())!;
  expect(await addStagedMedia(async () => 12, kept)).toBe(12);
  await expect(addStagedMedia(() => Promise.reject(new Error('refused')), refused)).rejects.toThrow('refused');
  expect(existsSync(kept.filePath)).toBe(true);
  expect(existsSync(refused.filePath)).toBe(false);
});

it.each([
  ['Paper.DOC', 'docx'],
  ['a.docx', 'docx'],
  ['x.PDF', 'pdf'],
  ['slides.pptx', 'other'],
  ['photo.jpg', 'other'],
  ['pdf', 'pdf'],
  [undefined, 'other'],
])('viewerKind(%j) is %s', (name, kind) => expect(viewerKind(name)).toBe(kind));
