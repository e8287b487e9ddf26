// The photo editor driven as a user does: pastes, drops, "Browse…", "Clear"
// and "Save Photo", in a browser page (object URLs) and in the shell through
// the real bridge host (files in surgeon_pictures, the native dialogs).
import { dom } from '../../ui/testing/jsdomGlobals';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act } from 'react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allByRole, byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import type { IpcBridge } from '../../platform/ipcBridge';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { SurgeonPhotoEditor } from './SurgeonPhotoEditor';
import { pickSurgeonPhoto } from './surgeonPhotoFiles';

// The page's own events and mouse events, as the helpers dispatch them.
Object.assign(globalThis, { Event: dom.window.Event, MouseEvent: dom.window.MouseEvent, KeyboardEvent: dom.window.KeyboardEvent });

const bridge = installBridgeHost();
const picturesDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'surgeon_pictures');
const outside = mkdtempSync(join(tmpdir(), 'selvane-photo-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));

type Win = { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge };
const win = () => window as unknown as Win;

let urls = 0;
let saved: string[] = [];
let closed = 0;
beforeEach(() => {
  urls = 0;
  saved = [];
  closed = 0;
  URL.createObjectURL = vi.fn(() => `blob:photo-${++urls}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => unmountAll());

const surgeon = (photo_path: string | null = null) => ({ id: 's1', name: 'Dr Reyes', photo_path });
function open(photo: string | null = null) {
  mount(
    <SurgeonPhotoEditor
      surgeon={surgeon(photo)}
      onClose={() => closed++}
      onSave={(path) => {
        saved.push(path);
      }}
    />,
  );
}
const saveButton = () => byRole('button', 'Save Photo') as HTMLButtonElement;
const preview = () => document.querySelector<HTMLImageElement>('img[alt="Preview"]');
const picture = (name: string, type = 'image/png', content = 'PNGDATA') => new File([content], name, { type });

function paste(...files: File[]) {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', {
    value: { items: files.map((f) => ({ kind: 'file', type: f.type, getAsFile: () => f })) },
  });
  act(() => void window.dispatchEvent(event));
}

function drop(...files: File[]) {
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { files } });
  act(() => void document.querySelector('[data-testid="photo-drop-zone"]')!.dispatchEvent(event));
}

async function settle() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe('SurgeonPhotoEditor in a browser page', () => {
  let host: IpcBridge | undefined;
  beforeEach(() => {
    host = win().ipcBridge;
    delete win().ipcBridge;
    delete win().ipcBridgeAlias;
  });
  afterEach(() => {
    win().ipcBridge = host;
    win().ipcBridgeAlias = host;
  });

  it('starts empty with the hint and a disabled "Save Photo"', () => {
    open();
    expect(document.body.textContent).toContain('Drop an image here, paste with Ctrl+V,or browse below');
    expect(byRole('dialog', 'Surgeon Photo').querySelector('b')?.textContent).toBe('Ctrl+V');
    expect(saveButton().disabled).toBe(true);
    expect(allByRole('button', 'Clear')).toHaveLength(0);
  });

  it.each([
    ['a text file', [picture('notes.txt', 'text/plain')], null],
    ['a text file before a picture', [picture('notes.txt', 'text/plain'), picture('knee.jpg', 'image/jpeg')], 'blob:photo-1'],
    ['a picture', [picture('knee.png')], 'blob:photo-1'],
  ])('a drop of %s previews %s', (_, files, shown) => {
    open();
    drop(...files);
    expect(preview()?.src ?? null).toBe(shown);
    expect(saveButton().disabled).toBe(shown === null);
  });

  it('keeps only the second of two pastes, and saves that one', async () => {
    open();
    paste(picture('first.png'));
    paste(picture('second.png'));
    expect(preview()!.src).toBe('blob:photo-2');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:photo-1');
    const stored = vi.mocked(URL.createObjectURL);
    click(saveButton());
    await settle();
    expect((stored.mock.calls.at(-1)![0] as File).name).toBe('second.png');
    expect(saved).toEqual(['blob:photo-3']);
    expect(closed).toBe(1);
  });

  it('"Clear" takes the preview away and disables "Save Photo"', () => {
    open('blob:current');
    expect(saveButton().disabled).toBe(false);
    click(byRole('button', 'Clear'));
    expect(preview()).toBeNull();
    expect(saveButton().disabled).toBe(true);
  });

  it.each([
    ['the current photo', (): void => undefined, '1'],
    ['a new picture', () => paste(picture('new.png')), '1'],
  ])('draws "Save Photo" at full strength with %s', (_, act_, opacity) => {
    open('blob:current');
    act_();
    expect(saveButton().style.opacity).toBe(opacity);
  });

  it('saving the unchanged current photo writes nothing and only closes', async () => {
    open('blob:current');
    click(saveButton());
    await settle();
    expect(saved).toEqual([]);
    expect(closed).toBe(1);
  });
});

describe('SurgeonPhotoEditor in the desktop shell', () => {
  beforeEach(() => rmSync(picturesDir(), { recursive: true, force: true }));
  const stored = () => (existsSync(picturesDir()) ? readdirSync(picturesDir()) : []);

  it('writes a pasted picture as "<ms>_surgeon_photo.png" with its bytes as given', async () => {
    open();
    paste(picture('clip.jpg', 'image/jpeg', 'JPEGBYTES'));
    click(saveButton());
    await vi.waitFor(() => expect(saved).toHaveLength(1));
    const [name] = stored();
    expect(name).toMatch(/^\d+_surgeon_photo\.png$/);
    expect(saved[0]).toBe(join(picturesDir(), name));
    expect(readFileSync(saved[0], 'utf8')).toBe('JPEGBYTES');
  });

  it('copies a browsed picture into surgeon_pictures and saves the copy', async () => {
    const source = join(outside, 'portrait.webp');
    writeFileSync(source, 'WEBP');
    await bridge.host.queueDialog(source);
    open();
    click(byRole('button', 'Browse…'));
    // The picture is offered once its copy has ended; until then the folder may hold the copy's temporary file.
    await vi.waitFor(() => expect(allByRole('button', 'Clear')).toHaveLength(1));
    expect(stored()).toHaveLength(1);
    expect(stored()[0]).toMatch(/^\d+_portrait\.webp$/);
    const opened = (await bridge.host.dialogs()).at(-1)!;
    expect(JSON.stringify(opened)).toContain('"Images"');
    click(saveButton());
    await vi.waitFor(() => expect(saved).toEqual([join(picturesDir(), stored()[0])]));
  });

  it('refuses a browsed file over the upload limit with "File too large" and changes nothing', async () => {
    const big = join(outside, 'huge.png');
    writeFileSync(big, '');
    truncateSync(big, 151 * 1_048_576);
    await bridge.host.queueDialog(big);
    open();
    const before = (await bridge.host.dialogs()).length;
    click(byRole('button', 'Browse…'));
    await vi.waitFor(async () =>
      expect((await bridge.host.dialogs()).slice(before)).toContainEqual(expect.objectContaining({ title: 'File too large' })),
    );
    await settle();
    expect(stored()).toEqual([]);
    expect(preview()).toBeNull();
    expect(saveButton().disabled).toBe(true);
  });
});

describe('pickSurgeonPhoto in the desktop shell', () => {
  beforeEach(() => rmSync(picturesDir(), { recursive: true, force: true }));
  const stored = () => (existsSync(picturesDir()) ? readdirSync(picturesDir()) : []);

  it.each([
    ['an id from elsewhere stays one segment inside the folder', '../x', 'portrait.PNG', /^___x_\d+\.png$/],
    ['a dot in a folder name does not make the extension', 'dr_ana', 'scans.2024/portrait', /^dr_ana_\d+\.jpg$/],
    ['a plain picture', 'dr_ana', 'face.webp', /^dr_ana_\d+\.webp$/],
  ])('%s', async (_, id, name, expected) => {
    const source = join(outside, name);
    mkdirSync(join(source, '..'), { recursive: true });
    writeFileSync(source, 'IMG');
    await bridge.host.queueDialog(source);
    const picked = await pickSurgeonPhoto(id);
    expect(stored()).toHaveLength(1);
    expect(stored()[0]).toMatch(expected);
    expect(picked).toMatchObject({ photoPath: join(picturesDir(), stored()[0]), fileName: stored()[0] });
    expect(Buffer.from(picked!.bytes as Uint8Array).toString()).toBe('IMG');
  });

  it('refuses a file that is not a picture with a sentence and copies nothing', async () => {
    const source = join(outside, 'clip.gif');
    writeFileSync(source, 'GIF');
    await bridge.host.queueDialog(source);
    const before = (await bridge.host.dialogs()).length;
    expect(await pickSurgeonPhoto('dr_ana')).toBeNull();
    expect(stored()).toEqual([]);
    expect(JSON.stringify((await bridge.host.dialogs()).slice(before))).toContain('cannot be used as a surgeon photo');
  });

  it('a cancelled dialog gives nothing', async () => {
    await bridge.host.queueDialog(null);
    expect(await pickSurgeonPhoto('dr_ana')).toBeNull();
    expect(stored()).toEqual([]);
  });
});
