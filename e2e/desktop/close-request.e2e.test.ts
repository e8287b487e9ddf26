// Closing the main window as the user does (its close button): with the page
// listening for "selvane://close-requested" the window stays until the page
// destroys it; without a listener it closes, and the app ends with it.
import { afterEach, describe, expect, test } from 'vitest';
import { SelvaneApp, sleep, waitFor } from '../harness';

const closeRequested = 'selvane://close-requested';
let app: SelvaneApp | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});

async function appEnds(a: SelvaneApp): Promise<void> {
  await a.waitForWindows('the window to close', (ws) => (ws.length === 0 ? true : undefined));
  await waitFor('the app to end', async () => (a.isRunning() ? undefined : true));
}

describe('the close button of the main window', () => {
  test('with a listener, asks the page, and the window stays until the page destroys it', async () => {
    app = await SelvaneApp.launch();
    await app.main.listen(closeRequested);
    const [main] = app.windows();

    app.pressClose(main);
    const [message] = await waitFor('the close request', async () => {
      const got = await app!.main.events(closeRequested);
      return got.length ? got : undefined;
    });
    expect(message).toMatchObject({ event: closeRequested, payload: null });
    await sleep(300);
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);
    expect(app.isRunning()).toBe(true);

    // Pressed again while the page is still saving: asked again, still open.
    app.pressClose(main);
    await waitFor('the second request', async () => ((await app!.main.events(closeRequested)).length === 2 ? true : undefined));
    expect(app.windows()).toHaveLength(1);

    // The page has saved: it destroys its window, which ends the app. (A moment
    // later, so that the driver has the script's result before the window goes.)
    await app.evaluate(`setTimeout(() => window.ipcBridge.invoke('plugin:window|destroy', { label: 'main' }).catch(() => {}), 100);
      return null;`);
    await appEnds(app);
  });

  test.each([
    ['stopped listening', (a: SelvaneApp, id: number) => a.main.unlisten(closeRequested, id)],
    ['was loaded afresh', (a: SelvaneApp) => a.main.reload()],
  ])('after the page %s, closes the window and ends the app', async (_, forget) => {
    app = await SelvaneApp.launch();
    await forget(app, await app.main.listen(closeRequested));
    app.pressClose(app.windows()[0]);
    await appEnds(app);
  });

  test('without a listener, closes the window and ends the app', async () => {
    app = await SelvaneApp.launch();
    app.pressClose(app.windows()[0]);
    await appEnds(app);
  });
});
