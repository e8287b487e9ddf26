// The page's alert, confirm and new-window links in the real window: alert
// shows a native box without stopping the page, confirm declines, and a
// "_blank" link goes to the desktop's default handler (a stub in the test home).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, sleep, waitFor, type StubOpener, type XWindow } from '../harness';

const home = makeTempHome();
let opener: StubOpener;
let app: SelvaneApp;
let main: XWindow;
beforeAll(async () => {
  opener = installStubOpener(home, ['http', 'https', 'mailto', 'tel']);
  app = await SelvaneApp.launch({ home });
  [main] = app.windows();
});
afterAll(async () => {
  await app?.close();
  home.remove();
});

describe('alert', () => {
  test('shows a native message box over the window while the page runs on; the box closes', async () => {
    await app.main.alert('The procedure was saved.');
    // The script has returned although the box is still up.
    const box = await app.waitForWindows('the message box', (ws) => ws.find((w) => w.transientFor === main.id));
    expect(box.title).toBe('Selvane');
    expect(await app.evaluate('return document.title')).toBe('Selvane');

    app.pressClose(box);
    await app.waitForWindows('the box to close', (ws) => (ws.some((w) => w.id === box.id) ? undefined : true));
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);
  });
});

describe('confirm', () => {
  test('answers false at once and shows nothing', async () => {
    expect(await app.main.confirm('Delete this surgeon?')).toBe(false);
    await sleep(300);
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);
  });
});

describe('a link with target _blank', () => {
  test('opens web, mail and phone addresses with the system handler, and the page stays', async () => {
    const links = ['https://example.org/guide?step=2', 'mailto:team@example.org', 'tel:+15550100'];
    for (const href of links) await app.main.clickLink(href);
    expect(await waitFor('the handler to run', async () => (opener.opened().length === links.length ? opener.opened() : undefined)))
      .toEqual(links);
    expect(await app.main.url()).toBe('selvane-app://localhost/index.html');
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);
  });

  test('to a file, or in the same window, does not reach the system handler', async () => {
    const before = opener.opened().length;
    await app.main.clickLink('file:///etc/hosts');
    await app.evaluate('window.addEventListener("click", (e) => e.preventDefault(), { once: true }); return null;');
    await app.main.clickLink('https://example.org/same-window', '');
    await sleep(500);
    expect(opener.opened()).toHaveLength(before);
    expect(await app.main.url()).toBe('selvane-app://localhost/index.html');
  });
});
