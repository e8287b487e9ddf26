// A second window of the app, as the page opens it for a video: its label,
// size and title, one window per label, and the application command still
// answering from it (against a loopback stand-in for the AI service).
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp, waitFor } from '../harness';

let app: SelvaneApp;
let ai: Server;
const requests: { path?: string; key?: string | string[] }[] = [];

beforeAll(async () => {
  ai = createServer((req, res) => {
    requests.push({ path: req.url, key: req.headers['x-api-key'] });
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ content: [{ type: 'text', text: 'Answered from the video window.' }] }));
    });
  });
  await new Promise<void>((r) => ai.listen(0, '127.0.0.1', r));
  const port = (ai.address() as { port: number }).port;
  app = await SelvaneApp.launch({ env: { SELVANE_ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}` } });
});
afterAll(async () => {
  await app?.close();
  await new Promise((r) => ai?.close(r));
});

describe('create_webview_window', () => {
  const label = `yt_${Date.now()}`;
  const options = { label, url: 'index.html', title: 'Positioning video', width: 1024, height: 640, resizable: true, center: true };

  test('opens a second window of 1024 x 640 with its title; the label cannot be used twice', async () => {
    expect(await app.invoke('plugin:webview|create_webview_window', { options })).toEqual({ ok: true, value: null });
    const video = await app.waitForWindows('the video window', (ws) => ws.find((w) => w.title === 'Positioning video'));
    expect([video.width, video.height]).toEqual([1024, 640]);
    expect(app.windows().map((w) => w.title).sort()).toEqual(['Positioning video', 'Selvane']);

    expect(await app.invoke('plugin:webview|create_webview_window', { options: { ...options, title: 'Again' } })).toEqual({
      ok: false,
      error: `a window with the label ${label} already exists`,
    });
    expect(app.windows()).toHaveLength(2);
    expect(await app.invoke('plugin:window|get_all_windows')).toEqual({ ok: true, value: ['main', label].sort() });
  });

  test('answers call_claude and granted family commands from the video window itself', async () => {
    const [handle] = await app.otherWindowHandles();
    expect(handle).toBeDefined();
    const seen = await app.inWindow(handle, async () => ({
      url: await app.main.url(),
      // Without a label the command answers for the calling window.
      size: await app.invoke('plugin:webview|webview_size'),
      claude: await app.invoke('call_claude', {
        request: { api_key: 'sk-test', system: 'Be brief.', messages: [{ role: 'user', content: 'Hi' }] },
      }),
      version: await app.invoke('plugin:app|version'),
      exit: await app.invoke('plugin:process|exit', { code: 0 }),
    }));
    expect(seen).toEqual({
      url: 'selvane-app://localhost/index.html',
      size: { ok: true, value: { width: 1024, height: 640 } },
      claude: { ok: true, value: { content: 'Answered from the video window.' } },
      version: { ok: true, value: '1.0.52' },
      exit: { ok: false, error: 'Command plugin:process|exit not allowed by ACL' },
    });
    expect(requests).toEqual([{ path: '/v1/messages', key: 'sk-test' }]);
  });

  test('with a label other than main or yt_*, gets no family command, yet call_claude answers', async () => {
    const before = await app.otherWindowHandles();
    await app.invoke('plugin:webview|create_webview_window', { options: { ...options, label: 'notes_1', title: 'Notes' } });
    const handle = await waitFor('the new window', async () => (await app.otherWindowHandles()).find((h) => !before.includes(h)));
    const seen = await app.inWindow(handle, async () => ({
      version: await app.invoke('plugin:app|version'),
      claude: await app.invoke('call_claude', { request: { api_key: 'sk-test', system: '', messages: [] } }),
    }));
    expect(seen).toEqual({
      version: { ok: false, error: 'Command plugin:app|version not allowed by ACL' },
      claude: { ok: true, value: { content: 'Answered from the video window.' } },
    });
    expect(await app.invoke('plugin:window|destroy', { label: 'notes_1' })).toEqual({ ok: true, value: null });
  });

  test('is gone after plugin:window|destroy, and its label is free again', async () => {
    expect(await app.invoke('plugin:window|destroy', { label })).toEqual({ ok: true, value: null });
    await app.waitForWindows('the video window to go', (ws) => (ws.length === 1 ? true : undefined));
    expect(app.windows().map((w) => w.title)).toEqual(['Selvane']);
    expect(await app.invoke('plugin:webview|create_webview_window', { options })).toEqual({ ok: true, value: null });
    await app.waitForWindows('the window again', (ws) => (ws.length === 2 ? true : undefined));
  });
});
