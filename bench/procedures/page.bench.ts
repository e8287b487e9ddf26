// @vitest-environment jsdom
// The procedure screens with 1,000 procedures loaded (jsdom: the React work,
// not the drawing): opening a procedure until its tab bar is in the page,
// and one keystroke in the procedure list's search.
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import { AppShell } from '../../src/app/shell/AppShell';
import { procedure, resetStore } from '../../src/ui/testing/store';
import { useStore } from '../../src/store';
import { benchRow, under } from '../figures';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

test('procedure screens with 1,000 procedures', () => {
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
  const words = ['P', 'Pr', 'Pro', 'Proc', 'Proce', 'Procedure 1', 'Procedure 12', 'Procedure 1', 'Procedure', ''];
  for (let round = 0; round < 5; round++) {
    for (const w of words) {
      const t = performance.now();
      act(() => useStore.getState().setSidebarSearch(w));
      keys.push(performance.now() - t);
    }
  }
  act(() => root.unmount());
  benchRow('home to procedure view, 1,000 procedures (jsdom)', under(100), opens);
  benchRow('procedure list search keystroke, 1,000 procedures (jsdom)', under(16), keys);
  console.log(
    `[bench] opening a procedure (selection → tab bar in the page), 1,000 procedures: median ${median(opens).toFixed(1)} ms, p95 ${p95(opens).toFixed(1)} ms (aim < 100 ms)`,
  );
  console.log(
    `[bench] one keystroke in the list search over 1,000 procedures: median ${median(keys).toFixed(1)} ms, p95 ${p95(keys).toFixed(1)} ms (aim < 16 ms)`,
  );
});
