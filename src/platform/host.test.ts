// The bridge host runs on the desktop app's own compiled-in configuration,
// from the same builder: its deployment settings, checks and family settings
// are the app's.
import { describe, expect, it } from 'vitest';
import { startBridgeHost } from './testing/bridgeHost';

describe('the bridge host configuration', () => {
  it('stops on a malformed deployment setting with the sentence the app gives', async () => {
    await expect(startBridgeHost({ env: { SELVANE_CLOUD_URL: 'ftp://cloud.example.org' } })).rejects.toThrow(
      'selvane-bridge-host ended (101): [host] The setting SELVANE_CLOUD_URL is not usable: "ftp://cloud.example.org" is not an http or https address.',
    );
  });

  it("gives the families the app's settings: the HTTP scope and the shell-open pattern", async () => {
    // No desktop applications at all, so nothing is really opened.
    const host = await startBridgeHost({ env: { SELVANE_CLOUD_URL: 'https://cloud.example.org', XDG_DATA_DIRS: '/nonexistent' } });
    try {
      const config = { method: 'GET', url: 'https://other.example.org/rest/v1/x', headers: [], data: null };
      await expect(host.invoke('plugin:http|fetch', { clientConfig: config })).rejects.toBe(
        'url not allowed on the configured scope: https://other.example.org/rest/v1/x',
      );
      // The app's pattern takes a mail link with an address; only the missing handler stops it here.
      await expect(host.invoke('plugin:shell|open', { path: 'mailto:team@example.org' })).rejects.toMatch(
        /^The system could not open mailto:team@example\.org: /,
      );
    } finally {
      await host.stop();
    }
  });
});
