import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { startCloud, type CloudServer, type TestAccount } from './helpers/cloud';

// A local stand-in for the Messages API.
let api: Server;
let seen: { headers: IncomingHttpHeaders; body: Record<string, unknown>; url: string }[] = [];
let reply: { status: number; body: string } = { status: 200, body: '' };
let cloud: CloudServer;
let a: TestAccount;

beforeAll(async () => {
  api = createServer((req, res) => {
    let raw = '';
    req.on('data', (d) => (raw += d));
    req.on('end', () => {
      seen.push({ headers: req.headers, body: JSON.parse(raw || '{}'), url: req.url ?? '' });
      res.writeHead(reply.status, { 'Content-Type': 'application/json' });
      res.end(reply.body);
    });
  });
  await new Promise<void>((r) => api.listen(0, '127.0.0.1', r));
  const port = (api.address() as AddressInfo).port;
  cloud = await startCloud({ SELVANE_ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}` });
  a = await cloud.account();
});
afterAll(async () => {
  await cloud?.stop();
  await new Promise((r) => api.close(r));
});

const request = (extra: Record<string, unknown> = {}) => ({
  request: {
    api_key: 'sk-test-key',
    messages: [{ role: 'user', content: 'Hello' }],
    system: 'You are helpful.',
    model: 'claude-sonnet-4-6',
    max_tokens: 4096,
    ...extra,
  },
});

describe('claude-proxy', () => {
  it('relays the conversation to the configured Messages API and answers the first text', async () => {
    seen = [];
    reply = { status: 200, body: JSON.stringify({ content: [{ type: 'text', text: 'Hi there' }, { type: 'text', text: 'x' }] }) };
    const { data, error } = await a.client.functions.invoke('claude-proxy', { body: request({ max_tokens: 999999 }) });
    expect(error).toBeNull();
    expect(data).toEqual({ content: 'Hi there' });
    expect(seen).toHaveLength(1);
    expect(seen[0].url).toBe('/v1/messages');
    expect(seen[0].headers['x-api-key']).toBe('sk-test-key');
    expect(seen[0].headers['anthropic-version']).toBe('2023-06-01');
    expect(seen[0].body).toEqual({
      max_tokens: 4096, // capped
      messages: [{ role: 'user', content: 'Hello' }],
      model: 'claude-sonnet-4-6',
      system: 'You are helpful.',
    });
  });

  it("answers the API's error as an error text", async () => {
    reply = { status: 401, body: JSON.stringify({ error: { type: 'authentication_error', message: 'invalid x-api-key' } }) };
    const { error } = await a.client.functions.invoke('claude-proxy', { body: request() });
    expect(error).not.toBeNull();
    const body = await (error as { context: Response }).context.json();
    expect(body.error).toBe('API error 401 Unauthorized: invalid x-api-key');
  });

  it('keeps the key and the conversation out of the log, also when the call fails', async () => {
    const secret = {
      api_key: 'sk-canary-key-7f3a',
      messages: [{ role: 'user', content: 'canary question 5d1c' }],
      system: 'canary prompt 9e2b',
    };
    reply = { status: 200, body: JSON.stringify({ content: [{ type: 'text', text: 'ok' }] }) };
    await a.client.functions.invoke('claude-proxy', { body: request(secret) });
    reply = { status: 500, body: JSON.stringify({ error: { message: 'boom' } }) };
    await a.client.functions.invoke('claude-proxy', { body: request(secret) });
    const unreachable = await startCloud({ SELVANE_ANTHROPIC_BASE_URL: 'http://127.0.0.1:9' });
    try {
      const u = await unreachable.account();
      const r = await u.client.functions.invoke('claude-proxy', { body: request(secret) });
      expect(r.error).not.toBeNull();
      for (const server of [cloud, unreachable]) {
        for (const canary of ['sk-canary-key-7f3a', 'canary question', 'canary prompt']) {
          expect(server.log()).not.toContain(canary);
        }
      }
    } finally {
      await unreachable.stop();
    }
  });

  it('requires a signed-in caller and sends nothing otherwise', async () => {
    seen = [];
    const { error } = await cloud.client().functions.invoke('claude-proxy', { body: request() });
    expect(error).not.toBeNull();
    expect((error as { context: Response }).context.status).toBe(401);
    expect(seen).toHaveLength(0);
  });
});

describe('notify-security-alert', () => {
  it('records the sign-in event for the caller', async () => {
    const { data, error } = await a.client.functions.invoke('notify-security-alert', {
      body: { event: 'sign_in', device_id: 'device-123' },
    });
    expect(error).toBeNull();
    expect(data).toEqual({ ok: true });
    const row = cloud.sql(
      `select event || '|' || (payload->>'device_id') from auth.audit_log_entries where user_id = '${a.id}'`,
    );
    expect(row).toBe('security_alert.sign_in|device-123');
  });
});

describe('site pages', () => {
  it.each(['signup.html', 'reset-password.html', 'auth-callback.html', 'join'])('serves %s', async (page) => {
    const res = await fetch(`${cloud.url}/site/${page}`);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toContain('text/html');
  });

  it('serves the public settings and nothing outside the site folder', async () => {
    const cfg = await (await fetch(`${cloud.url}/site/config.js`)).text();
    expect(cfg).toContain(cloud.anonKey);
    expect(cfg).not.toContain(cloud.serviceKey);
    expect((await fetch(`${cloud.url}/site/..%2F..%2Fpackage.json`)).status).toBe(404);
  });
});
