// The native PNG encoder of canvas pixels (plugin:image|encode_png) through
// the real bridge host: ImageMagick reads its files back pixel for pixel, bad
// pixels are refused with their reason, and the permission set guards it.
import { describe, expect, it } from 'vitest';
import { decodePng } from '../../e2e/fixtures/pngFixtures';
import { invoke } from './bridge';
import { installBridgeHost } from './testing/bridgeHost';

const bridge = installBridgeHost();

/** w x h RGBA pixels of a gradient with noise; alpha 255 or varied. */
function pixels(w: number, h: number, opaque: boolean): Uint8ClampedArray {
  const out = new Uint8ClampedArray(w * h * 4);
  let seed = 12345;
  const noise = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  for (let i = 0; i < w * h; i++) {
    const x = i % w;
    const y = Math.floor(i / w);
    out.set([(x * 255) / w + (noise() & 7), (y * 255) / h, noise(), opaque ? 255 : Math.max(1, noise())], i * 4);
  }
  return out;
}

describe('plugin:image|encode_png', () => {
  it.each([
    ['an opaque picture, cut into several bands', 640, 480, true],
    ['a picture with transparency, one short band', 33, 70, false],
    ['one pixel', 1, 1, false],
  ])('%s reads back as the same pixels', async (_name, w, h, opaque) => {
    const data = pixels(w, h, opaque);
    const png = new Uint8Array(await invoke('plugin:image|encode_png', { data, width: w, height: h }));
    const read = decodePng(png);
    expect([read.format, read.width, read.height]).toEqual(['PNG', w, h]);
    expect(read.rgba.equals(Buffer.from(data.buffer))).toBe(true);
  });

  it('takes the pixels from a view into a larger buffer', async () => {
    const whole = pixels(8, 4, true);
    const lower = whole.subarray(8 * 2 * 4);
    const read = decodePng(new Uint8Array(await invoke('plugin:image|encode_png', { data: lower, width: 8, height: 2 })));
    expect(read.rgba.equals(Buffer.from(lower))).toBe(true);
  });

  const sized = (width: string, height: string) => ({ headers: { width, height } });
  it.each([
    ['a short buffer', new Uint8Array(4 * 4 * 4 - 1), sized('4', '4'), 'invalid args `body` for command `encode_png`: the pixels are 63 bytes, expected 4 x 4 x 4 = 64 bytes'],
    ['the wrong size', new Uint8Array(64), sized('4', '3'), 'invalid args `body` for command `encode_png`: the pixels are 64 bytes, expected 4 x 3 x 4 = 48 bytes'],
    ['no pixels', new Uint8Array(0), sized('0', '5'), 'invalid args `body` for command `encode_png`: the picture has no pixels (0 x 5)'],
    ['a side too long', new Uint8Array(4), sized('40000', '1'), 'invalid args `body` for command `encode_png`: the picture is larger than 32767 pixels a side (40000 x 1)'],
    ['a side that is not a number', new Uint8Array(4), sized('1px', '1'), 'invalid args `width` for command `encode_png`: not a whole number: "1px"'],
    ['a negative side', new Uint8Array(4), sized('1', '-1'), 'invalid args `height` for command `encode_png`: not a whole number: "-1"'],
    ['no height', new Uint8Array(4), { headers: { width: '1' } }, 'invalid args `height` for command `encode_png`: command encode_png expects the pixels as the raw body with width and height headers'],
    ['named arguments instead of a body', { data: [0, 0, 0, 0], width: 1, height: 1 }, undefined, 'invalid args `body` for command `encode_png`: command encode_png expects the pixels as the raw body with width and height headers'],
  ] as const)('refuses %s', async (_name, body, options, text) => {
    await expect(bridge.host.invoke('plugin:image|encode_png', body, options)).rejects.toBe(text);
  });

  it.each([
    [{ origin: 'https://www.youtube.com' }],
    [{ label: 'popup' }],
  ])('is refused to %j, as every family command outside the permission set', async (caller) => {
    await expect(bridge.host.invokeAs(caller, 'plugin:image|encode_png', new Uint8Array(4), sized('1', '1'))).rejects.toBe(
      'Command plugin:image|encode_png not allowed by ACL',
    );
  });
});
