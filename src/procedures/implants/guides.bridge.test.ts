// Picking a technique guide in the shell through the real bridge host: the
// picked file is staged, and one whose content is not what its name says is
// refused with a message box and its staged copy removed.
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeEach, expect, it } from 'vitest';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { GUIDE_REFUSED_TITLE, pickShellGuide } from './guides';

const bridge = installBridgeHost();
const mediaDir = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app', 'selvane_media');
const staged = () => (existsSync(mediaDir()) ? readdirSync(mediaDir()) : []);

const outside = mkdtempSync(join(tmpdir(), 'selvane-guides-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));
beforeEach(() => rmSync(mediaDir(), { recursive: true, force: true }));

function file(name: string, content: string): string {
  const path = join(outside, name);
  writeFileSync(path, content);
  return path;
}

async function pickWithDialogs(path: string) {
  await bridge.host.queueDialog(path);
  const before = (await bridge.host.dialogs()).length;
  const picked = await pickShellGuide();
  return { picked, shown: (await bridge.host.dialogs()).slice(before) };
}

it('refuses a text file named .pdf with a sentence and keeps no copy of it', async () => {
  const { picked, shown } = await pickWithDialogs(file('notes.pdf', 'Just some notes, not a PDF.\n'));
  expect(picked).toBeNull();
  expect(shown).toEqual([
    expect.objectContaining({ type: 'open' }),
    expect.objectContaining({
      type: 'message',
      kind: 'error',
      title: GUIDE_REFUSED_TITLE,
      message: '"notes.pdf" is not a PDF document: its content does not match its name. Choose the guide\'s own file.',
    }),
  ]);
  expect(staged()).toEqual([]);
});

it('takes a real PDF, staged in the media folder', async () => {
  const { picked, shown } = await pickWithDialogs(file('Knee guide.pdf', '%PDF-1.4\n%âãÏÓ\n'));
  expect(shown.map((d) => d.type)).toEqual(['open']);
  expect(picked?.fileName).toBe('Knee guide.pdf');
  expect(staged()).toEqual([expect.stringMatching(/^\d+_Knee guide\.pdf$/)]);
  expect(picked?.filePath).toBe(join(mediaDir(), staged()[0]));
});
