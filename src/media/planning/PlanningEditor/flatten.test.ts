// Which address a flattening draws the picture from: never the shown
// cross-origin address of a cloud-only picture, but its bytes.
import { describe, expect, it, vi } from 'vitest';
import { IMAGE_NOT_READY, pictureBytesUrl } from './flatten';

const stored = new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' });

describe('pictureBytesUrl', () => {
  it.each([
    ['an object URL', 'blob:selvane-app://localhost/abc'],
    ['a data URL', 'data:image/png;base64,AAAA'],
  ])('keeps %s as it is', async (_name, url) => {
    const downloadStored = vi.fn();
    const got = await pictureBytesUrl(url, { storage_path: 'u/p/x.png' }, { downloadStored });
    expect(got.url).toBe(url);
    expect(downloadStored).not.toHaveBeenCalled();
  });

  it('draws a cloud-only picture from its stored bytes, not from the signed address', async () => {
    const downloadStored = vi.fn(async () => stored);
    const got = await pictureBytesUrl('http://127.0.0.1:54321/storage/v1/object/sign/x.png?token=t', { storage_path: 'u/p/x.png' }, { downloadStored });
    expect(downloadStored).toHaveBeenCalledWith('u/p/x.png');
    expect(got.url).toMatch(/^blob:/);
    expect(new Uint8Array(await (await fetch(got.url)).arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    got.release();
  });

  it('fails with "image not ready" without a picture', async () => {
    await expect(pictureBytesUrl(null, { storage_path: null }, { downloadStored: vi.fn() })).rejects.toThrow(IMAGE_NOT_READY);
  });
});
