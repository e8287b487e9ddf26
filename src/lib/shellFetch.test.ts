// The fetch adapter over the real HTTP family (selvane-bridge-host), against
// a small server on 127.0.0.1 standing in for the cloud address.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import { createShellFetch } from './shellFetch';

const env: Record<string, string> = {};
let server: Server;
let base = '';
const seen: { method: string; url: string; headers: Record<string, unknown>; body: string }[] = [];

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (c: Buffer) => (body += c.toString('latin1')));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', headers: req.headers, body });
      if (req.url === '/rest/v1/empty') return void res.writeHead(204).end();
      if (req.url === '/rest/v1/big') {
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        return void res.end(Buffer.alloc(3 * 1024 * 1024, 7));
      }
      if (req.url === '/rest/v1/hang') return; // never answers
      res.writeHead(req.method === 'POST' ? 201 : 409, { 'content-type': 'application/json', 'x-answer': 'yes' });
      res.end(JSON.stringify({ echo: body, code: '23505' }));
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  env.SELVANE_CLOUD_URL = base;
});
afterAll(() => {
  server.closeAllConnections();
  server.close();
});
installBridgeHost({ env });

describe('shell fetch', () => {
  const shellFetch = createShellFetch();

  it('sends method, headers and body, and answers status, headers and body', async () => {
    const res = await shellFetch(`${base}/rest/v1/sync_surgeons?on_conflict=user_id%2Cid`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', prefer: 'resolution=merge-duplicates', apikey: 'k' },
      body: JSON.stringify([{ id: 's1', name: 'Dr Zoë' }]),
    });
    expect(res.status).toBe(201);
    expect(res.headers.get('x-answer')).toBe('yes');
    expect(await res.json()).toEqual({ echo: '[{"id":"s1","name":"Dr ZoÃ«"}]', code: '23505' });
    const req = seen.at(-1)!;
    expect([req.method, req.url, req.headers.prefer, req.headers.apikey]).toEqual([
      'POST', '/rest/v1/sync_surgeons?on_conflict=user_id%2Cid', 'resolution=merge-duplicates', 'k',
    ]);
  });

  it('passes error statuses through as responses', async () => {
    const res = await shellFetch(`${base}/rest/v1/sync_surgeons`, { method: 'PATCH', body: '{}' });
    expect([res.status, res.ok]).toEqual([409, false]);
  });

  it('answers a bodiless 204 and streams a large body whole', async () => {
    const empty = await shellFetch(`${base}/rest/v1/empty`, { method: 'DELETE' });
    expect([empty.status, await empty.text()]).toEqual([204, '']);
    const big = new Uint8Array(await (await shellFetch(`${base}/rest/v1/big`)).arrayBuffer());
    expect(big.length).toBe(3 * 1024 * 1024);
    expect(big.every((b) => b === 7)).toBe(true);
  });

  it('rejects with a TypeError when the request cannot be made, and an AbortError when aborted', async () => {
    await expect(shellFetch('http://127.0.0.1:1/outside-scope')).rejects.toBeInstanceOf(TypeError);
    const abort = new AbortController();
    const pending = shellFetch(`${base}/rest/v1/hang`, { signal: abort.signal });
    setTimeout(() => abort.abort(), 100);
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
  });
});
