// Outside links: how a link text becomes an address (a table), and how it is
// opened — by the real shell family (the desktop's default handler is a stub
// program in the test home that records each address), and by a temporary
// "_blank" link in the page when the shell cannot open it or is absent.
// @ts-expect-error -- jsdom ships no type declarations and @types/jsdom is not installed
import { JSDOM } from 'jsdom';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makeTempHome, waitFor } from '../../e2e/harness/process';
import { installStubOpener } from '../../e2e/harness/system';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { DEFAULT_DOI_RESOLVER_URL, doiResolverUrl, externalLinkAddress, openExternalLink } from './links';

describe('externalLinkAddress', () => {
  it.each([
    ['a web address stays', 'https://example.org/a?b=1#c', 'https://example.org/a?b=1#c'],
    ['in any case of its scheme', 'HTTP://Example.org/Guide', 'HTTP://Example.org/Guide'],
    ['blanks around it go', '  https://example.org  ', 'https://example.org'],
    ['a bare DOI goes to the resolver', '10.1234/abc', 'https://doi.org/10.1234/abc'],
    ['a DOI keeps its slashes, the rest is encoded', '10.1002/(SICI)1097-4636#1?x y/z', 'https://doi.org/10.1002/(SICI)1097-4636%231%3Fx%20y/z'],
    ['"doi:" before a DOI is read as a DOI', 'doi:10.1016/j.knee.2020.01.001', 'https://doi.org/10.1016/j.knee.2020.01.001'],
    ['"DOI: " with a blank too', 'DOI: 10.5555/12345678', 'https://doi.org/10.5555/12345678'],
    ['a "10." without four digits is a host', '10.12/abc', 'https://10.12/abc'],
    ['the resolver host without a scheme gets one', 'doi.org/10.1234/abc', 'https://doi.org/10.1234/abc'],
    ['in any case', 'DOI.org/10.1234/abc', 'https://DOI.org/10.1234/abc'],
    ['a host without a scheme is read as https', 'example.org/guide', 'https://example.org/guide'],
  ])('%s', (_case, text, address) => {
    expect(externalLinkAddress(text)).toBe(address);
  });

  it('uses the resolver of the setting, its scheme included', () => {
    const resolver = 'http://127.0.0.1:8123/resolve';
    expect(externalLinkAddress('10.1234/a#b', resolver)).toBe('http://127.0.0.1:8123/resolve/10.1234/a%23b');
    expect(externalLinkAddress('127.0.0.1:8123/10.1/x', resolver)).toBe('http://127.0.0.1:8123/10.1/x');
  });

  it.each([
    [{}, DEFAULT_DOI_RESOLVER_URL],
    [{ VITE_SELVANE_DOI_RESOLVER_URL: '  ' }, DEFAULT_DOI_RESOLVER_URL],
    [{ VITE_SELVANE_DOI_RESOLVER_URL: 'https://resolver.example.org/' }, 'https://resolver.example.org'],
    [{ VITE_SELVANE_DOI_RESOLVER_URL: 'ftp://resolver.example.org' }, DEFAULT_DOI_RESOLVER_URL],
    [{ VITE_SELVANE_DOI_RESOLVER_URL: 'not an address' }, DEFAULT_DOI_RESOLVER_URL],
  ])('the resolver setting %j gives %s', (env, resolver) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(doiResolverUrl(env)).toBe(resolver);
    warn.mockRestore();
  });
});

// The page's document, for the fallback link.
const dom = new JSDOM('<!doctype html><body></body>');
Object.assign(globalThis, { document: dom.window.document });

// Only https has a handler; nothing of the machine's own applications is seen.
const home = makeTempHome();
const opener = installStubOpener(home, ['https']);
installBridgeHost({ home: home.dir, env: { XDG_DATA_DIRS: '/nonexistent' } });
afterAll(() => home.remove());

describe('openExternalLink', () => {
  let clicked: { href: string; target: string; rel: string }[];
  const record = (e: Event) => {
    const a = e.target as HTMLAnchorElement;
    clicked.push({ href: a.href, target: a.target, rel: a.rel });
    e.preventDefault();
  };
  beforeEach(() => {
    clicked = [];
    document.addEventListener('click', record);
  });
  afterEach(() => {
    document.removeEventListener('click', record);
    vi.useRealTimers();
  });

  const openedNow = (n: number) => waitFor(`${n} opened addresses`, async () => (opener.opened().length >= n ? opener.opened() : undefined));

  it('hands the address to the system handler through the shell', async () => {
    await openExternalLink('10.1234/abc#frag');
    await openExternalLink('doi:10.1016/j.knee.2020.01.001');
    await openExternalLink('example.org/guide');
    // The shell returns once each handler has started, so the handlers may record them in any order.
    expect([...(await openedNow(3))].sort()).toEqual([
      'https://doi.org/10.1016/j.knee.2020.01.001',
      'https://doi.org/10.1234/abc%23frag',
      'https://example.org/guide',
    ]);
    expect(clicked).toEqual([]);
  });

  it.each([[''], ['   '], [null], [undefined]])('does nothing for %j', async (text) => {
    const before = opener.opened().length;
    await openExternalLink(text);
    expect(opener.opened()).toHaveLength(before);
    expect(clicked).toEqual([]);
  });

  it('clicks a temporary "_blank" link when the shell cannot open the address, and removes it 200 ms later', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // No handler for plain http in this home: the shell rejects.
    await openExternalLink('http://example.org/plain');
    warn.mockRestore();
    expect(clicked).toEqual([{ href: 'http://example.org/plain', target: '_blank', rel: 'noopener noreferrer' }]);
    expect(document.querySelectorAll('a')).toHaveLength(1);
    vi.advanceTimersByTime(199);
    expect(document.querySelectorAll('a')).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('in a browser (no shell) always opens through the page', async () => {
    const w = globalThis as { window?: { ipcBridge?: unknown; ipcBridgeAlias?: unknown } };
    const saved = { ipcBridge: w.window!.ipcBridge, ipcBridgeAlias: w.window!.ipcBridgeAlias };
    delete w.window!.ipcBridge;
    delete w.window!.ipcBridgeAlias;
    try {
      const before = opener.opened().length;
      await openExternalLink('10.5555/12345678');
      expect(clicked.map((c) => c.href)).toEqual(['https://doi.org/10.5555/12345678']);
      expect(opener.opened()).toHaveLength(before);
    } finally {
      Object.assign(w.window!, saved);
    }
  });
});
