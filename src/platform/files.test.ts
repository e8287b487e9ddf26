// The dialog and file helpers through the real bridge host: message boxes
// answered by scripted buttons (queueDialog) and read back from the host's
// dialog log (dialogs()), real files picked, staged and saved, a sparse
// 151 MB file for the size limit, and the browser's boxes as the fallback.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_UPLOAD_BYTES } from '../lib/storage';
import { DIALOG_CANCEL_LABEL, DIALOG_OK_LABEL } from './commands';
import {
  checkUploadSize,
  confirmDialog,
  getLocalFileSize,
  pickFile,
  publicAssetPath,
  rejectIfTooLarge,
  saveFileAs,
  saveFileCopy,
  showErrorMessage,
  stagePickedFile,
} from './files';
import type { IpcBridge } from './ipcBridge';
import { installBridgeHost, startBridgeHost, type BridgeHost } from './testing/bridgeHost';

const bridge = installBridgeHost();
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');

// Files the user picks lie outside the app's folders, as on a memory stick.
const outside = mkdtempSync(join(tmpdir(), 'selvane-picked-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));
const MB = 1_048_576;

function file(name: string, content: string | number): string {
  const path = join(outside, name);
  if (typeof content === 'number') {
    writeFileSync(path, '');
    truncateSync(path, content); // sparse: the size without the disk use
  } else {
    writeFileSync(path, content);
  }
  return path;
}

let bigVideo: string;
beforeAll(() => {
  bigVideo = file('big.mp4', 151 * MB);
});

/** The dialogs shown while `fn` ran. */
async function dialogsDuring(fn: () => Promise<unknown>): Promise<Record<string, unknown>[]> {
  const before = (await bridge.host.dialogs()).length;
  await fn();
  return (await bridge.host.dialogs()).slice(before);
}

type Win = { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge; confirm?: unknown; alert?: unknown };
const win = () => (globalThis as unknown as { window: Win }).window;

/** Runs `fn` with another bridge in the page, or none (a browser). */
async function withBridge<T>(other: IpcBridge | undefined, fn: () => Promise<T>): Promise<T> {
  const saved = { ipcBridge: win().ipcBridge, ipcBridgeAlias: win().ipcBridgeAlias };
  delete win().ipcBridge;
  delete win().ipcBridgeAlias;
  if (other) Object.assign(win(), { ipcBridge: other, ipcBridgeAlias: other });
  try {
    return await fn();
  } finally {
    Object.assign(win(), saved);
  }
}

// A window outside the permission set: every native box is refused, as when one cannot be shown.
let refusing: BridgeHost;
beforeAll(async () => {
  refusing = await startBridgeHost({ label: 'stranger' });
});
afterAll(() => refusing?.stop());

let browserCalls: string[];
beforeEach(() => {
  browserCalls = [];
  win().alert = (m: string) => void browserCalls.push(`alert: ${m}`);
});
afterEach(() => {
  delete win().confirm;
  delete win().alert;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const quiet = () => vi.spyOn(console, 'warn').mockImplementation(() => undefined);

describe('confirmDialog', () => {
  // The box's buttons are "Delete" and "Cancel"; only the action's own label is a yes.
  it.each([
    ['Delete', true],
    [DIALOG_CANCEL_LABEL, false],
    [DIALOG_OK_LABEL, false],
    ['delete', false],
  ])('the native box answered %j: %s', async (pressed, confirmed) => {
    await bridge.host.queueDialog(pressed);
    let answer: boolean | undefined;
    const shown = await dialogsDuring(async () => (answer = await confirmDialog('Delete this step?', { action: 'Delete' })));
    expect(answer).toBe(confirmed);
    expect(shown).toEqual([
      expect.objectContaining({ type: 'message', message: 'Delete this step?', title: 'Confirm', kind: 'warning', okLabel: 'Delete', cancelLabel: 'Cancel' }),
    ]);
  });

  it('shows the given title', async () => {
    const shown = await dialogsDuring(() => confirmDialog('Remove the surgeon?', { action: 'Remove', title: 'Remove surgeon' }));
    expect(shown[0]).toMatchObject({ title: 'Remove surgeon', kind: 'warning', okLabel: 'Remove' });
  });

  // What the browser's confirm gives, and whether it counts as a yes.
  const browserAnswers: [string, boolean, () => unknown][] = [
    ['yes', true, () => true],
    ['no', false, () => false],
    ['a text', false, () => 'yes'],
    ['nothing', false, () => undefined],
    ['a throw', false, () => { throw new Error('blocked'); }],
  ];

  it.each(browserAnswers)('when the native box fails, the browser box answering %s counts as %s', async (_what, confirmed, answer) => {
    quiet();
    win().confirm = answer;
    expect(await withBridge(refusing, () => confirmDialog('Discard the draft?', { action: 'Discard' }))).toBe(confirmed);
  });

  it.each(browserAnswers)('in a browser, the confirm box answering %s counts as %s', async (_what, confirmed, answer) => {
    win().confirm = answer;
    expect(await withBridge(undefined, () => confirmDialog('Discard the draft?', { action: 'Discard' }))).toBe(confirmed);
  });

  it('without any confirm box declines', async () => {
    expect(await withBridge(undefined, () => confirmDialog('Discard the draft?', { action: 'Discard' }))).toBe(false);
  });
});

describe('showErrorMessage', () => {
  it('shows a native error box, titled "Selvane" unless told', async () => {
    const shown = await dialogsDuring(async () => {
      await showErrorMessage('The file could not be read.');
      await showErrorMessage('The export failed.', 'Export');
    });
    expect(shown).toEqual([
      expect.objectContaining({ type: 'message', kind: 'error', title: 'Selvane', message: 'The file could not be read.' }),
      expect.objectContaining({ type: 'message', kind: 'error', title: 'Export', message: 'The export failed.' }),
    ]);
    expect(browserCalls).toEqual([]);
  });

  it.each([
    ['the native box fails', () => refusing],
    ['in a browser', () => undefined],
  ])('falls back to the browser alert when %s', async (_case, other) => {
    quiet();
    await withBridge(other(), () => showErrorMessage('The export failed.', 'Export'));
    expect(browserCalls).toEqual(['alert: The export failed.']);
  });
});

describe('sizes', () => {
  it('reads a size, and allows a file whose size cannot be read', async () => {
    // Outside the app's folders only what the user picked is reachable.
    const small = file('small.pdf', 'twelve bytes');
    await bridge.host.pickPath(small);
    await bridge.host.pickPath(bigVideo);
    expect(await getLocalFileSize(small)).toBe(12);
    expect(await getLocalFileSize(bigVideo)).toBe(151 * MB);
    const warn = quiet();
    expect(await getLocalFileSize(join(outside, 'missing.pdf'))).toBeNull();
    expect(warn).toHaveBeenCalledWith('[DovelUpload] could not read file size, allowing upload:', expect.any(String));
  });

  it.each([
    [null, false],
    [0, false],
    [MAX_UPLOAD_BYTES, false],
    [MAX_UPLOAD_BYTES + 1, true],
    [151 * MB, true],
  ])('a size of %s is refused: %s', async (size, refused) => {
    const shown = await dialogsDuring(async () => expect(await rejectIfTooLarge(size, 'clip.mp4')).toBe(refused));
    if (!refused) return expect(shown).toEqual([]);
    const { error } = checkUploadSize(size, 'clip.mp4') as { error: string };
    expect(shown).toEqual([expect.objectContaining({ kind: 'error', title: 'File too large', message: error })]);
  });

  it('counts a Base64 transfer when asked to', async () => {
    expect(await rejectIfTooLarge(120 * MB, 'scan.pdf')).toBe(false);
    const shown = await dialogsDuring(async () => expect(await rejectIfTooLarge(120 * MB, 'scan.pdf', { base64: true })).toBe(true));
    expect(shown[0].message).toContain('once encoded for transfer');
  });
});

describe('pickFile', () => {
  const staged = () => (existsSync(mediaDir()) ? readdirSync(mediaDir()).sort() : []);
  beforeEach(() => rmSync(mediaDir(), { recursive: true, force: true }));

  it('stages each picked file as "<ms>_<name>" in selvane_media, under a filter of the given extensions', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: 1_765_000_000_000 });
    const scan = file('knee scan (1).pdf', 'pdf content');
    await bridge.host.queueDialog(scan);
    let picked: Awaited<ReturnType<typeof pickFile>> = null;
    const shown = await dialogsDuring(async () => (picked = await pickFile({ extensions: ['pdf'], filterName: 'PDF files' })));
    expect(shown).toEqual([expect.objectContaining({ type: 'open', multiple: false, filters: [{ name: 'PDF files', extensions: ['pdf'] }] })]);
    const copy = join(mediaDir(), '1765000000000_knee scan (1).pdf');
    expect(picked).toEqual({ fileName: 'knee scan (1).pdf', localPath: copy, bytes: null });
    expect(readFileSync(copy, 'utf8')).toBe('pdf content');
    expect(readFileSync(scan, 'utf8')).toBe('pdf content');
  });

  it('in multiple mode leaves out a file over the limit and keeps the others, in order', async () => {
    const a = file('a.mp4', 'first clip');
    const c = file('c.mp4', 'third clip');
    await bridge.host.queueDialog([a, bigVideo, c]);
    let picked: Awaited<ReturnType<typeof pickFile>> = null;
    const shown = await dialogsDuring(async () => (picked = await pickFile({ extensions: ['mp4'], multiple: true, withBytes: true })));
    expect(shown.map((d) => [d.type, d.type === 'open' ? d.filters : d.title])).toEqual([
      ['open', [{ name: 'Files', extensions: ['mp4'] }]],
      ['message', 'File too large'],
    ]);
    const list = picked as unknown as { fileName: string; localPath: string; bytes: Uint8Array | null }[];
    expect(list.map((p) => p.fileName)).toEqual(['a.mp4', 'c.mp4']);
    expect(list.map((p) => new TextDecoder().decode(p.bytes!))).toEqual(['first clip', 'third clip']);
    expect(list.every((p) => p.localPath.startsWith(`${mediaDir()}/`))).toBe(true);
    expect(staged().map((n) => n.replace(/^\d+_/, ''))).toEqual(['a.mp4', 'c.mp4']);
  });

  it('in single mode a file over the limit gives null after the message, and nothing is staged', async () => {
    await bridge.host.queueDialog(bigVideo);
    let picked: unknown = 'not yet';
    const shown = await dialogsDuring(async () => (picked = await pickFile({ extensions: ['mp4'] })));
    expect(picked).toBeNull();
    expect(shown.at(-1)).toMatchObject({ kind: 'error', title: 'File too large' });
    expect(staged()).toEqual([]);
  });

  it.each([
    ['cancelled', null],
    ['an empty list', []],
  ])('gives null when the dialog is %s', async (_case, answer) => {
    await bridge.host.queueDialog(answer);
    expect(await pickFile({ multiple: true })).toBeNull();
  });

  it('opens the dialog without a filter when no extensions are given; unstaged, the picked path itself with its bytes', async () => {
    const note = file('note.txt', 'plain');
    await bridge.host.queueDialog([note]);
    let picked: unknown;
    const shown = await dialogsDuring(async () => (picked = await pickFile({ stage: false, withBytes: true })));
    expect(shown[0]).toMatchObject({ type: 'open', filters: [] });
    expect(picked).toEqual({ fileName: 'note.txt', localPath: note, bytes: new TextEncoder().encode('plain') });
    expect(staged()).toEqual([]);
  });

  it('fails with the shell error outside the desktop app', async () => {
    await expect(withBridge(undefined, () => pickFile())).rejects.toBe('The native bridge is not available outside the desktop app.');
  });
});

describe('stagePickedFile', () => {
  it('keeps only the last segment of the name, so the copy stays in the media folder', async () => {
    const src = file('photo.jpg', 'jpeg');
    await bridge.host.pickPath(src);
    const copy = await stagePickedFile(src, '../../escape\\photo.jpg');
    expect(copy).toMatch(new RegExp(`^${mediaDir()}/\\d+_photo\\.jpg$`));
    expect(readFileSync(copy, 'utf8')).toBe('jpeg');
  });

  it('rejects with the command error when the source cannot be copied', async () => {
    await expect(stagePickedFile(join(outside, 'gone.jpg'), 'gone.jpg')).rejects.toMatch(/gone\.jpg/);
  });
});

describe('saveFileAs', () => {
  const target = (name: string) => join(outside, 'saved', name);
  beforeAll(() => mkdirSync(join(outside, 'saved'), { recursive: true }));

  it('writes the text where the user chose, under a "File" filter', async () => {
    await bridge.host.queueDialog(target('report.txt'));
    let saved: boolean | undefined;
    const shown = await dialogsDuring(async () => (saved = await saveFileAs({ suggestedName: 'report.txt', text: 'Operative note', extensions: ['txt'] })));
    expect(saved).toBe(true);
    expect(shown).toEqual([expect.objectContaining({ type: 'save', defaultPath: 'report.txt', filters: [{ name: 'File', extensions: ['txt'] }] })]);
    expect(readFileSync(target('report.txt'), 'utf8')).toBe('Operative note');
  });

  it('an empty text is a text: an empty file, not the bytes', async () => {
    await bridge.host.queueDialog(target('empty.txt'));
    expect(await saveFileAs({ suggestedName: 'empty.txt', text: '', bytes: new Uint8Array([1, 2, 3]) })).toBe(true);
    expect(readFileSync(target('empty.txt'))).toHaveLength(0);
  });

  it('writes the bytes when no text is given, without a filter when no extensions are given', async () => {
    await bridge.host.queueDialog(target('export.docx'));
    const shown = await dialogsDuring(() => saveFileAs({ suggestedName: 'export.docx', bytes: new Uint8Array([0x50, 0x4b, 3, 4]) }));
    expect(shown[0]).toMatchObject({ filters: [] });
    expect([...readFileSync(target('export.docx'))]).toEqual([0x50, 0x4b, 3, 4]);
  });

  it('gives false when cancelled, and refuses a call with nothing to save before asking', async () => {
    await bridge.host.queueDialog(null);
    expect(await saveFileAs({ suggestedName: 'x.txt', text: 'x' })).toBe(false);
    const shown = await dialogsDuring(() => expect(saveFileAs({ suggestedName: 'x.txt' })).rejects.toThrow('There is nothing to save'));
    expect(shown).toEqual([]);
  });
});

describe('saveFileCopy', () => {
  it('copies the local file where the user chose', async () => {
    mkdirSync(mediaDir(), { recursive: true });
    const source = join(mediaDir(), '1_plan.pdf');
    writeFileSync(source, 'plan');
    const to = join(outside, 'plan copy.pdf');
    await bridge.host.queueDialog(to);
    const shown = await dialogsDuring(async () => expect(await saveFileCopy({ sourcePath: source, suggestedName: 'plan.pdf' })).toBe(true));
    expect(shown[0]).toMatchObject({ type: 'save', defaultPath: 'plan.pdf' });
    expect(readFileSync(to, 'utf8')).toBe('plan');
  });

  it.each([
    ['the local copy is missing and nothing is stored', { sourcePath: join(outside, 'deleted.pdf') }, join(outside, 'never.pdf')],
    ['there is neither a file nor a stored object', {}, join(outside, 'never2.pdf')],
    ['the user cancels', { sourcePath: join(outside, 'deleted.pdf') }, null],
  ])('gives false when %s', async (_case, from, answer) => {
    quiet();
    await bridge.host.queueDialog(answer);
    expect(await saveFileCopy({ ...from, suggestedName: 'x.pdf' })).toBe(false);
    if (answer) expect(existsSync(answer)).toBe(false);
  });
});

it.each([
  ['sample-case.png', '/sample-case.png'],
  ['/logo.svg', '/logo.svg'],
  ['///guides/tour.png', '/guides/tour.png'],
])('publicAssetPath(%j) is %j', (name, path) => {
  expect(publicAssetPath(name)).toBe(path);
});
