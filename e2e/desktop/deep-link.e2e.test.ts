// Links of the app's scheme: one given at launch is what get_current answers;
// one given to a later launch on the same session bus reaches the running
// page as "deep-link://new-url", and the later launch leaves.
import { afterEach, describe, expect, test } from 'vitest';
import { SelvaneApp, waitFor } from '../harness';

const newUrl = 'deep-link://new-url';
let app: SelvaneApp | undefined;
afterEach(async () => {
  await app?.close();
  app = undefined;
});

describe('deep links', () => {
  test('a link given at launch is the current one; other schemes are not', async () => {
    app = await SelvaneApp.launch({ args: ['selvane://auth/callback?code=first', 'https://example.org/x'] });
    expect(await app.invoke('plugin:deep-link|get_current')).toEqual({ ok: true, value: ['selvane://auth/callback?code=first'] });
  });

  test('a second launch hands its link to the running page and leaves one instance', async () => {
    app = await SelvaneApp.launch({ sessionBus: true });
    expect(await app.invoke('plugin:deep-link|get_current')).toEqual({ ok: true, value: null });
    await app.main.listen(newUrl);
    const [main] = app.windows();

    const second = await app.launchAgain(['selvane://auth/callback?code=x']);
    expect(second.code).toBe(0);
    expect(second.stderr).toContain('[startup] Selvane is already running; handed over to it');

    const events = await waitFor('the link in the page', async () => {
      const got = await app!.main.events(newUrl);
      return got.length ? got : undefined;
    });
    expect(events).toEqual([{ event: newUrl, id: expect.any(Number), payload: ['selvane://auth/callback?code=x'] }]);
    expect(await app.invoke('plugin:deep-link|get_current')).toEqual({ ok: true, value: ['selvane://auth/callback?code=x'] });
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);

    // A plain second launch only brings the window up: no event, still one window.
    expect((await app.launchAgain([])).code).toBe(0);
    expect(await app.main.events(newUrl)).toHaveLength(1);
    expect(app.windows().map((w) => w.id)).toEqual([main.id]);
  });
});
