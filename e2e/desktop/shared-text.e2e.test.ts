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
  test('a link click stays on the page and hands the address to the opener; the box stays in its card; nothing is fetched', async () => {
    await app.main.openHost('SharedText', { html: shared() });
    const page = await app.main.url();
    const link = await app.session.findElement('[data-reference-notes] a');
    await app.session.click(link);
    expect(await waitFor('the opener', async () => (opener.opened().length ? opener.opened() : undefined))).toEqual(['https://attacker.example/sign-in']);
    expect(await app.main.url()).toBe(page);

    const box = await app.evaluate<{ inside: boolean; covers: boolean }>(
      `const card = document.querySelector('[data-reference-notes]').getBoundingClientRect();
       const el = [...document.querySelectorAll('[data-reference-notes] div')].find((d) => d.textContent.includes('session expired'));
       const box = el.getBoundingClientRect();
       const top = document.elementFromPoint(window.innerWidth - 5, window.innerHeight - 5);
       return { inside: box.left >= card.left && box.right <= card.right && box.top >= card.top && box.bottom <= card.bottom,
                covers: !!top && el.contains(top) };`,
    );
    expect(box).toEqual({ inside: true, covers: false });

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
});
