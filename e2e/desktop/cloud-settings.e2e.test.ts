// The shell hands the page the cloud address and key and the site address chosen at run time.
import { describe, expect, test } from 'vitest';
import { SelvaneApp } from '../harness';

describe('run-time cloud settings', () => {
  test.each([
    ['the environment', { SELVANE_CLOUD_URL: 'http://127.0.0.1:54999/', SELVANE_CLOUD_ANON_KEY: 'key-with-"quotes"</script>\u2028',
      SELVANE_SITE_URL: 'http://127.0.0.1:54999/site/' },
      { cloudUrl: 'http://127.0.0.1:54999', cloudAnonKey: 'key-with-"quotes"</script>\u2028', siteUrl: 'http://127.0.0.1:54999/site' }],
    ['the defaults', {}, { cloudUrl: 'http://127.0.0.1:54321', cloudAnonKey: '', siteUrl: 'http://127.0.0.1:54321/site' }],
  ])('reach the page as a frozen window.__SELVANE_RUNTIME__ from %s', async (_name, env, expected) => {
    const app = await SelvaneApp.launch({ env: { SELVANE_CLOUD_URL: '', SELVANE_CLOUD_ANON_KEY: '', SELVANE_SITE_URL: '', ...env } });
    try {
      const seen = await app.evaluate<Record<string, unknown>>(`
        const r = window.__SELVANE_RUNTIME__;
        try { r.cloudUrl = 'http://evil.example'; } catch (e) { /* frozen */ }
        let replaced = true;
        try { window.__SELVANE_RUNTIME__ = {}; } catch (e) { replaced = false; }
        return { cloudUrl: window.__SELVANE_RUNTIME__.cloudUrl, cloudAnonKey: window.__SELVANE_RUNTIME__.cloudAnonKey,
                 siteUrl: window.__SELVANE_RUNTIME__.siteUrl, frozen: Object.isFrozen(r), replaced: window.__SELVANE_RUNTIME__ !== r };`);
      expect(seen).toEqual({ ...expected, frozen: true, replaced: false });
    } finally {
      await app.close();
    }
  });
});
