// The procedure tree with 1,000 procedures in 10 specialties, all expanded,
// over a real vault, in jsdom, in the sidebar's panel made 900 px tall (bench/panel.ts)
// so the tree draws the rows in view as in the window (bench/lists measures it in
// Chromium); the same figures with every row drawn (jsdom's own layout: nothing
// scrolls) follow, without an aim. Prints: the time of one search keystroke (typed until
// the tree is drawn again; goal under 16 ms, one frame), of a drop that
// renumbers a 200-procedure specialty until it is drawn and written (goal
// under 100 ms), and of addProcedure until the tree shows the new entry (goal under
// 50 ms).
import './dom';
import { act } from 'react';
import { beforeAll, it } from 'vitest';
import * as db from '../../src/db';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { installBridgeHost } from '../../src/platform/testing/bridgeHost';
import { ProcedureTree } from '../../src/app/sidebar/ProcedureTree';
import { mount, typeInto } from '../../src/ui/testing/dom';
import { useStore } from '../../src/store';
import { benchRow, under } from '../figures';
import { fixedPanels, PANEL_PX } from '../panel';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
// The DOM's own browser storage serves; migrations are read from the checkout.
const migrations = async (name: string) => readFileSync(join(process.cwd(), 'migrations', name), 'utf8');

const SIZES = [200, 89, 89, 89, 89, 89, 89, 89, 89, 88];
const WORDS = ['Knee', 'Hip', 'Shoulder', 'Elbow', 'Wrist', 'Ankle', 'Spine', 'Hand', 'Foot', 'Pelvis'];
const get = useStore.getState;

const ms = (v: number) => `${v.toFixed(2)} ms`;
const q = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))] ?? 0;
function summary(samples: number[]): string {
  const s = [...samples].sort((a, b) => a - b);
  return `median ${ms(q(s, 0.5))}, p95 ${ms(q(s, 0.95))}, max ${ms(s[s.length - 1] ?? 0)} (${s.length} runs)`;
}

beforeAll(async () => {
  db.setMigrationLoader(migrations);
  await db.initDB({ kind: 'personal', userId: 'bench-tree' });
  db.setVaultPassphrase('bench');
  const items: { id: string; sub: string; name: string }[] = [];
  for (const [k, size] of SIZES.entries()) {
    await db.createSubspecialty({ id: `sub${k}`, name: `${WORDS[k]} Surgery`, sortOrder: k + 1 });
    for (let i = 0; i < size; i++) items.push({ id: `p${k}_${i}`, sub: `sub${k}`, name: `${WORDS[(k + i) % 10]} procedure ${k}-${i}` });
  }
  for (const p of items) await db.createProcedure({ id: p.id, subspecialtyId: p.sub, name: p.name });
  await db.batchUpdateProcedureSortOrder(items.map((p, i) => ({ id: p.id, sortOrder: (i % 200) * 10 + 10 })));
  await get().refreshCatalog();
  useStore.setState({ openSpecialties: Object.fromEntries(SIZES.map((_, k) => [`sub${k}`, true])) });
}, 300_000);

/** Lets the page run a task at a time until `ok` holds. */
async function drawnWhen(ok: () => boolean, what: string): Promise<void> {
  const t0 = performance.now();
  while (!ok()) {
    if (performance.now() - t0 > 5000) throw new Error(`not shown: ${what}`);
    await act(async () => new Promise((r) => setTimeout(r, 0)));
  }
}

