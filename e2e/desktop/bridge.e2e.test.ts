// The page's command bridge end to end: page -> fetch to the private scheme ->
// router and permission check -> answer back in the page.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp } from '../harness';

let app: SelvaneApp;
beforeAll(async () => {
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
});

describe('calls from the app page', () => {
  test('are answered with the router texts, as plain strings', async () => {
    const cases: [string, unknown, string][] = [
      ['plugin:process|exit', { code: 0 }, 'Command plugin:process|exit not allowed by ACL'],
      ['plugin:dialog|confirm', { message: 'sure?' }, 'Command plugin:dialog|confirm not allowed by ACL'],
      ['plugin:tray|new', {}, 'Command new not found'],
      ['frobnicate', {}, 'Command frobnicate not found'],
      ['call_claude', { __bytes: [1, 2, 3] },
        'invalid args `request` for command `call_claude`: command call_claude expected a value for key request but the IPC call used a bytes payload'],
      ['call_claude', {}, 'invalid args `request` for command `call_claude`: command call_claude missing required key request'],
    ];
    for (const [cmd, args, text] of cases) {
      expect(await app.invoke(cmd, args), cmd).toEqual({ ok: false, error: text });
    }
  });

  test('reach the application command, which answers with a plain error text', async () => {
    const answer = await app.invoke('call_claude', { request: { api_key: 'k', messages: [], system: '' } });
    expect(answer.ok).toBe(false);
    const text = (answer as { error: unknown }).error;
    expect(typeof text).toBe('string');
    expect(text).not.toMatch(/not allowed by ACL|not found|invalid args/);
  });

  test('with a body that is not JSON get the invalid-args text', async () => {
    const answer = await app.evaluateAsync<{ status: number; body: unknown }>(`
      const res = await fetch('/__ipc/call_claude', { method: 'POST', body: '{"request": ', headers: { 'Content-Type': 'application/json' } });
      return { status: res.status, body: await res.json() };`);
    expect(answer).toEqual({
      status: 400,
      body: 'invalid args `request` for command `call_claude`: command call_claude missing required key request',
    });
  });

  test('every call gets exactly one answer, many at once', async () => {
    const answers = await app.evaluateAsync<string[]>(`
      const calls = Array.from({ length: 200 }, (_, i) =>
        window.ipcBridge.invoke(i % 2 ? 'frobnicate' : 'plugin:tray|new', {}).then(() => 'resolved', (e) => e));
      return Promise.all(calls);`);
    expect(answers).toHaveLength(200);
    expect(new Set(answers)).toEqual(new Set(['Command frobnicate not found', 'Command new not found']));
  });
});

describe('large raw bodies', () => {
  // Byte i of the test body; the same rule on both sides.
  const byteAt = (i: number) => (i * 31 + (i >> 13)) & 255;
  // The app's own data folder, where the page may write.
  const appData = () => {
    const dir = join(app.home.env.XDG_DATA_HOME, 'com.selvane.app');
    mkdirSync(dir, { recursive: true });
    return dir;
  };

  test('go as parts side by side and arrive whole, with one answer for the call', async () => {
    const path = join(appData(), 'parted.bin');
    const size = 9_500_001;
    const seen = await app.evaluateAsync<{ answer: unknown; requests: number }>(`
      const [path, size] = [${JSON.stringify(path)}, ${size}];
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 13)) & 255;
      // The bridge posts through the page's fetch: count the requests of this call.
      const called = encodeURIComponent('plugin:fs|write_file');
      const pageFetch = window.fetch;
      let requests = 0;
      window.fetch = (url, init) => ((requests += String(url).endsWith(called) ? 1 : 0), pageFetch(url, init));
      try {
        const answer = await window.ipcBridge.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path) } });
        return { answer, requests };
      } finally {
        window.fetch = pageFetch;
      }`);
    expect(seen.answer).toBeNull();
    expect(seen.requests).toBe(3);
    const written = readFileSync(path);
    expect(written.length).toBe(size);
    const wrong = written.findIndex((b, i) => b !== byteAt(i));
    expect(wrong).toBe(-1);
  });

  test('a part that does not fit is refused with its reason, and the command is not called', async () => {
    const path = join(appData(), 'never.bin');
    const answers = await app.evaluateAsync<{ status: number; body: unknown }[]>(`
      const send = async (part, length) => {
        const res = await fetch('/__ipc/' + encodeURIComponent('plugin:fs|write_file'), {
          method: 'POST', body: new Uint8Array(length), referrerPolicy: 'same-origin',
          headers: { 'Content-Type': 'application/octet-stream', path: encodeURIComponent(${JSON.stringify(path)}), 'X-Body-Part': part } });
        return { status: res.status, body: res.status === 202 ? null : await res.json() };
      };
      return [await send('t1 0 2 10', 5), await send('t1 1 2 10', 4), await send('t2 0 2', 5), await send('t3 0 7 10', 2)];`);
    const refused = (why: string) => ({ status: 400, body: `The command bridge could not join the body's parts: ${why}` });
    expect(answers).toEqual([
      { status: 202, body: null },
      refused('part 1 of the body is 4 bytes, expected 5'),
      refused('the body part "t2 0 2" is not "<id> <index> <count> <total>"'),
      refused('the body part "t3 0 7 10" does not name a part of a body in 2 to 4096 parts'),
    ]);
    expect(existsSync(path)).toBe(false);
  });
});

