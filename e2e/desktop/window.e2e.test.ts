// Start-up as the user sees it: one window, its size and minimum size, the
// app's own page served from the embedded files (the sign-in screen), one
// native call answered.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SelvaneApp, waitFor, windowIcon } from '../harness';
import { SignInPage } from '../pages';

describe('the main window', () => {
  let app: SelvaneApp;
  beforeAll(async () => {
    app = await SelvaneApp.launch();
  });
  afterAll(async () => {
    await app?.close();
  });

  test('is the one window, titled Selvane, 1400 x 900', async () => {
    const windows = app.windows();
    expect(windows.map((w) => [w.title, w.width, w.height])).toEqual([['Selvane', 1400, 900]]);
    expect(await app.main.title()).toBe('Selvane');
  });

  test('asks for a minimum of 1024 x 700 and cannot be shrunk below it', async () => {
    const [w] = app.windows();
    expect([w.minWidth, w.minHeight]).toEqual([1024, 700]);
    await app.session.setWindowRect({ width: 800, height: 500 });
    const shrunk = await waitFor('the resize to settle', async () => {
      const [now] = app.windows();
      return now.width !== 1400 || now.height !== 900 ? now : undefined;
    }, 3000).catch(() => app.windows()[0]);
    expect(shrunk.width).toBeGreaterThanOrEqual(1024);
    expect(shrunk.height).toBeGreaterThanOrEqual(700);
    await app.session.setWindowRect({ width: 1400, height: 900 });
  });

  test("shows the app's 32 x 32 icon", async () => {
    const icon = windowIcon(app.windows()[0].id);
    expect(icon && [icon.width, icon.height]).toEqual([32, 32]);
    const at = (x: number, y: number) => icon!.argb[y * 32 + x] >>> 0;
    expect(at(0, 0) >>> 24).toBe(0); // the transparent corner
    expect(at(16, 16)).toBe(0xffffffff); // the white cross
    const ground = at(4, 16); // the teal ground, as drawn (0x0f766e) and scaled
    expect([ground >>> 24, (ground >>> 16) & 255, (ground >>> 8) & 255, ground & 255].map((c, i) => Math.abs(c - [255, 0x0f, 0x76, 0x6e][i]) <= 3)).toEqual([true, true, true, true]);
  });

  test('shows the app page from its private origin: the sign-in screen, and the bridge answers', async () => {
    expect(await app.main.url()).toBe('selvane-app://localhost/index.html');
    const signIn = await new SignInPage(app).waitUntilShown();
    expect(await app.main.heading()).toBe('Selvane');
    expect(await signIn.emailHasFocus()).toBe(true);
    expect(await app.invoke('plugin:app|version')).toEqual({ ok: true, value: '1.0.52' });
    expect(await app.evaluate('return window.ipcBridgeAlias === window.ipcBridge')).toBe(true);
  });

  test('the test build mounts a single component on the host page, with the bridge still there', async () => {
    await app.main.openHost('Echo', { file: 'a b.pdf', id: 7 });
    const text = await app.evaluate<string>('return document.querySelector("[aria-label=parameters]").textContent');
    expect(JSON.parse(text)).toEqual({ file: 'a b.pdf', id: '7' });
    expect(await app.invoke('plugin:app|version')).toEqual({ ok: true, value: '1.0.52' });
  });
});
