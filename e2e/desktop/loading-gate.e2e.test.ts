// The loading gate in the real window (test host page with the whole shell
// behind the root's gates, 40 procedures): opening a procedure from the tree
// shows the strip and the skeleton while it loads, then the page beside the
// same sidebar, with what was typed in the sidebar kept. Pictures of the
// loading screen at both window sizes in both themes go to e2e/screenshots/.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { atSize, atTheme, fitsWindow, SCREEN_SIZES, ShellPage, THEMES } from '../pages';
import { ProcedureTreePage } from '../pages/procedureTree';

const SHOTS = join(process.cwd(), 'e2e', 'screenshots');

let home: TempHome;
let app: SelvaneApp;
beforeAll(async () => {
  home = makeTempHome();
  app = await SelvaneApp.launch({ home });
  await ShellPage.openSeededHost(app, { procedures: 40, surgeons: 4, favorites: 0 }, 120000);
}, 180000);
afterAll(async () => {
  await app?.close();
  home?.remove();
});

/** What shows of the shell: the sidebar, the loading strip and the skeleton, each with its width (0 when not shown). */
const SHOWN = `
  const width = (sel) => document.querySelector(sel)?.getBoundingClientRect().width ?? 0;
  return { sidebar: width('.sidebar'), strip: width('.sidebar-strip'), skeleton: width('.loading-skeleton'), page: !!document.querySelector('main [data-view="Procedure"] [role="tablist"]') };`;
/** Two frames, so what a screenshot shows is what the page holds. */
const painted = () => app.evaluateAsync('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
interface Shown {
  sidebar: number;
  strip: number;
  skeleton: number;
  page: boolean;
}

describe('the loading gate', () => {
  test('a procedure opened from the tree loads behind the skeleton; the sidebar keeps what was typed in it', async () => {
    const tree = new ProcedureTreePage(app);
    await tree.waitForTree();
    await tree.clickText('button', '+ New Specialty');
    await tree.type('Specialty name', 'Hand');
    await tree.expandHeader('Bench Specialty 0');
    // Whether the open passed through the gate: the store said it was loading.
    await app.evaluate(`
      window.__loaded = false;
      window.__watch = window.selvaneStore.subscribe((s) => { if (s.loading) window.__loaded = true; });
      return null;`);
    await tree.clickText('.tree-proc', 'Bench procedure 0');
    const opened = await waitFor('the procedure page', async () => {
      const s = await app.evaluate<Shown>(SHOWN);
      return s.page && s.skeleton === 0 ? s : undefined;
    });
    expect(await app.evaluate<boolean>('window.__watch(); return window.__loaded;')).toBe(true);
    expect(opened.sidebar).toBeGreaterThan(200);
    expect(opened.strip).toBe(0);
    const typed = await app.evaluate<string | null>('return document.querySelector(\'input[aria-label="Specialty name"]\')?.value ?? null;');
    expect(typed).toBe('Hand');
  });

  test('the loading screen at 1024x700 and 1400x900, light and dark', async () => {
    const tree = new ProcedureTreePage(app);
    mkdirSync(SHOTS, { recursive: true });
    for (const theme of THEMES) {
      await atTheme(app, theme);
      for (const [w, h] of SCREEN_SIZES) {
        await atSize(app, w, h);
        await app.evaluate('window.selvaneStore.setState({ loading: true }); return null;');
        const loading = await waitFor('the loading screen', async () => {
          const s = await app.evaluate<Shown>(SHOWN);
          return s.skeleton > 0 ? s : undefined;
        });
        // The strip stands where the sidebar was, the sidebar itself is hidden.
        expect(loading.strip).toBe(240);
        expect(loading.sidebar).toBe(0);
        expect(await fitsWindow(app)).toBe(true);
        await painted();
        writeFileSync(join(SHOTS, `loading-${theme}-${w}x${h}.png`), await app.session.screenshot());
        await app.evaluate('window.selvaneStore.setState({ loading: false }); return null;');
        const back = await waitFor('the shell again', async () => {
          const s = await app.evaluate<Shown>(SHOWN);
          return s.skeleton === 0 && s.sidebar > 0 ? s : undefined;
        });
        expect(back.strip).toBe(0);
        // The tree, hidden meanwhile, draws its rows again.
        await tree.waitForTree();
        expect(await tree.lines()).toContain('  Bench procedure 0');
        await painted();
        writeFileSync(join(SHOTS, `loading-ended-${theme}-${w}x${h}.png`), await app.session.screenshot());
      }
    }
  });
});
