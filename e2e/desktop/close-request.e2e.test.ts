// Closing the main window as the user does (its close button): the shell asks
// the page ("selvane://close-requested"), whose own handler saves and destroys
// the window (how long it waits is tested with the root screen's hooks);
// without a listener it closes, and the app ends with it.
import { afterEach, describe, test } from 'vitest';
import { SelvaneApp, waitFor } from '../harness';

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
  test('asks the page, whose own close handler saves and then destroys the window, which ends the app', async () => {
    app = await SelvaneApp.launch();
    await app.main.listen(closeRequested);
    const [main] = app.windows();
    app.pressClose(main);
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
