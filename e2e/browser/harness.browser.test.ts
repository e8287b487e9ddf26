// The browser harness itself: a request to another host never leaves and is
// recorded, an uncaught page error is recorded, and either fails the run; the
// static server answers unknown paths with index.html and serves nothing
// outside its folder.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { BrowserRun, serveStatic, staysLocal, type StaticServer } from './harness';

let dir: string;
let site: StaticServer;
let run: BrowserRun;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'selvane-site-'));
  writeFileSync(join(dir, 'index.html'), '<!doctype html><title>index</title><p>the index</p>');
  writeFileSync(join(dir, 'app.js'), 'window.loaded = true;');
  site = await serveStatic(dir);
  run = await BrowserRun.launch();
}, 60000);

afterAll(async () => {
  await run?.close();
  await site?.close();
  rmSync(dir, { recursive: true, force: true });
});

describe('the browser harness', () => {
  test.each([
    ['http://127.0.0.1:5173/x', true],
    ['http://localhost/x', true],
    ['ws://127.0.0.1:9/realtime', true],
    ['data:text/plain,hi', true],
    ['https://example.com/', false],
    ['http://127.0.0.1.example.com/', false],
    ['not a url', false],
  ])('%s stays local: %s', (url, local) => {
    expect(staysLocal(url)).toBe(local);
  });

  test('unknown paths get index.html; files are served with their type; nothing outside the folder', async () => {
    const index = await fetch(`${site.url}/procedures/tka`);
    expect(index.headers.get('content-type')).toContain('text/html');
    expect(await index.text()).toContain('the index');
    const js = await fetch(`${site.url}/app.js`);
    expect(js.headers.get('content-type')).toContain('javascript');
    const escape = await fetch(`${site.url}/%2e%2e/%2e%2e/etc/passwd`);
    expect(await escape.text()).toContain('the index');
  });

  test('a clean page passes; a request to another host is refused and recorded; a page error is recorded', async () => {
    await run.page.goto(`${site.url}/`);
    run.assertClean();
    const outcome = await run.page.evaluate(() => fetch('http://192.0.2.1/leak').then(() => 'answered', () => 'refused'));
    expect(outcome).toBe('refused');
    expect(run.outside).toEqual(['http://192.0.2.1/leak']);
    await run.page.evaluate(() => {
      setTimeout(() => {
        throw new Error('thrown by the page');
      }, 0);
    });
    await expect.poll(() => run.pageErrors.length).toBe(1);
    expect(() => run.assertClean()).toThrow(/request leaving the loopback host: http:\/\/192\.0\.2\.1\/leak[\s\S]*page error: .*thrown by the page/);
  });
});
