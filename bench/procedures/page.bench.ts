// @vitest-environment jsdom
// The procedure screens with 1,000 procedures loaded (jsdom: the React work,
// not the drawing): opening a procedure until its tab bar is in the page,
// and one keystroke in the procedure list's search. The table's rows run with
// the app's scrolling panels 900 px tall (bench/panel.ts), so the long lists
// draw the rows in view as in the window; the same runs with every row drawn
// (jsdom's own layout: nothing scrolls) are printed after them, without an aim.
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import { AppShell } from '../../src/app/shell/AppShell';
import { procedure, resetStore } from '../../src/ui/testing/store';
import { useStore } from '../../src/store';
import { benchRow, quantile, under } from '../figures';
import { fixedPanels, PANEL_PX } from '../panel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const spread = (xs: number[]) => `median ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms`;

function screens() {
  const subspecialties = Array.from({ length: 10 }, (_, i) => ({ id: `s${i}`, name: `Specialty ${i}`, sort_order: i }));
  const procedures = Array.from({ length: 1000 }, (_, i) => ({ ...procedure(`p${i}`, `Procedure ${i}`), subspecialty_id: `s${i % 10}` }));
  resetStore({
    isAuthenticated: true,
    authUser: { id: 'u', email: 'aroe@example.test', name: 'Ana Roe', role: 'Fellow' },
    subspecialties: subspecialties as never,
    procedures,
    selectedProcId: null,
    loadProcedureData: async () => undefined,
  } as never);
  const root = createRoot(document.body.appendChild(document.createElement('div')));
  act(() => root.render(createElement(AppShell)));

  const opens: number[] = [];
  for (let i = 0; i < 40; i++) {
    const t = performance.now();
    act(() => useStore.setState({ selectedProcId: `p${(i * 37) % 1000}`, activeTab: 'Overview' }));
    if (!document.querySelector('[role="tablist"]')) throw new Error('no tab bar');
    opens.push(performance.now() - t);
    act(() => useStore.setState({ selectedProcId: null }));
  }

  const keys: number[] = [];
  let drawn = 0;
  const words = ['P', 'Pr', 'Pro', 'Proc', 'Proce', 'Procedure 1', 'Procedure 12', 'Procedure 1', 'Procedure', ''];
  for (let round = 0; round < 5; round++) {
    for (const w of words) {
      const t = performance.now();
      act(() => useStore.getState().setSidebarSearch(w));
      keys.push(performance.now() - t);
      if (w === 'P') drawn = document.querySelectorAll('.procedure-list .list-row').length;
    }
  }
  act(() => root.unmount());
  document.body.replaceChildren();
  return { opens, keys, drawn };
}

test('procedure screens with 1,000 procedures', () => {
  const restore = fixedPanels();
  const inPanel = screens();
  restore();
  const whole = screens();
  const panel = `jsdom, ${PANEL_PX} px panel`;
  benchRow(`home to procedure view, 1,000 procedures (${panel})`, under(100), inPanel.opens);
  benchRow(`procedure list search keystroke, 1,000 procedures (${panel})`, under(16), inPanel.keys);
  console.log(`[bench] the list searched for "P" drew ${inPanel.drawn} of 1,000 rows in a ${PANEL_PX} px panel, ${whole.drawn} with every row drawn`);
  console.log(`[bench] home to procedure view, 1,000 procedures, every row drawn (jsdom): ${spread(whole.opens)}`);
  console.log(`[bench] procedure list search keystroke, 1,000 procedures, every row drawn (jsdom): ${spread(whole.keys)}`);
});
