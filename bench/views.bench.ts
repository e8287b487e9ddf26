// @vitest-environment jsdom
// A view switch in the shell with 1,000 procedures loaded (jsdom: the React
// work of the switch, not the drawing).
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import { AppShell } from '../src/app/shell/AppShell';
import { procedure, resetStore } from '../src/ui/testing/store';
import { useStore, type NavView } from '../src/store';
import { benchRow, under } from './figures';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('view switch with 1,000 procedures', () => {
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
  for (let round = 0; round < 20; round++) {
    for (const view of views) {
      const t = performance.now();
      act(() => useStore.getState().setActiveNav(view));
      times.push(performance.now() - t);
      if (view === 'surgeons') intoSurgeons.push(times[times.length - 1]);
    }
  }
  act(() => root.unmount());
  times.sort((a, b) => a - b);
  const pick = (q: number) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
  benchRow('view switch, 1,000 procedures (jsdom)', under(100), times);
  benchRow('view switch into the surgeons view, 1,000 procedures (jsdom)', under(100), intoSurgeons);
  console.log(`[bench] view switch, 1,000 procedures loaded (jsdom), ${times.length} switches: median ${pick(0.5)} ms, p95 ${pick(0.95)} ms`);
});
