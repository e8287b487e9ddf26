// What the app page needs of the web platform on its private scheme: module
// scripts, fetch of its own files, Web Crypto, and browser storage that
// survives a restart; local files of the allowed folders through their own scheme.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp } from '../harness';

describe('the private scheme', () => {
  const home = makeTempHome();
  afterAll(() => home.remove());

  test('serves module scripts, its own files and a secure context', async () => {
    const app = await SelvaneApp.launch({ home });
    try {
      const seen = await app.evaluateAsync<Record<string, unknown>>(`
        const readme = await fetch('/migrations/README.md');
        const missing = await fetch('/procedures/12');
        const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));
        const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt']);
        return {
          module: !!document.querySelector('script[type=module]'),
          readme: readme.status,
          readmeText: (await readme.text()).length > 0,
          fallback: (await missing.text()).includes('<div id="root">'),
          secure: window.isSecureContext,
          digest: Array.from(new Uint8Array(digest).slice(0, 4)),
          key: key.type,
          random: crypto.getRandomValues(new Uint8Array(8)).length,
        };`);
      expect(seen).toEqual({
        module: true,
        readme: 200,
        readmeText: true,
        fallback: true,
        secure: true,
        digest: [0xba, 0x78, 0x16, 0xbf],
        key: 'secret',
        random: 8,
      });
      await app.evaluate('localStorage.setItem("brisdel_e2e_v1", "kept"); return null;');
      expect(await app.evaluate('return localStorage.getItem("brisdel_e2e_v1")')).toBe('kept');
    } finally {
      await app.close();
    }
  });

  test('keeps browser storage across a restart', async () => {
    const app = await SelvaneApp.launch({ home });
    try {
      expect(await app.evaluate('return localStorage.getItem("brisdel_e2e_v1")')).toBe('kept');
    } finally {
      await app.close();
    }
  });
});

describe('the local-file scheme', () => {
  test('shows the page files of the allowed folders, with the byte ranges it asks for', async () => {
    const app = await SelvaneApp.launch();
    try {
      const h = app.home.dir;
      mkdirSync(join(h, 'Documents', 'clips'), { recursive: true });
      mkdirSync(join(h, 'Pictures'), { recursive: true });
      const clip = join(h, 'Documents', 'clips', 'knee scope #1.mp4');
      writeFileSync(clip, Buffer.from(Array.from({ length: 100 }, (_, i) => i)));
      writeFileSync(join(h, 'Pictures', 'x.png'), 'png');
      const seen = await app.evaluateAsync<unknown[]>(
        `const [clip, picture, missing] = arguments;
         const get = async (path, range) => {
           const res = await fetch(window.ipcBridge.convertFileSrc(path), range ? { headers: { Range: range } } : {});
           const body = new Uint8Array(await res.arrayBuffer());
           return [res.status, res.headers.get('content-range'), res.headers.get('content-type').split(';')[0],
             body.length, res.status >= 400 ? new TextDecoder().decode(body) : body[0]];
         };
         return [await get(clip), await get(clip, 'bytes=10-19'), await get(clip, 'bytes=-5'),
           await get(clip, 'bytes=0-1,50-51'), await get(clip, 'bytes=500-'), await get(picture), await get(missing)];`,
        clip,
        join(h, 'Pictures', 'x.png'),
        join(h, 'Documents', 'gone.mp4'),
      );
      expect(seen).toEqual([
        [200, null, 'video/mp4', 100, 0],
        [206, 'bytes 10-19/100', 'video/mp4', 10, 10],
        [206, 'bytes 95-99/100', 'video/mp4', 5, 95],
        [206, null, 'multipart/byteranges', expect.any(Number), '-'.charCodeAt(0)],
        [416, 'bytes */100', expect.any(String), 0, ''],
        [403, null, 'text/plain', expect.any(Number), `asset protocol not configured to allow the path: ${join(h, 'Pictures', 'x.png')}`],
        [404, null, 'text/plain', expect.any(Number), `File does not exist at path: ${join(h, 'Documents', 'gone.mp4')}`],
      ]);
    } finally {
      await app.close();
    }
  });
});
