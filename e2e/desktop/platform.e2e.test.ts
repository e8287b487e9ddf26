// What the app page needs of the web platform on its private scheme: module
// scripts, fetch of its own files, Web Crypto, and browser storage that
// survives a restart.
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
