// Small calls travel as script messages to the shell. Only the bridge of the
// app's own top document can make one the shell answers: a message without
// the bridge's call token is refused with the router's own text, whichever
// frame sends it; subframes of the app keep the app scheme.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp } from '../harness';

let app: SelvaneApp;
beforeAll(async () => {
  app = await SelvaneApp.launch();
});
afterAll(async () => {
  await app?.close();
});

describe('script messages', () => {
  test('the bridge answers through them, with the same texts as the app scheme', async () => {
    const seen = await app.evaluateAsync<{ version: unknown; scheme: unknown; refused: unknown }>(`
      const version = await window.ipcBridge.invoke('plugin:app|version');
      const res = await fetch('/__ipc/' + encodeURIComponent('plugin:app|version'), { method: 'POST', body: '{}',
        headers: { 'Content-Type': 'application/json' }, referrerPolicy: 'same-origin' });
      const refused = await window.ipcBridge.invoke('plugin:process|exit', { code: 0 }).then(() => 'resolved', (e) => e);
      return { version, scheme: await res.json(), refused };`);
    expect(typeof seen.version).toBe('string');
    expect(seen.version).toBe(seen.scheme);
    expect(seen.refused).toBe('Command plugin:process|exit not allowed by ACL');
  });

  test('a message without the call token is refused, from the app page or from an opaque-origin frame', async () => {
    const seen = await app.evaluateAsync<{ page: unknown; frame: unknown }>(`
      const forged = (cmd) => 'not-the-token\\n' + location.origin + '\\n' + encodeURIComponent(cmd) + '\\n{}\\n{}';
      const page = await window.webkit.messageHandlers.selvaneIpc.postMessage(forged('plugin:app|version'))
        .then((r) => 'resolved: ' + String(r), (e) => e.message);

      const opaque = document.createElement('iframe');
      opaque.sandbox = 'allow-scripts';
      opaque.srcdoc = '<script src="/e2e/opaque-message-probe.js"><\\/script>';
      const message = new Promise((r) => window.addEventListener('message', (e) => r(e.data), { once: true }));
      document.body.appendChild(opaque);
      const frame = (await message).answer;
      opaque.remove();
      return { page, frame };`);
    // The answer is the bridge's rejection: "0" and the error text as JSON.
    expect(seen.page).toBe('0' + JSON.stringify('Command plugin:app|version not allowed by ACL'));
    expect(seen.frame).toMatch(/^no handler$|^answer: 0"Command plugin:app\|version not allowed by ACL"$/);
  });

  test('names every object inherits, and accessors page code adds to every object, change no call', async () => {
    const seen = await app.evaluateAsync<{ name: unknown; again: unknown; taken: string[]; inherited: unknown[] }>(`
      // Page code that would see, or stand in for, anything the bridge keeps in an ordinary object.
      const taken = [];
      Object.defineProperty(Object.prototype, 'plugin:app|name', {
        configurable: true,
        get() { taken.push('read'); return 'forged\\n'; },
        set(v) { taken.push(String(v)); },
      });
      try {
        const name = await window.ipcBridge.invoke('plugin:app|name');
        const again = await window.ipcBridge.invoke('plugin:app|name');
        const inherited = [];
        for (const cmd of ['constructor', '__proto__', 'toString', 'hasOwnProperty'])
          inherited.push(await window.ipcBridge.invoke(cmd).then(() => 'resolved', (e) => e));
        return { name, again, taken, inherited };
      } finally {
        delete Object.prototype['plugin:app|name'];
      }`);
    expect(seen.name).toBe('Selvane');
    expect(seen.again).toBe('Selvane');
    expect(seen.taken).toEqual([]);
    expect(seen.inherited).toEqual(
      ['constructor', '__proto__', 'toString', 'hasOwnProperty'].map((cmd) => `Command ${cmd} not found`),
    );
  });

  test('a same-origin frame of the app calls through the app scheme and is answered', async () => {
    const answer = await app.evaluateAsync<unknown>(`
      const same = document.createElement('iframe');
      same.src = '/index.html';
      const loaded = new Promise((r) => same.addEventListener('load', r));
      document.body.appendChild(same);
      await loaded;
      const version = await same.contentWindow.ipcBridge.invoke('plugin:app|version');
      same.remove();
      return version;`);
    expect(typeof answer).toBe('string');
  });
});
