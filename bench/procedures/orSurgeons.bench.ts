// @vitest-environment jsdom
// The OR checklist, the sidebar's surgeon list and the rich text area (jsdom:
// the React work, not the drawing): a tick in a 60-step checklist, a keystroke
// in the surgeon search over 200 surgeons, the photo sources of 200 surgeons
// with local files, and an input event in a rich text area holding 20 KB.
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import type { ProcedureStep, Surgeon } from '../../src/db/types';
import { procedure, resetStore } from '../../src/ui/testing/store';
import { SidebarListsContext, useSidebarListsState } from '../../src/app/sidebar/sidebarLists';
import { Sidebar } from '../../src/app/sidebar/Sidebar';
import { SurgeonList } from '../../src/app/sidebar/SurgeonList';
import { resolvePhotoSources } from '../../src/app/sidebar/surgeonListModel';
import { OrChecklist } from '../../src/procedures/or/OrChecklist';
import { RichTextArea } from '../../src/ui/richtext/RichTextArea';
import { useStore } from '../../src/store';
import { benchRow, under } from '../figures';
import { fixedPanels, PANEL_PX } from '../panel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const print = (what: string, xs: number[], aim?: string) =>
  process.stdout.write(`[bench] ${what}: median ${median(xs).toFixed(2)} ms, p95 ${p95(xs).toFixed(2)} ms over ${xs.length}${aim ? ` (aim ${aim})` : ''}\n`);

function mountInto(el: ReturnType<typeof createElement>) {
  const root = createRoot(document.body.appendChild(document.createElement('div')));
  act(() => root.render(el));
  return root;
}

