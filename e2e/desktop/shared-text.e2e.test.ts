// A member's shared rich text in another member's window: a link in it
// leaves the app on its page and goes to the system's opener, a full-window
// box stays inside its card, and nothing in it fetches from outside; the
// page carries a Content-Security-Policy that blocks what the cleaner missed.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installStubOpener, makeTempHome, SelvaneApp, waitFor, type StubOpener, type TempHome } from '../harness';

let app: SelvaneApp;
let home: TempHome;
let opener: StubOpener;
let beacon: Server;
let beaconUrl = '';
const beaconHits: string[] = [];

beforeAll(async () => {
  beacon = createServer((req, res) => {
    beaconHits.push(req.url ?? '');
    res.writeHead(200, { 'Content-Type': 'image/png' });
    res.end();
  });
  await new Promise<void>((r) => beacon.listen(0, '127.0.0.1', r));
  beaconUrl = `http://127.0.0.1:${(beacon.address() as { port: number }).port}`;
  home = makeTempHome();
  opener = installStubOpener(home, ['http', 'https']);
  app = await SelvaneApp.launch({ home });
});
afterAll(async () => {
  await app?.close();
  home?.remove();
  await new Promise((r) => beacon?.close(r));
});

const shared = () =>
  [
    '<p><a href="https://attacker.example/sign-in">Open the protocol</a></p>',
    '<div style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999;background-color:red">Your session expired. Sign in again</div>',
    `<img alt="read receipt" src="${beaconUrl}/img.png" srcset="${beaconUrl}/srcset.png 1x">`,
    `<p style="background-image:url(${beaconUrl}/style.png)">text</p>`,
  ].join('');

describe('shared rich text in the window', () => {
  test('a link click is handled by the page: it stays on its page and hands the address to the opener', async () => {
    await app.main.openHost('SharedText', { html: shared() });
    const page = await app.main.url();
    // After the page's own handlers: was the click's default (following the link) taken over?
    await app.evaluate(
      `window.__linkClick = null;
       window.addEventListener('click', (e) => { window.__linkClick = { routed: e.defaultPrevented }; });
       return null;`,
    );
    const link = await app.session.findElement('[data-reference-notes] a');
    await app.session.click(link);
    expect(await waitFor('the opener', async () => (opener.opened().length ? opener.opened() : undefined))).toEqual(['https://attacker.example/sign-in']);
    expect(await app.main.url()).toBe(page);
    expect(await app.evaluate('return window.__linkClick')).toEqual({ routed: true });
  });

  test('a full-window box stays inside its card', async () => {
    await app.main.openHost('SharedText', { html: shared() });
    const box = await app.evaluate<{ inside: boolean; covers: boolean }>(
      `const card = document.querySelector('[data-reference-notes]').getBoundingClientRect();
       const el = [...document.querySelectorAll('[data-reference-notes] div')].find((d) => d.textContent.includes('session expired'));
       const box = el.getBoundingClientRect();
       const top = document.elementFromPoint(window.innerWidth - 5, window.innerHeight - 5);
       return { inside: box.left >= card.left && box.right <= card.right && box.top >= card.top && box.bottom <= card.bottom,
                covers: !!top && el.contains(top) };`,
    );
    expect(box).toEqual({ inside: true, covers: false });
  });

  test('nothing in the text fetches from outside: the cleaner drops remote sources, and the policy blocks what the page adds', async () => {
    await app.main.openHost('SharedText', { html: shared() });
    const shown = await app.evaluate<string>(`return document.querySelector('[data-reference-notes]').innerHTML;`);
    expect(shown).toContain('read receipt');
    expect(shown).not.toContain(beaconUrl);

    // A picture the page itself adds from outside is blocked by the policy: its error comes, the beacon sees nothing.
    const outcome = await app.evaluateAsync<{ event: string; violated: string }>(
      `return await new Promise((resolve) => {
         let violated = '';
         document.addEventListener('securitypolicyviolation', (e) => { violated = e.violatedDirective; }, { once: true });
         const img = new Image();
         img.onload = () => resolve({ event: 'load', violated });
         img.onerror = () => setTimeout(() => resolve({ event: 'error', violated }), 0);
         img.src = args[0] + '/direct.png';
       });`,
      beaconUrl,
    );
    expect(outcome.event).toBe('error');
    expect(outcome.violated).toMatch(/^img-src/);
    expect(beaconHits).toEqual([]);
  });

  test('the page carries a Content-Security-Policy with scripts from the app only', async () => {
    const policy = await app.evaluateAsync<string | null>(`return (await fetch(location.href)).headers.get('content-security-policy');`);
    expect(policy).toContain("script-src 'self';");
    expect(policy).toContain("object-src 'none'");
  });

  // Last: without the policy the window would be gone from the app for the tests after it.
  test('the shell refuses a navigation of the window to another site that no link click asked for', async () => {
    await app.main.openHost('SharedText', { html: shared() });
    const page = await app.main.url();
    const refusals = () => app.driverLog().split('[shell] a navigation away from the app was refused').length - 1;
    const before = refusals();
    await app.evaluate(`location.href = 'https://attacker.example/taken-over'; return null;`);
    await waitFor('the refusal', async () => (refusals() > before ? true : undefined), 15000);
    expect(await app.main.url()).toBe(page);
    expect(opener.opened()).not.toContain('https://attacker.example/taken-over');
  });
});
