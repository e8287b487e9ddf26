// @vitest-environment jsdom
// The Overview board with 30 steps, 40 instruments and 20 pearls (jsdom: the
// React work, not the drawing): the first paint, and how many commits the
// masonry needs until measured heights settle when every measurement wobbles
// by up to 0.3 px. Also the bytes of the nine position pictures, which the
// binary embeds.
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { act, createElement, Profiler } from 'react';
import { createRoot } from 'react-dom/client';
import { test } from 'vitest';
import { procedure, resetStore } from '../../src/ui/testing/store';
import { OverviewTab } from '../../src/procedures/overview/OverviewTab';
import { useStore } from '../../src/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// jsdom has no layout: the grid is 1,200 px wide and a box is as high as its lines, give or take 0.3 px.
Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 1200 });
HTMLElement.prototype.getBoundingClientRect = function () {
  const lines = this.querySelectorAll('li, p, dt').length;
  const height = 60 + lines * 20 + (Math.random() - 0.5) * 0.6;
  return { x: 0, y: 0, top: 0, left: 0, width: 300, height, right: 300, bottom: height, toJSON: () => ({}) } as DOMRect;
};

test('overview board', () => {
  const steps = Array.from({ length: 30 }, (_, i) => ({ id: i + 1, step_number: i + 1, step_text: `<p>Step ${i + 1} of the exposure</p>`, is_critical: i % 5 === 0 ? 1 : 0, is_highlighted: 0, comment: '' }));
  const instruments = Array.from({ length: 40 }, (_, i) => ({ id: i + 1, name: `Instrument ${i + 1}`, category: 'retractors', is_custom: 0 }));
  const pearls = Array.from({ length: 20 }, (_, i) => ({ type: i % 3 ? 'pearl' : 'pitfall', text: `Tip number ${i + 1}` }));
  const times: number[] = [];
  const passes: number[] = [];
  for (let round = 0; round < 30; round++) {
    resetStore({
      selectedProcId: 'tka',
      activeSurgeonId: 'dr_ana',
      procedures: [{ ...procedure('tka', 'Total Knee'), cpt_codes: '["27447"]' }],
      steps: steps as never,
      instruments: instruments as never,
      override: { procedure_id: 'tka', surgeon_id: 'dr_ana', pearls, postop: { PT: 'Day 1', DVT: 'Aspirin' }, custom_cpt: [], selected_position: 'Supine' } as never,
    });
    let commits = 0;
    const host = document.body.appendChild(document.createElement('div'));
    const root = createRoot(host);
    const t = performance.now();
    act(() => root.render(createElement(Profiler, { id: 'overview', onRender: () => void commits++ }, createElement(OverviewTab))));
    times.push(performance.now() - t);
    passes.push(commits);
    act(() => root.unmount());
    host.remove();
  }
  void useStore;
  const dir = join(process.cwd(), 'public', 'positions');
  const bytes = readdirSync(dir)
    .filter((f) => f.endsWith('.jpg'))
    .reduce((sum, f) => sum + statSync(join(dir, f)).size, 0);
  process.stdout.write(
    `[bench] overview paint (30 steps, 40 instruments, 20 pearls): median ${median(times).toFixed(1)} ms (aim < 50 ms); ` +
      `commits until the masonry settles under 0.3 px jitter: median ${median(passes)}, max ${Math.max(...passes)}\n` +
      `[bench] the nine position pictures: ${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB) embedded\n`,
  );
});
