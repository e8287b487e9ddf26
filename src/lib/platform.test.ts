// The desktop-shell flag, the web-request rule and the client settings.
import { describe, expect, it, vi } from 'vitest';
import { cloudClient, cloudSettings, cloudSettingsFromBuild, createCloudClients, DEFAULT_CLOUD_URL, getAuxiliaryCloudClient, setCloudClients } from './cloud';
import { detectDesktopShell, usesShellFetch } from './platform';

describe('desktop-shell flag', () => {
  it.each<[string, unknown, boolean]>([
    ['no window', undefined, false],
    ['a plain page', {}, false],
    ['the bridge', { ipcBridge: {} }, true],
    ['only the alias', { ipcBridgeAlias: {} }, true],
    ['a window whose test throws', new Proxy({}, { get: () => { throw new Error('denied'); } }), false],
  ])('%s', (_name, scope, expected) => {
    expect(detectDesktopShell(scope)).toBe(expected);
  });
});

describe('web-request rule', () => {
  it.each<[boolean, string | undefined, string | undefined, boolean]>([
    [true, 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'MacIntel', true],
    [true, 'Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)', undefined, true],
    [true, '', 'iPhone', true], // no user-agent text: the platform text decides
    [true, 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux x86_64', false],
    [true, 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Win32', false],
    [false, 'Mozilla/5.0 (Macintosh)', 'MacIntel', false], // a browser on a Mac uses its own fetch
  ])('shell %s, %s -> %s', (shell, userAgent, platform, expected) => {
    expect(usesShellFetch(shell, { userAgent, platform })).toBe(expected);
  });
});

describe('cloud settings', () => {
  it('default to the local backend and take the build values', () => {
    expect(cloudSettingsFromBuild({})).toEqual({ url: DEFAULT_CLOUD_URL, anonKey: '' });
    expect(cloudSettingsFromBuild({ VITE_SELVANE_CLOUD_URL: 'https://x.example.co/', VITE_SELVANE_CLOUD_ANON_KEY: ' k ' })).toEqual({
      url: 'https://x.example.co',
      anonKey: 'k',
    });
  });

  it.each([
    ['the shell gives both', { cloudUrl: 'http://127.0.0.1:6000/', cloudAnonKey: ' rk ' }, { url: 'http://127.0.0.1:6000', anonKey: 'rk' }],
    ['the shell gives no key', { cloudUrl: 'http://127.0.0.1:6000', cloudAnonKey: '' }, { url: 'http://127.0.0.1:6000', anonKey: 'bk' }],
    ['no shell', undefined, { url: 'https://build.example.co', anonKey: 'bk' }],
    ['malformed values', { cloudUrl: 5, cloudAnonKey: null }, { url: 'https://build.example.co', anonKey: 'bk' }],
  ])('prefer the run-time values of the shell over the build: %s', (_name, runtime, expected) => {
    const build = { VITE_SELVANE_CLOUD_URL: 'https://build.example.co', VITE_SELVANE_CLOUD_ANON_KEY: 'bk' };
    expect(cloudSettings(runtime as never, build)).toEqual(expected);
  });

  it('refuse an address that is not http(s) with a sentence', () => {
    expect(() => createCloudClients({ url: 'ftp://x', anonKey: 'k' })).toThrow('The cloud address "ftp://x" must start with http:// or https://.');
    expect(() => createCloudClients({ url: 'not a url', anonKey: 'k' })).toThrow('is not a valid web address.');
  });

  it('without a key the clients are still made, with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const fetchStub = (async () => new Response(null, { status: 204 })) as typeof fetch;
    expect(() => createCloudClients({ url: DEFAULT_CLOUD_URL, anonKey: '', fetch: fetchStub, realtime: { transport: class {} as never } })).not.toThrow();
    expect(warn.mock.calls[0][0]).toBe('[SelvaneCloud] no public key is configured for the cloud backend; sign-in will fail.');
    warn.mockRestore();
  });

  it('cloudClient is the installed main client, the auxiliary one keeps no session', () => {
    const fetchStub = (async () => new Response(null, { status: 204 })) as typeof fetch;
    const made = createCloudClients({ url: DEFAULT_CLOUD_URL, anonKey: 'k', fetch: fetchStub, realtime: { transport: class {} as never } });
    setCloudClients(made);
    try {
      expect(cloudClient.auth).toBe(made.main.auth);
      expect(cloudClient.storage).toBe(made.main.storage);
      expect(cloudClient.from('sync_media')).toBeTruthy();
      expect(getAuxiliaryCloudClient()).toBe(made.auxiliary);
      const auxAuth = made.auxiliary.auth as unknown as { flowType: string; persistSession: boolean; autoRefreshToken: boolean; detectSessionInUrl: boolean };
      const mainAuth = made.main.auth as unknown as { flowType: string; persistSession: boolean; autoRefreshToken: boolean };
      expect([mainAuth.flowType, mainAuth.persistSession, mainAuth.autoRefreshToken]).toEqual(['pkce', true, true]);
      expect([auxAuth.flowType, auxAuth.persistSession, auxAuth.autoRefreshToken, auxAuth.detectSessionInUrl]).toEqual(['implicit', false, false, false]);
    } finally {
      setCloudClients(null);
    }
  });
});
