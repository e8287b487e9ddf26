// @vitest-environment node
// The same figures in a real browser engine: the helpers bundled as the app
// bundles them and run in Debian's Chromium (headless, through playwright-core).
// Skipped when Chromium is not installed.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build, type Rollup } from 'vite';
import { expect, it } from 'vitest';
import { figure, type Timing } from './input';

const CHROMIUM = process.env.SELVANE_CHROMIUM ?? '/usr/bin/chromium';

async function bundle(): Promise<string> {
  const out = (await build({
    configFile: false,
    logLevel: 'silent',
    build: {
      write: false,
      minify: true,
      lib: { entry: fileURLToPath(new URL('./page-entry.ts', import.meta.url)), formats: ['iife'], name: 'SelvaneTextBench' },
    },
  })) as Rollup.RollupOutput[] | Rollup.RollupOutput;
  const chunk = (Array.isArray(out) ? out[0] : out).output.find((o) => o.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('the bundle has no code');
  return chunk.code;
}

it.skipIf(!existsSync(CHROMIUM))('rich-text helpers on a 100 KB text, in Chromium', async () => {
  const code = await bundle();
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  try {
    const page = await browser.newPage();
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ content: code });
    const result = await page.evaluate(
      () => (window as unknown as { SelvaneTextBench: { run(): { sanitize: Timing; plain: Timing; cleanedScript: boolean; textLength: number } } }).SelvaneTextBench.run(),
    );
    figure('Chromium: sanitizeHtml', result.sanitize);
    figure('Chromium: htmlToPlainText', result.plain);
    expect(result.cleanedScript).toBe(false);
    expect(result.textLength).toBeGreaterThan(0);
  } finally {
    await browser.close();
  }
});