describe('frames', () => {
  test('a same-origin frame of the app gets the bridge; an opaque-origin frame neither gets it nor can call', async () => {
    const seen = await app.evaluateAsync<{ same: string; opaque: unknown }>(`
      const same = document.createElement('iframe');
      same.src = '/index.html';
      const loaded = new Promise((r) => same.addEventListener('load', r));
      document.body.appendChild(same);
      await loaded;
      const sameHas = typeof same.contentWindow.ipcBridge;
      same.remove();

      const opaque = document.createElement('iframe');
      opaque.sandbox = 'allow-scripts';
      // The page allows scripts from its own origin only, so the frame's probe is a file of the test build.
      opaque.srcdoc = '<script src="/e2e/opaque-probe.js"><\\/script>';
      const message = new Promise((r) => window.addEventListener('message', (e) => r(e.data), { once: true }));
      document.body.appendChild(opaque);
      const opaqueSaw = await message;
      opaque.remove();
      return { same: sameHas, opaque: opaqueSaw };`);
    expect(seen.same).toBe('object');
    const opaque = seen.opaque as { bridge: string; answer: string };
    expect(opaque.bridge).toBe('undefined');
    // Either the browser blocks the cross-origin call, or the shell refuses it: never an answer of the command.
    expect(opaque.answer).toMatch(/network error|not allowed by ACL/);
  });
});

describe('the page side', () => {
  test('delivers pushed events and channel messages to registered callbacks', async () => {
    const got = await app.evaluateAsync<unknown[]>(`
      const seen = [];
      const handler = window.ipcBridge.transformCallback((m) => seen.push(m));
      const once = window.ipcBridge.transformCallback((m) => seen.push(['once', m]), true);
      window.__SELVANE_IPC__.push({ kind: 'event', event: 'deep-link://new-url', id: 7, handler, payload: ['selvane://x'] });
      window.__SELVANE_IPC__.push({ kind: 'channel', id: once, message: { event: 'Finished' } });
      window.__SELVANE_IPC__.push({ kind: 'channel', id: once, message: 'dropped' });
      window.ipcBridge.unregisterCallback(handler);
      window.__SELVANE_IPC__.push({ kind: 'event', event: 'e', id: 8, handler, payload: null });
      return seen;`);
    expect(got).toEqual([
      { event: 'deep-link://new-url', id: 7, payload: ['selvane://x'] },
      ['once', { event: 'Finished' }],
    ]);
  });

  test('replaces alert and confirm, and hands new-window links to the system', async () => {
    const got = await app.evaluateAsync<unknown>(`
      const alerted = window.alert('saved');
      const confirmed = window.confirm('really?');
      const click = (href, target) => {
        const a = document.createElement('a');
        a.href = href; a.target = target; a.textContent = 'x';
        document.body.appendChild(a);
        // Runs after the bridge's own listener: records its decision, then keeps the page where it is.
        let prevented;
        const record = (e) => { prevented = e.defaultPrevented; e.preventDefault(); };
        window.addEventListener('click', record);
        a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
        window.removeEventListener('click', record);
        a.remove();
        return prevented;
      };
      return { alerted: alerted === undefined, confirmed, https: click('https://example.org/', '_blank'),
        mail: click('mailto:a@b.org', '_blank'), file: click('file:///etc/hosts', '_blank'),
        sameWindow: click('https://example.org/', '') };`);
    expect(got).toEqual({ alerted: true, confirmed: false, https: true, mail: true, file: false, sameWindow: false });
  });

  test('turns a file path into a local-file URL', async () => {
    expect(await app.evaluate('return window.ipcBridge.convertFileSrc("/home/a b/x.png")')).toBe(
      'selvane-file://localhost/%2Fhome%2Fa%20b%2Fx.png',
    );
  });
});
