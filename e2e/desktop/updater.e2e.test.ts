// The self-update in the real window against a loopback update server: the
// check finds the newer release, and download_and_install streams Started,
// Progress and Finished to the page's channel before the signed package
// replaces the target file.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { arch } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp } from '../harness';

const home = makeTempHome();
const target = join(home.dir, 'selvane-installed');
const pkg = Buffer.alloc(700 * 1024, 0);
for (let i = 0; i < pkg.length; i++) pkg[i] = (i * 131 + 7) % 251;

let server: Server;
let app: SelvaneApp;

beforeAll(async () => {
  const pub = join(home.dir, 'update.pub');
  const sec = join(home.dir, 'update.key');
  const file = join(home.dir, 'selvane-1.0.53');
  execFileSync('minisign', ['-G', '-W', '-p', pub, '-s', sec], { stdio: 'ignore' });
  writeFileSync(file, pkg);
  execFileSync('minisign', ['-S', '-s', sec, '-m', file, '-x', `${file}.minisig`, '-t', 'selvane e2e'], { stdio: 'ignore' });
  writeFileSync(target, 'the running version');

  server = createServer((req, res) => {
    const base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    if (req.url === '/updates/latest.json') {
      const platform = `linux-${arch() === 'x64' ? 'x86_64' : arch() === 'arm64' ? 'aarch64' : arch()}`;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({
        version: '1.0.53',
        notes: 'Faster search.',
        pub_date: '2026-12-01T10:00:00Z',
        platforms: {
          [platform]: { url: `${base}/selvane-1.0.53`, signature: readFileSync(`${file}.minisig`).toString('base64') },
        },
      }));
    } else if (req.url === '/selvane-1.0.53') {
      res.writeHead(200, { 'Content-Length': String(pkg.length), 'Content-Type': 'application/octet-stream' });
      res.end(pkg);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const port = (server.address() as { port: number }).port;
  app = await SelvaneApp.launch({
    home,
    env: {
      SELVANE_UPDATE_URL: `http://127.0.0.1:${port}/updates/latest.json`,
      SELVANE_UPDATE_PUBKEY: readFileSync(pub).toString('base64'),
      SELVANE_UPDATE_TARGET: target,
    },
  });
});
afterAll(async () => {
  await app?.close();
  await new Promise((r) => server?.close(r));
  home.remove();
});

describe('the self-update', () => {
  test('finds the release, streams its progress to the page and installs the signed package', async () => {
    const got = await app.evaluateAsync<{ update: Record<string, unknown>; messages: unknown[]; answer: unknown }>(`
      const update = await window.ipcBridge.invoke('plugin:updater|check', {});
      const messages = [];
      const channel = window.ipcBridge.transformCallback((m) => messages.push(m));
      const answer = await window.ipcBridge.invoke('plugin:updater|download_and_install', {
        rid: update.rid, onEvent: '__CHANNEL__:' + channel });
      // Channel messages travel ahead of the answer; wait a moment for stragglers all the same.
      for (let i = 0; i < 20 && messages.at(-1)?.event !== 'Finished'; i++) await new Promise((r) => setTimeout(r, 50));
      return { update, messages, answer };`);

    expect(got.update).toMatchObject({ currentVersion: '1.0.52', version: '1.0.53', body: 'Faster search.', date: '2026-12-01T10:00:00Z' });
    expect(got.answer).toBeNull();
    const [started, ...rest] = got.messages as { event: string; data?: { contentLength?: number; chunkLength?: number } }[];
    expect(started).toEqual({ event: 'Started', data: { contentLength: pkg.length } });
    expect(rest.at(-1)).toEqual({ event: 'Finished' });
    const progress = rest.slice(0, -1);
    expect(progress.length).toBeGreaterThan(1);
    expect(progress.every((m) => m.event === 'Progress')).toBe(true);
    expect(progress.reduce((n, m) => n + (m.data?.chunkLength ?? 0), 0)).toBe(pkg.length);
    expect(readFileSync(target).equals(pkg)).toBe(true);
  });
});