/** The tree's figures, mounted in the sidebar's panel; `pass` tells the added procedures' names apart. */
async function treeFigures(pass: number) {
  const lines: string[] = [];
  const tree = mount(
    <div className="sidebar-panel">
      <ProcedureTree />
    </div>,
  );
  const entries = () => document.querySelectorAll('.tree-proc').length;
  lines.push(`tree drawn with ${entries()} procedure entries in ${get().subspecialties.length} specialties`);

  const input = document.querySelector<HTMLInputElement>('input[aria-label="Search procedures"]')!;
  const texts = ['k', 'kn', 'kne', 'knee', 'knee ', 'knee p', 'knee pr', 'knee pro', 'knee pr', 'knee p', 'knee', 'kn', 'k', ''];
  const keys: number[] = [];
  for (let run = 0; run < 10; run++) {
    for (const text of texts) {
      const t0 = performance.now();
      typeInto(input, text);
      keys.push(performance.now() - t0);
    }
  }
  lines.push(`search keystroke until the tree is drawn again: ${summary(keys)}`);

  // The drop's own write, kept so its end can be waited for (the tree may show the order before it ends).
  let written: Promise<void> = Promise.resolve();
  const reorder = get().reorderProcedures;
  useStore.setState({ reorderProcedures: (items) => (written = reorder(items)) });
  const drops: number[] = [];
  const drawn: number[] = [];
  for (let run = 0; run < 10; run++) {
    const list = get().procedures.filter((p) => p.subspecialty_id === 'sub0');
    const first = list[0].id;
    const els = [...document.querySelectorAll<HTMLElement>('[data-subspecialty="sub0"] .tree-proc')];
    const from = els[0];
    // The last entry drawn: the specialty's last with every row drawn, the panel's last in a window.
    const to = els[els.length - 1];
    const target = list.findIndex((p) => p.name === to.textContent);
    const t0 = performance.now();
    const data = new Map<string, string>();
    const dt = { setData: (t: string, v: string) => void data.set(t, v), getData: (t: string) => data.get(t) ?? '', effectAllowed: '' };
    for (const [el, type] of [[from, 'dragstart'], [to, 'dragover'], [to, 'drop'], [from, 'dragend']] as const) {
      const e = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: dt });
      act(() => void el.dispatchEvent(e));
    }
    const last = () => [...document.querySelectorAll('[data-subspecialty="sub0"] .tree-proc')].at(-1)?.textContent;
    const name = list[0].name;
    await drawnWhen(() => last() === name, 'the new order');
    drawn.push(performance.now() - t0);
    await act(async () => written);
    if (get().procedures.filter((p) => p.subspecialty_id === 'sub0').findIndex((p) => p.id === first) !== target) throw new Error('order not kept');
    drops.push(performance.now() - t0);
  }
  useStore.setState({ reorderProcedures: reorder });
  lines.push(`drop renumbering 200 procedures until the tree draws the new order: ${summary(drawn)}`);
  lines.push(`drop renumbering 200 procedures until drawn and the vault write has ended: ${summary(drops)}`);

  const adds: number[] = [];
  // More than 20, so the p95 is not simply the slowest one.
  for (let run = 0; run < 24; run++) {
    const name = `Added procedure ${pass * 24 + run}`;
    const t0 = performance.now();
    await act(async () => {
      await get().addProcedure({ name, subspecialtyId: 'sub5' });
    });
    // The tree follows the opened procedure a frame after the page is drawn.
    await drawnWhen(() => [...document.querySelectorAll('.tree-proc')].some((el) => el.textContent === name), `"${name}" in the tree`);
    adds.push(performance.now() - t0);
  }
  lines.push(`addProcedure until the tree shows it: ${summary(adds)}`);
  tree.unmount();
  return { lines, keys, drops, adds };
}

it('prints the procedure tree figures', async () => {
  // The table's rows: the sidebar's panel 900 px tall, so the tree draws the rows in view as in the window.
  const restore = fixedPanels();
  const inPanel = await treeFigures(0);
  restore();
  // And every row drawn (jsdom's own layout: nothing scrolls), printed without an aim.
  const whole = await treeFigures(1);
  const panel = `jsdom, ${PANEL_PX} px panel`;
  benchRow(`tree search keystroke, 1,000 procedures (${panel})`, under(16), inPanel.keys);
  benchRow(`drop renumbering 200 procedures, vault write ended (${panel})`, under(100), inPanel.drops);
  benchRow(`addProcedure until the tree shows it (${panel})`, under(50), inPanel.adds);
  const lines = [
    ...inPanel.lines.map((l) => `${l} (${panel})`),
    ...whole.lines.map((l) => `${l}, every row drawn (jsdom)`),
  ];

  // Where the time goes: the vault's part alone (bridge round trips), without drawing.
  const list = get().procedures.filter((p) => p.subspecialty_id === 'sub0').map((p) => p.id);
  const writes: number[] = [];
  for (let run = 0; run < 5; run++) {
    const items = [...list.slice(1), list[0]].map((id, i) => ({ id, sortOrder: (i + 1) * 10 }));
    list.push(list.shift()!);
    const t0 = performance.now();
    await db.batchUpdateProcedureSortOrder(items);
    const mid = performance.now();
    await db.getProcedures();
    writes.push(mid - t0, performance.now() - mid);
  }
  const pairs = (k: number) => writes.filter((_, i) => i % 2 === k);
  lines.push(`  of which the vault writes 200 sort orders: ${summary(pairs(0))}`);
  lines.push(`  and reads back 1,000 procedures: ${summary(pairs(1))}`);
  console.log(lines.map((l) => `[bench] ${l}`).join('\n'));
});
