// The long lists in Chromium, on the test build's host page (its vault in the
// page): each figure runs from the event to the laid-out list.
// - tree search keystroke, 1,000 procedures, every specialty open (< 16 ms);
// - drop renumbering 200 procedures, from the drag over the target until the
//   tree draws the new order (< 100 ms);
// - addProcedure until the tree shows the new entry (< 50 ms);
// - procedure list search keystroke, 1,000 procedures (< 16 ms);
// - surgeon search keystroke, 200 surgeons, every group open (< 16 ms);
// - evidence home opening every group, 1,000 cards (< 100 ms).
// Needs a build made with SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, it } from 'vitest';
import type { Page } from 'playwright-core';
import { BrowserRun, distDir, serveStatic, type StaticServer } from '../../e2e/browser/harness';
import { benchRow, under } from '../figures';

let site: StaticServer | undefined;
let run: BrowserRun | undefined;
afterAll(async () => {
  await run?.close();
  await site?.close();
});

/** In the page: one task turn, then a forced layout; what "drawn" means here. */
const DRAWN = `
  window.__drawn = async () => {
    await new Promise((r) => { const ch = new MessageChannel(); ch.port1.onmessage = () => r(); ch.port2.postMessage(0); });
    void document.body.offsetHeight;
  };
  window.__frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));`;

async function open(page: Page, hash: string): Promise<void> {
  // A new page each time: the host page reads its hash once.
  await page.goto('about:blank');
  await page.goto(`${site!.url}/test-host.html#${hash}`);
  await page.locator('[data-bench-ready]').waitFor({ timeout: 120000 });
  await page.evaluate(DRAWN);
}

/** Keystrokes into the field of that label, each timed until drawn; the first five are warm-up. */
function typeTimes(page: Page, label: string, texts: string[], runs: number): Promise<number[]> {
  return page.evaluate(
    async ([label, texts, runs]) => {
      const field = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      const drawn = (window as unknown as { __drawn: () => Promise<void> }).__drawn;
      const out: number[] = [];
      for (let i = 0; i < runs + 5; i++) {
        const start = performance.now();
        setValue.call(field, texts[i % texts.length]);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await drawn();
        out.push(performance.now() - start);
      }
      // The list is left unfiltered for what follows.
      setValue.call(field, '');
      field.dispatchEvent(new Event('input', { bubbles: true }));
      await drawn();
      return out.slice(5);
    },
    [label, texts, runs] as const,
  );
}

