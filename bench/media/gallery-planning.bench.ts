// Gallery and planning figures in the real window (test host page, local
// vault, signed out), on pictures made here:
// - dragging one object among 500 on a 3,000 x 2,000 picture: time per pointer move;
// - flatten and save with 100 objects: from "Save" to "Saved";
// - resolving the display URLs of 100 local pictures: from mounting to every thumbnail;
// - reordering 50 tiles: from the drop until the last sort_order is written.
// Needs a build with SELVANE_TEST_HOSTS=1; run under Xvfb (scripts/bench.sh).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, test } from 'vitest';
import { SelvaneApp, makeTempHome, waitFor, type TempHome } from '../../e2e/harness';
import { solidPng } from '../../e2e/fixtures/pngFixtures';
import { MediaGalleryPage, PlanningEditorPage } from '../../e2e/pages';
import { benchRow, under } from '../figures';

let home: TempHome;
let app: SelvaneApp;
let gallery: MediaGalleryPage;
const ms = (x: number) => `${x.toFixed(1)} ms`;

beforeAll(async () => {
  home = makeTempHome();
  const dir = join(home.dir, 'pictures');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'big.png'), solidPng(3000, 2000, [30, 40, 60]));
  for (let i = 0; i < 100; i++) writeFileSync(join(dir, `t${i}.png`), solidPng(64, 64, [i, 100, 200 - i]));
  app = await SelvaneApp.launch({ home });
  gallery = await MediaGalleryPage.open(app, { context: 'xray_preop', proc: 'Bench big' });
  await gallery.store('return s.addMedia({ filePath: args[0], fileName: "big.png", context: "xray_preop" });', join(dir, 'big.png'));
  await gallery.waitForTiles(1);
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
});

const objects = (n: number) =>
  Array.from({ length: n }, (_, i) => ({
    id: `o${i}`, type: 'implant', kind: ['screwCortical', 'plateLocking', 'clampBone'][i % 3], color: '#ef4444',
    x: 100 + (i % 25) * 110, y: 100 + Math.floor(i / 25) * 90, rot: (i * 13) % 180, len: 80, w: 4,
  }));

async function openEditorWith(count: number): Promise<PlanningEditorPage> {
  const [row] = await gallery.rows();
  await gallery.store('return s.saveImageAnnotation(args[0], args[1]);', row.id, { version: 1, w: 3000, h: 2000, planMediaId: null, objects: objects(count) });
  await gallery.pressTileButton('big.png', 'Open X-ray / pre-op planning editor');
  const editor = await new PlanningEditorPage(app).waitUntilShown();
  await editor.waitForPicture();
  await waitFor('the objects', async () => ((await editor.objectCount()) === count ? true : undefined), 30000);
  return editor;
}

test('planning and gallery figures', async () => {
  let editor = await openEditorWith(500);
  const perMove = await app.evaluateAsync<number>(
    `const svg = document.querySelector('.planning-svg');
     const hit = svg.querySelector('[data-object-id="o250"] [data-hit]');
     const r = hit.getBoundingClientRect();
     const at = (dx) => ({ clientX: r.left + r.width / 2 + dx, clientY: r.top + r.height / 2, pointerId: 1, button: 0, buttons: 1, bubbles: true });
     hit.dispatchEvent(new PointerEvent('pointerdown', at(0)));
     await new Promise((res) => setTimeout(res, 0));
     const t0 = performance.now();
     for (let i = 1; i <= 100; i++) {
       svg.dispatchEvent(new PointerEvent('pointermove', at(i)));
       await new Promise((res) => setTimeout(res, 0));
     }
     const t = (performance.now() - t0) / 100;
     svg.dispatchEvent(new PointerEvent('pointerup', at(100)));
     return t;`,
  );
  console.log(`[bench] planning: dragging one object among 500 on 3,000 x 2,000: ${ms(perMove)} per pointer move (aim < 16 ms)`);
  // The drag is unsaved work: closing asks first.
  await editor.press('Close');
  await editor.answerClose('Discard');

  editor = await openEditorWith(100);
  // The first save makes the plan picture; the later ones replace it. Each waits for the last one's
  // status to clear, so two dozen take longer than the session's usual script time.
  await app.session.setScriptTimeout(240000);
  const saves = await app.evaluateAsync<number[]>(
    `const status = document.querySelector('.planning-status');
     const button = [...document.querySelectorAll('.planning-editor button')].find((b) => b.textContent === 'Save');
     const idle = () => new Promise((res) => { const check = () => (!status.textContent && !button.disabled ? res() : setTimeout(check, 50)); check(); });
     const out = [];
     for (let k = 0; k < 24; k++) {
       await idle();
       const t0 = performance.now();
       button.click();
       await new Promise((res) => { const o = new MutationObserver(() => { if (status.textContent) { o.disconnect(); res(); } }); o.observe(status, { childList: true, characterData: true, subtree: true }); });
       out.push(performance.now() - t0);
     }
     return out;`,
  );
  await app.session.setScriptTimeout(30000);
  benchRow('flatten and save, 100 planning objects (window)', under(1000), saves);
  console.log(`[bench] planning: flatten and save with 100 objects on 3,000 x 2,000: first ${ms(saves[0])}, then ${saves.slice(1).map(ms).join(', ')} (${await editor.status()}) (aim < 1 s)`);
  await editor.press('Close');

  // 100 local pictures in another procedure, then the gallery mounted afresh on them.
  // (The host reads its parameters when the page loads, so a new hash needs a reload.)
  const reopen = async () => {
    await app.main.openHost('MediaGallery', { context: 'case_cart', proc: 'Bench hundred' });
    await app.main.reload();
    return MediaGalleryPage.open(app, { context: 'case_cart', proc: 'Bench hundred' });
  };
  gallery = await reopen();
  for (let i = 0; i < 100; i++) {
    await gallery.store('return s.addMedia({ filePath: args[0], fileName: args[1], context: "case_cart" });', join(home.dir, 'pictures', `t${i}.png`), `t${i}.png`);
  }
  await waitFor('100 tiles', async () => ((await gallery.tileNames()).length === 100 ? true : undefined), 300000);
  const t0 = Date.now();
  await app.main.reload();
  await MediaGalleryPage.open(app, { context: 'case_cart', proc: 'Bench hundred' });
  const mounted = Date.now();
  await waitFor('100 thumbnails', async () => ((await app.evaluate<number>("return document.querySelectorAll('.media-tile-thumb img').length;")) === 100 ? true : undefined), 60000);
  console.log(`[bench] gallery: display URLs of 100 local pictures resolved ${Date.now() - mounted} ms after the host mounted (page load and start-up ${mounted - t0} ms) (aim < 1 s)`);

  // Reorder: the first of 50 tiles dropped on the last.
  const rows = (await gallery.rows('case_cart')).slice(50);
  for (const r of rows) await gallery.store('return s.deleteMedia(args[0]);', r.id);
  const names = await gallery.waitForTiles(50);
  const r0 = Date.now();
  await gallery.drag(names[0], names[49]);
  await waitFor('the last sort_order', async () => {
    const now = await gallery.rows('case_cart');
    const moved = now.find((r) => r.file_name === names[0]);
    return moved?.sort_order === 49 && now.every((r) => r.sort_order !== undefined) ? true : undefined;
  }, 60000);
  console.log(`[bench] gallery: reorder of 50 tiles until the last sort_order is written: ${Date.now() - r0} ms`);
}, 600000);
