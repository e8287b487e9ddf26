// The view switches in the real window (test host page with the whole shell,
// its vault holding 1,000 procedures, 20 surgeons and 200 favorites, signed
// out). Each figure runs from the press until the screen is in the page and
// laid out:
// - a press on a navigation entry, round the views (p95 < 100 ms);
// - from the procedures home, "Open →" on a procedure until its tab bar and
//   Overview are laid out (< 100 ms);
// - the first switch into a program, whose vault is made on the way (< 200 ms),
//   and the switch back.
// Needs a build with SELVANE_TEST_HOSTS=1; run under Xvfb (scripts/bench.sh).
import { afterAll, beforeAll, test } from 'vitest';
import { SelvaneApp, makeTempHome, type TempHome } from '../../e2e/harness';
import { ShellPage } from '../../e2e/pages';
import { benchRow, under } from '../figures';

let home: TempHome;
let app: SelvaneApp;

beforeAll(async () => {
  home = makeTempHome();
  app = await SelvaneApp.launch({ home });
  await app.session.setScriptTimeout(600000);
  await ShellPage.openSeededHost(app, { procedures: 1000, surgeons: 20, favorites: 200 }, 600000);
  await app.evaluate(HELPERS);
}, 900000);
afterAll(async () => {
  await app?.close();
  home?.remove();
});

/** In the page: "drawn" is one task turn and a forced layout; `until` waits for a condition, a task turn at a time. */
const HELPERS = `
  window.__turn = () => new Promise((r) => { const ch = new MessageChannel(); ch.port1.onmessage = () => r(); ch.port2.postMessage(0); });
  window.__drawn = async () => { await window.__turn(); void document.body.offsetHeight; };
  window.__until = async (what, ok) => {
    const t0 = performance.now();
    while (!ok()) {
      if (performance.now() - t0 > 20000) throw new Error('not shown: ' + what);
      await window.__turn();
    }
  };
  window.__nav = (label) => [...document.querySelectorAll('.sidebar-nav .nav-entry')].find((e) => e.querySelector('.nav-label')?.textContent === label);
  return null;`;

test('view switches in the window', async () => {
  const switches = await app.evaluateAsync<{ view: string; shown: number; drawn: number }[]>(
    `const screens = [['Surgeons', 'Surgeons'], ['Evidence', 'Evidence'], ['Favorites', 'Favorites'], ['Links', 'Links'], ['Settings', 'Settings'], ['Procedures', 'Procedures']];
     const out = [];
     for (let round = 0; round < 12; round++) {
       for (const [label, view] of screens) {
         const t0 = performance.now();
         window.__nav(label).click();
         await window.__until(view, () => document.querySelector('main [data-view="' + view + '"]'));
         const shown = performance.now() - t0;
         await window.__drawn();
         out.push({ view, shown, drawn: performance.now() - t0 });
       }
     }
     return out.slice(screens.length);`,
  );
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const byView = [...new Set(switches.map((s) => s.view))].map((view) => {
    const of = switches.filter((s) => s.view === view);
    return `${view} ${median(of.map((s) => s.drawn)).toFixed(0)} ms (in the page ${median(of.map((s) => s.shown)).toFixed(0)} ms)`;
  });
  console.log(`[bench] view switch into each screen (window), median until laid out: ${byView.join(', ')}`);
  benchRow('view switch, 1,000 procedures (window)', under(100), switches.map((s) => s.drawn));

  const opens = await app.evaluateAsync<number[]>(
    `const out = [];
     // Every 37th procedure has steps; 28 of them, the odd ones after the even ones.
     for (let run = 0; run < 30; run++) {
       const p = ((run * 2) % 28 + Math.floor(run / 14) % 2) * 37;
       window.__nav('Procedures').click();
       await window.__until('home', () => document.querySelector('main [data-view="Procedures"]'));
       const header = document.querySelector('[aria-label^="Bench Specialty ' + (p % 10) + ',"]');
       if (header.getAttribute('aria-expanded') !== 'true') header.click();
       const name = 'Bench procedure ' + p;
       const rowOf = () => [...document.querySelectorAll('.list-row')].find((r) => r.querySelector('.list-row-name')?.textContent === name);
       // The list draws only the rows in view: scroll down from the specialty's header until the row is drawn.
       await window.__drawn();
       // The header row is drawn anew once its group opens.
       const opened = document.querySelector('[aria-label^="Bench Specialty ' + (p % 10) + ',"]');
       let pane = opened.parentElement;
       while (pane && !/auto|scroll/.test(getComputedStyle(pane).overflowY)) pane = pane.parentElement;
       opened.scrollIntoView({ block: 'start' });
       for (let step = 0; step < 400 && pane && !rowOf(); step++) {
         await new Promise((r) => requestAnimationFrame(() => r()));
         if (!rowOf()) pane.scrollTop += pane.clientHeight / 2;
       }
       await window.__until(name, rowOf);
       // Rows measured as they are drawn move the window of drawn rows: the row is taken to the middle of the pane and looked up once drawn there.
       rowOf()?.scrollIntoView({ block: 'center' });
       await window.__drawn();
       await window.__until(name + ' in the middle of the pane', () => rowOf());
       const row = rowOf();
       const t0 = performance.now();
       row.querySelector('.list-open-button').click();
       await window.__until('the tab bar', () => document.querySelector('main [data-view="Procedure"] [role="tablist"]'));
       await window.__until('the steps', () => (document.querySelector('#procedure-tab-body')?.textContent ?? '').includes('Step 1 of bench_p' + p));
       await window.__drawn();
       out.push(performance.now() - t0);
     }
     return out.slice(2);`,
  );
  benchRow('home to procedure view with its Overview, 1,000 procedures (window)', under(100), opens);

  const programs = await app.evaluateAsync<{ first: number[]; back: number[] }>(
    `const s = () => window.selvaneStore.getState();
     const first = [], back = [];
     for (let run = 0; run < 24; run++) {
       let t0 = performance.now();
       await s().setActiveScope({ kind: 'workspace', workspaceId: 'bench-program-' + run + '-' + Date.now(), name: 'Bench Program' });
       await window.__drawn();
       first.push(performance.now() - t0);
       if (s().activeScope !== 'workspace') throw new Error('the program did not open');
       t0 = performance.now();
       await s().setActiveScope({ kind: 'personal' });
       await window.__drawn();
       back.push(performance.now() - t0);
     }
     return { first, back };`,
  );
  benchRow('first switch into a program (window)', under(200), programs.first);
  benchRow('switch from a program back to the personal library (window)', under(200), programs.back);
}, 900000);
