// Taking files into a gallery through the real bridge host: a picked file is
// copied under procedure_media/<procedure>/<context>/ with its bytes read
// back; cancel and an oversized file give nothing; names that try to leave
// the folder are written inside it.
import { readFileSync, readdirSync, truncateSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { pickGalleryFile, stageGalleryBlob } from './staging';

const bridge = installBridgeHost();
const localData = () => join(bridge.host.home, '.local', 'share', 'com.selvane.app');
const outside = mkdtempSync(join(tmpdir(), 'selvane-gallery-pick-'));
afterAll(() => rmSync(outside, { recursive: true, force: true }));

const shell = { desktopShell: true };

describe('picking into a gallery in the shell', () => {
  it('copies the pick into the gallery folder as "<ms>_<name>" and reads the copy back', async () => {
    const picked = join(outside, 'knee AP.png');
    writeFileSync(picked, 'png bytes');
    await bridge.host.queueDialog(picked);
    const staged = await pickGalleryFile('image', 'xray_preop', 'total knee', shell);
    expect(staged?.fileName).toMatch(/^\d+_knee_AP\.png$/);
    expect(staged?.filePath).toBe(join(localData(), 'procedure_media', 'total_knee', 'xray_preop', staged!.fileName));
    expect(new TextDecoder().decode(staged!.bytes)).toBe('png bytes');
    const dialogs = await bridge.host.dialogs();
    expect(dialogs.at(-1)).toMatchObject({ filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] }] });
  });

  it.each([
    ['cancelled', null],
    ['over the size limit', 'big'],
  ])('gives nothing when %s', async (_name, answer) => {
    let path: string | null = null;
    if (answer) {
      path = join(outside, 'big.png');
      writeFileSync(path, '');
      truncateSync(path, 151 * 1_048_576);
    }
    await bridge.host.queueDialog(path);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await pickGalleryFile('document', 'postop_protocol', null, shell)).toBeNull();
    const shown = await bridge.host.dialogs();
    if (answer) expect(shown.at(-1)).toMatchObject({ type: 'message', title: 'File too large' });
    vi.restoreAllMocks();
  });

  it.each(['../../x', '..\\..\\evil.png', '/etc/passwd'])('stages a blob named %j inside the gallery folder', async (name) => {
    const staged = await stageGalleryBlob(new Blob(['plan']), name, 'xray_preop', '../proc', shell);
    const folder = join(localData(), 'procedure_media', '___proc', 'xray_preop');
    expect(staged.filePath.startsWith(`${folder}/`)).toBe(true);
    expect(readdirSync(folder)).toContain(staged.fileName);
    expect(readFileSync(staged.filePath, 'utf8')).toBe('plan');
  });

  it('stages outside the shell as an object URL with the name as given', async () => {
    const staged = await stageGalleryBlob(new Blob(['x']), 'paste_1.png', 'case_cart', null, { desktopShell: false });
    expect(staged.filePath).toMatch(/^blob:/);
    expect(staged.fileName).toBe('paste_1.png');
  });
});