test('OR checklist, surgeon list and rich text', async () => {
  const steps = Array.from(
    { length: 60 },
    (_, i) => ({ id: i + 1, step_number: i + 1, step_text: `Step ${i + 1} of the procedure`, is_critical: i % 7 === 0 ? 1 : 0, is_highlighted: 0, comment: i % 5 === 0 ? 'Watch the nerve' : '' }) as ProcedureStep,
  );
  resetStore({ procedures: [procedure('tka', 'Total Knee')], selectedProcId: 'tka', mode: 'or', steps });
  const orRoot = mountInto(createElement(OrChecklist));
  const ticks: number[] = [];
  for (let i = 0; i < 120; i++) {
    const t = performance.now();
    act(() => useStore.getState().toggleStep(i % 60));
    ticks.push(performance.now() - t);
  }
  print('tick in a 60-step OR checklist', ticks, '< 16 ms');
  act(() => orRoot.unmount());

  const surgeons = Array.from(
    { length: 200 },
    (_, i) => ({ id: `dr_${i}`, name: `Dr Surgeon ${i} Lastname`, role: 'surgeon', primary_specialty_id: `s${i % 5}`, subspecialty_ids: [], photo_path: null }) as Surgeon,
  );
  resetStore({ subspecialties: Array.from({ length: 5 }, (_, i) => ({ id: `s${i}`, name: `Specialty ${i}`, sort_order: i })) as never, surgeons });
  function Lists() {
    return createElement(SidebarListsContext.Provider, { value: useSidebarListsState() }, createElement(SurgeonList));
  }
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  const texts = ['S', 'Su', 'Sur', 'Surg', 'Surge', 'Surgeo', 'Surgeon', 'Surgeon 1', 'Surgeon 12', ''];
  /** Keystrokes in the surgeon search of the list mounted in the sidebar's panel, every group open. */
  function surgeonSearch() {
    const listRoot = mountInto(createElement('div', { className: 'sidebar-panel' }, createElement(Lists)));
    // From the last group up, so opening one moves none of the headers still to open out of the panel.
    const closed = () => [...document.querySelectorAll<HTMLElement>('[aria-label="Surgeons"] [aria-expanded="false"]')].at(-1);
    for (let h = closed(); h; h = closed()) act(() => h.click());
    const list = document.querySelector<HTMLElement>('[aria-label="Surgeons"]')!;
    if (list.hasAttribute('data-windowed') && parseFloat(list.style.height) < 200 * 58) throw new Error('a group stayed closed');
    const input = document.querySelector<HTMLInputElement>('input[aria-label="Surgeon search"]')!;
    const keys: number[] = [];
    let drawn = 0;
    for (let i = 0; i < 100; i++) {
      const t = performance.now();
      act(() => {
        setValue.call(input, texts[i % texts.length]);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      keys.push(performance.now() - t);
      if (i === 0) drawn = document.querySelectorAll('.side-surgeon').length;
    }
    act(() => listRoot.unmount());
    document.body.replaceChildren();
    return { keys, drawn };
  }
  // The table's row: the sidebar's panel 900 px tall, so the list draws the rows in view as in the window.
  const restore = fixedPanels();
  const inPanel = surgeonSearch();
  restore();
  // And with every row drawn (jsdom's own layout: nothing scrolls), printed without an aim.
  const whole = surgeonSearch();
  benchRow(`surgeon search keystroke, 200 surgeons (jsdom, ${PANEL_PX} px panel)`, under(16), inPanel.keys);
  process.stdout.write(`[bench] the surgeon search for "S" drew ${inPanel.drawn} of 200 surgeons in a ${PANEL_PX} px panel, ${whole.drawn} with every row drawn\n`);
  print('keystroke in the sidebar surgeon search over 200 surgeons, every row drawn (jsdom)', whole.keys);

  // The same keystrokes in the whole sidebar, whose frame a keystroke need not redraw.
  useStore.setState({ activeNav: 'surgeons' });
  const sideRoot = mountInto(createElement(Sidebar));
  document.querySelectorAll<HTMLElement>('[aria-label="Surgeons"] [aria-expanded="false"]').forEach((h) => act(() => h.click()));
  const sideInput = document.querySelector<HTMLInputElement>('input[aria-label="Surgeon search"]')!;
  const sideKeys: number[] = [];
  for (let i = 0; i < 100; i++) {
    const t = performance.now();
    act(() => {
      setValue.call(sideInput, texts[i % texts.length]);
      sideInput.dispatchEvent(new Event('input', { bubbles: true }));
    });
    sideKeys.push(performance.now() - t);
  }
  print('keystroke in the surgeon search of the whole sidebar over 200 surgeons, every row drawn (jsdom)', sideKeys);
  act(() => sideRoot.unmount());

  // Local files answered after a short delay each, as the shell's file reads are.
  const withFiles = surgeons.map((s) => ({ ...s, photo_path: `/pics/${s.id}.png` }));
  const runs: number[] = [];
  for (let r = 0; r < 5; r++) {
    const t = performance.now();
    await resolvePhotoSources(withFiles, { readLocal: async (p) => `blob:${p}`, signedUrl: async () => null }, () => true);
    runs.push(performance.now() - t);
  }
  print('photo sources of 200 surgeons with local files (reader answering at once)', runs, 'as low as it goes; one read each, in turn');

  const big = Array.from({ length: 400 }, (_, i) => `<p>Line ${i} of the preference with <b>bold</b> text</p>`).join('');
  let html = big;
  const rtaRoot = mountInto(createElement(RichTextArea, { value: html, onChange: (h: string) => (html = h) }));
  const area = document.querySelector<HTMLElement>('[data-rta]')!;
  const inputs: number[] = [];
  for (let i = 0; i < 100; i++) {
    area.firstElementChild!.textContent = `Edited line ${i}`;
    const t = performance.now();
    act(() => void area.dispatchEvent(new Event('input', { bubbles: true })));
    inputs.push(performance.now() - t);
  }
  print(`input event in a rich text area holding ${(big.length / 1024).toFixed(0)} KB`, inputs, '< 16 ms');
  act(() => rtaRoot.unmount());
});