it('prints the long lists figures in Chromium', async () => {
  if (!existsSync(join(distDir, 'test-host.html'))) {
    console.log('[bench] long lists in Chromium: skipped (build with SELVANE_TEST_HOSTS=1)');
    return;
  }
  site = await serveStatic(distDir);
  run = await BrowserRun.launch({ viewport: { width: 1400, height: 900 } });
  const page = run.page;

  await open(page, 'SidebarLists?list=procedures&procedures=1000');
  await page.locator('.tree-proc').first().waitFor();
  const texts = ['k', 'kn', 'kne', 'knee', 'knee ', 'knee p', 'knee pr', 'knee pro', 'knee pr', 'knee p', 'knee', 'kn', 'k', ''];
  benchRow('tree search keystroke, 1,000 procedures (Chromium)', under(16), await typeTimes(page, 'Search procedures', texts, 140));

  // Each drop takes the specialty's first entry onto its last one.
  const drops = await page.evaluate(async () => {
    const drawn = (window as unknown as { __drawn: () => Promise<void> }).__drawn;
    // A scroll reaches the list at the next frame.
    const frame = (window as unknown as { __frame: () => Promise<void> }).__frame;
    const panel = document.querySelector<HTMLElement>('.sidebar-panel')!;
    const entries = () => [...document.querySelectorAll<HTMLElement>('[data-subspecialty="sub0"] .tree-proc')];
    const fire = (el: Element, type: string, dt: DataTransfer) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
    const out: number[] = [];
    for (let run = 0; run < 15; run++) {
      panel.scrollTop = 0;
      await frame();
      const from = entries()[0];
      const name = from.textContent;
      const dt = new DataTransfer();
      fire(from, 'dragstart', dt);
      await drawn();
      // The specialty's last entry, 200 rows down: the panel scrolls to it during the drag.
      const store = (window as unknown as { __selvaneStore: { getState(): { procedures: { name: string; subspecialty_id: string }[] } } }).__selvaneStore;
      const last = store.getState().procedures.filter((p) => p.subspecialty_id === 'sub0').at(-1)!.name;
      for (let step = 0; step < 100 && entries().at(-1)?.textContent !== last; step++) {
        panel.scrollTop += 400;
        await frame();
      }
      const to = entries().at(-1)!;
      const start = performance.now();
      fire(to, 'dragenter', dt);
      fire(to, 'dragover', dt);
      fire(to, 'drop', dt);
      fire(from, 'dragend', dt);
      for (let turn = 0; turn < 2000 && entries().at(-1)?.textContent !== name; turn++) await drawn();
      if (entries().at(-1)?.textContent !== name) throw new Error('the drop was not drawn');
      out.push(performance.now() - start);
    }
    return out;
  });
  benchRow('drop renumbering 200 procedures until drawn (Chromium)', under(100), drops);

  const adds = await page.evaluate(async () => {
    const drawn = (window as unknown as { __drawn: () => Promise<void> }).__drawn;
    const store = (window as unknown as { __selvaneStore: { getState(): { addProcedure(p: { name: string; subspecialtyId: string }): Promise<unknown> } } }).__selvaneStore;
    const out: number[] = [];
    for (let run = 0; run < 20; run++) {
      const name = `Added procedure ${run}`;
      const start = performance.now();
      // Timed until the entry is drawn: the store lists it, and the tree scrolls to it as the new procedure opens.
      let failed: unknown = null;
      const adding = store.getState().addProcedure({ name, subspecialtyId: 'sub5' }).catch((e: unknown) => void (failed = e));
      const shown = () => [...document.querySelectorAll('.tree-proc')].some((e) => e.textContent === name);
      while (!shown() && !failed && performance.now() - start < 10000) await drawn();
      if (!shown()) throw new Error(`the added procedure was not drawn (${String(failed)})`);
      out.push(performance.now() - start);
      await adding;
    }
    return out;
  });
  benchRow('addProcedure until the tree shows it (Chromium)', under(50), adds);

  await open(page, 'ProcedureList?procedures=1000');
  const listTexts = ['p', 'pr', 'pro', 'proc', 'proce', 'procedure', 'procedure 1', 'procedure 1-', 'procedure 1-1', 'procedure 1', 'procedure', 'k', 'kn', 'knee', ''];
  benchRow('procedure list search keystroke, 1,000 procedures (Chromium)', under(16), await typeTimes(page, 'Search procedures', listTexts, 150));

  await open(page, 'SidebarLists?list=surgeons&surgeons=200');
  await page.evaluate(async () => {
    for (const h of document.querySelectorAll<HTMLElement>('[aria-label="Surgeons"] [aria-expanded="false"]')) h.click();
    await (window as unknown as { __drawn: () => Promise<void> }).__drawn();
  });
  const names = ['S', 'Su', 'Sur', 'Surg', 'Surge', 'Surgeo', 'Surgeon', 'Surgeon 1', 'Surgeon 12', ''];
  benchRow('surgeon search keystroke, 200 surgeons (Chromium)', under(16), await typeTimes(page, 'Surgeon search', names, 100));

  await open(page, 'SidebarLists?list=evidence-home');
  // Opening the groups makes the home long enough to be windowed: the headers and cards scrolled away are not
  // in the page. So each run starts from every group closed (all headers drawn) and, untimed, scrolls through
  // the home afterwards to see every group open and all 1,000 cards reachable, then closes them again.
  const home = await page.evaluate(async () => {
    const drawn = (window as unknown as { __drawn: () => Promise<void> }).__drawn;
    const frame = (window as unknown as { __frame: () => Promise<void> }).__frame;
    const panel = document.querySelector<HTMLElement>('[data-library-home]')!;
    const headers = (state: string) => [...panel.querySelectorAll<HTMLElement>(`[aria-expanded="${state}"]`)];
    const atFoot = () => panel.scrollTop + panel.clientHeight >= panel.scrollHeight - 1;
    /** Scrolls from the top to the foot, handing each view to `visit` (which may click and draw). */
    const walk = async (visit: () => Promise<boolean>) => {
      panel.scrollTop = 0;
      await frame();
      for (let step = 0; step < 1000; step++) {
        if (await visit()) continue;
        if (atFoot()) break;
        panel.scrollTop += panel.clientHeight / 2;
        await frame();
      }
      panel.scrollTop = 0;
      await frame();
    };
    const groups = headers('false').length;
    if (groups !== 20 || headers('true').length !== 0) throw new Error(`the home shows ${groups} closed groups`);
    const out: number[] = [];
    for (let run = 0; run < 10; run++) {
      const start = performance.now();
      for (const h of headers('false')) h.click();
      await drawn();
      out.push(performance.now() - start);
      const open = new Set<string>();
      const cards = new Set<string>();
      await walk(async () => {
        const closed = headers('false');
        if (closed.length) throw new Error(`a group stayed closed: ${closed[0].getAttribute('aria-label')}`);
        headers('true').forEach((h) => open.add(h.getAttribute('aria-label')!));
        panel.querySelectorAll('.lib-card').forEach((c) => cards.add(c.getAttribute('aria-label')!));
        return false;
      });
      if (open.size !== groups || cards.size !== 1000) throw new Error(`${open.size} groups open, ${cards.size} cards reached`);
      await walk(async () => {
        const shown = headers('true');
        shown.forEach((h) => h.click());
        if (shown.length) await drawn();
        return shown.length > 0;
      });
      if (headers('false').length !== groups) throw new Error('the groups did not all close');
    }
    return out;
  });
  benchRow('evidence home, every group opened (1,000 cards) (Chromium)', under(100), home);
  run.assertClean();
});
