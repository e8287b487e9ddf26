// Text contrast, measured on the rendered colours in both themes: the OR
// checklist and the Templates page's import result and banner. Every text
// must reach 4.5 : 1 against the colour actually behind it (the first
// opaque background up the tree, with translucent ones laid over it).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { BrowserRun } from './harness';
import { openSignedIn, ProcedurePage, type Shell, type SignedInBrowser } from './pages';

const EMAIL = `contrast-${Date.now()}@example.test`;
const PASSWORD = 'correct horse 1';

let session: SignedInBrowser;
let run: BrowserRun;
let shell: Shell;

/** In the page: the texts under `root` whose contrast is below 4.5 : 1, with what was measured. */
const LOW_CONTRAST = `(root) => {
  const parse = (c) => { const m = c.match(/rgba?\\(([^)]+)\\)/); if (!m) return [0, 0, 0, 0]; const p = m[1].split(/[ ,\\/]+/).filter(Boolean).map(Number); return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1]; };
  const over = (top, under) => { const a = top[3]; return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1); };
  const lum = (c) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const bg = parse(getComputedStyle(e).backgroundColor);
      if (bg[3] > 0) layers.push(bg);
      if (bg[3] >= 1) break;
    }
    let colour = [255, 255, 255, 1];
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const out = [];
  for (const el of root.querySelectorAll('*')) {
    const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own || !el.getClientRects().length) continue;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden') continue;
    const bg = behind(el);
    const fg = over(parse(style.color), bg);
    const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
    const ratio = (a + 0.05) / (b + 0.05);
    if (ratio < 4.5) out.push(el.textContent.trim().slice(0, 40) + ' — ' + ratio.toFixed(2) + ' : 1 (' + style.color + ' on rgb(' + bg.slice(0, 3).map(Math.round).join(',') + '))');
  }
  return out;
}`;

async function lowContrast(selector: string): Promise<string[]> {
  await run.page.locator(selector).first().waitFor();
  return run.page.locator(selector).first().evaluate(`(${LOW_CONTRAST})(document.querySelector(${JSON.stringify(selector)}))`) as Promise<string[]>;
}

const SHOTS = process.env.SELVANE_E2E_SHOTS ?? join(process.cwd(), 'build', 'e2e-shots');

/** Pictures of the screen at both sizes in the theme shown, to be looked at. */
async function pictures(name: string, theme: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  for (const [width, height] of [[1024, 700], [1400, 900]]) {
    await run.page.setViewportSize({ width, height });
    await run.page.screenshot({ path: join(SHOTS, `${name}-${theme}-${width}x${height}.png`) });
  }
}

async function inBothThemes(check: () => Promise<void>): Promise<void> {
  // Colours are read once they are final: no transition is left running after the switch.
  await run.page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; animation: none !important; }' });
  for (const theme of ['light', 'dark']) {
    await run.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
    await check();
  }
  await run.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
}

beforeAll(async () => {
  session = await openSignedIn(EMAIL, PASSWORD);
  ({ run, shell } = session);
}, 120000);

afterAll(async () => {
  await session?.close();
});

describe('every text reaches 4.5 : 1 in both themes', () => {
  test('the OR checklist, with a ticked step', async () => {
    await new ProcedurePage(run.page).waitUntilShown();
    await run.page.getByRole('button', { name: 'OR Mode' }).click();
    await run.page.locator('.or-step-box').first().click();
    await inBothThemes(async () => expect(await lowContrast('.or-checklist')).toEqual([]));
    for (const theme of ['light', 'dark']) {
      await run.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await pictures('or-checklist', theme);
    }
    await run.page.getByRole('button', { name: 'Study' }).click();
  });

  test('the surgeon directory and a surgeon\'s preference sheet', async () => {
    await shell.open('Surgeons');
    await run.page.locator('.surgeon-card').first().waitFor();
    await inBothThemes(async () => expect(await lowContrast('.surgeon-directory')).toEqual([]));
    for (const theme of ['light', 'dark']) {
      await run.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await pictures('surgeon-directory', theme);
    }
    await run.page.locator('.surgeon-card').first().click();
    await inBothThemes(async () => expect(await lowContrast('.surgeon-sheet')).toEqual([]));
    for (const theme of ['light', 'dark']) {
      await run.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await pictures('surgeon-sheet', theme);
    }
    await run.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
    await run.page.locator('.surgeon-sheet-back').click();
  });

  test('the Templates import result with a problem, and its banner', async () => {
    await shell.open('Templates');
    const file = {
      version: '1.0',
      procedures: [
        { name: 'Contrast Check Procedure', subspecialty_name: 'Knee', shared_content: {}, surgeon_data: [], media: [] },
        // A picture whose data is not Base64: named among the problems.
        { name: 'Contrast Check Two', subspecialty_name: 'Knee', shared_content: {}, surgeon_data: [], media: [{ export_key: 1, file_name: 'broken.png', context: 'xrays', data: '%%%', image_annotation: null, doc_annotations: [] }] },
      ],
    };
    const chooser = run.page.waitForEvent('filechooser');
    await run.page.getByRole('button', { name: '↑ Import Templates or Catalog' }).click();
    await (await chooser).setFiles({ name: 'contrast.slvt', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(file)) });
    await run.page.getByRole('region', { name: 'Import result' }).waitFor();
    expect(await run.page.locator('.tpl-result.has-problems').count()).toBe(1);
    await inBothThemes(async () => {
      expect(await lowContrast('.tpl-result')).toEqual([]);
      expect(await lowContrast('.templates-page')).toEqual([]);
    });
    for (const theme of ['light', 'dark']) {
      await run.page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await pictures('templates-result', theme);
    }
  });
});
