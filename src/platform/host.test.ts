// The bridge host runs on the desktop app's own compiled-in configuration,
// from the same builder: its deployment settings, checks and family settings
// are the app's.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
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

describe('the folders of the bridge host', () => {
  it("has the app's local data folder from the start, as the desktop app does", async () => {
    const host = await startBridgeHost();
    try {
      const headers = { path: encodeURIComponent('first run.txt'), options: JSON.stringify({ baseDir: 15 }) };
      await host.invoke('plugin:fs|write_text_file', new TextEncoder().encode('kept'), { headers });
      expect(await host.invoke('plugin:fs|read_text_file', { path: 'first run.txt', options: { baseDir: 15 } })).toBe('kept');
    } finally {
      await host.stop();
    }
  });
});

describe('the application command of the bridge host', () => {
  it('answers call_claude as the desktop app does, from any window of the app', async () => {
    const seen: { key: unknown; body: string }[] = [];
    const api = createServer((req, res) => {
      let body = '';
      req.on('data', (d: Buffer) => (body += d.toString()));
      req.on('end', () => {
        seen.push({ key: req.headers['x-api-key'], body });
        res.writeHead(200, { 'content-type': 'application/json' }).end('{"content":[{"type":"text","text":"Pong"}]}');
      });
    });
    await new Promise<void>((r) => api.listen(0, '127.0.0.1', r));
    const host = await startBridgeHost({
      env: { SELVANE_ANTHROPIC_BASE_URL: `http://127.0.0.1:${(api.address() as AddressInfo).port}` },
    });
    try {
      const request = { api_key: 'sk-test', messages: [{ role: 'user', content: 'Ping' }], system: '' };
      expect(await host.invoke('call_claude', { request })).toEqual({ content: 'Pong' });
      expect(await host.invokeAs({ label: 'settings' }, 'call_claude', { request })).toEqual({ content: 'Pong' });
      expect(seen).toEqual([
        { key: 'sk-test', body: '{"max_tokens":1024,"messages":[{"content":"Ping","role":"user"}],"model":"claude-sonnet-4-6","system":""}' },
        expect.anything(),
      ]);
      const refusal = 'invalid args `request` for command `call_claude`: ';
      await expect(host.invoke('call_claude', {})).rejects.toBe(`${refusal}command call_claude missing required key request`);
      await expect(host.invoke('call_claude', new Uint8Array([1]))).rejects.toBe(
        `${refusal}command call_claude expected a value for key request but the IPC call used a bytes payload`,
      );
      await expect(host.invoke('call_claude', { request: { ...request, system: null } })).rejects.toBe(
        `${refusal}invalid type: null, expected a string`,
      );
      await expect(host.invoke('Call_claude', { request })).rejects.toBe('Command Call_claude not found');
      expect(seen).toHaveLength(2);
    } finally {
      await host.stop();
      api.close();
    }
  });
});
