// @vitest-environment jsdom
// A view switch in the shell with 1,000 procedures loaded (jsdom: the React
// work of the switch, not the drawing). The table's rows run with the app's
// scrolling panels 900 px tall (bench/panel.ts), so the long lists draw the
// rows in view as in the window; the same switches with every row drawn
// (jsdom's own layout: nothing scrolls) are printed after them, without an aim.
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import { AppShell } from '../src/app/shell/AppShell';
import { procedure, resetStore } from '../src/ui/testing/store';
import { useStore, type NavView } from '../src/store';
import { benchRow, quantile, under } from './figures';
import { fixedPanels, PANEL_PX } from './panel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const spread = (xs: number[]) => `median ${quantile(xs, 0.5).toFixed(2)} ms, p95 ${quantile(xs, 0.95).toFixed(2)} ms`;

function switches() {
  const procedures = Array.from({ length: 1000 }, (_, i) => procedure(`p${i}`, `Procedure ${i}`));
  resetStore({
    isAuthenticated: true,
    authUser: { id: 'u', email: 'aroe@example.test', name: 'Ana Roe', role: 'Fellow' },
    procedures,
    favorites: procedures.slice(0, 200).map((p) => ({ procId: p.id, surgeonId: null })),
    selectedProcId: null,
  });
  const root = createRoot(document.body.appendChild(document.createElement('div')));
  act(() => root.render(createElement(AppShell)));
  const views: NavView[] = ['surgeons', 'evidence', 'favorites', 'links', 'settings', 'procedures'];
  const times: number[] = [];
  // Switches into the surgeons view, whose top bar offers every procedure.
  const intoSurgeons: number[] = [];
  let favoriteRows = 0;
  for (let round = 0; round < 20; round++) {
    for (const view of views) {
      const t = performance.now();
      act(() => useStore.getState().setActiveNav(view));
      times.push(performance.now() - t);
      if (view === 'surgeons') intoSurgeons.push(times[times.length - 1]);
      if (view === 'favorites') favoriteRows = document.querySelectorAll('.main-pane .windowed-row').length;
    }
  }
  act(() => root.unmount());
  document.body.replaceChildren();
  return { times, intoSurgeons, favoriteRows };
}

test('view switch with 1,000 procedures', () => {
  const restore = fixedPanels();
  const inPanel = switches();
  restore();
  const whole = switches();
  const panel = `jsdom, ${PANEL_PX} px panel`;
  benchRow(`view switch, 1,000 procedures (${panel})`, under(100), inPanel.times);
  benchRow(`view switch into the surgeons view, 1,000 procedures (${panel})`, under(100), inPanel.intoSurgeons);
  console.log(`[bench] view switch, 1,000 procedures loaded (${panel}), ${inPanel.times.length} switches: ${spread(inPanel.times)}`);
  console.log(`[bench] the favorites view drew ${inPanel.favoriteRows} of its rows in a ${PANEL_PX} px panel, ${whole.favoriteRows} with every row drawn`);
  console.log(`[bench] view switch, 1,000 procedures, every row drawn (jsdom): ${spread(whole.times)}`);
  console.log(`[bench] view switch into the surgeons view, 1,000 procedures, every row drawn (jsdom): ${spread(whole.intoSurgeons)}`);
});
