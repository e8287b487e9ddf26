// The Word card opened as the .html/.doc it is saved as, in Debian's Chromium:
// picture file names come from other devices and program members, and one
// holding quotes must stay text inside its attribute and run nothing.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { buildWordHtml } from './wordHtml';

// A 1x1 transparent PNG, so the picture loads and an injected onload would fire.
const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const HOSTILE = [`x.png" onload="window.__ran=(window.__ran||0)+1" data-x="`, `y.png' onload='window.__ran=(window.__ran||0)+1' data-y='`];

let context: BrowserContext;
let profile: string;

beforeAll(async () => {
  profile = mkdtempSync(join(tmpdir(), 'selvane-word-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.SELVANE_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});
afterAll(async () => {
  await context?.close();
  rmSync(profile, { recursive: true, force: true });
});

describe('the Word card in a browser', () => {
  it('a picture file name with double or single quotes stays the alt text and runs nothing', async () => {
    const html = buildWordHtml({
      procedure: { name: 'Total Knee' },
      surgeon: { name: 'Ana' },
      shared: null,
      override: null,
      steps: [],
      instruments: [],
      implants: [],
      images: HOSTILE.map((caption) => ({ dataUrl: PIXEL, caption, annotated: false })),
    });
    const page = await context.newPage();
    await page.setContent(html, { waitUntil: 'load' });
    const seen = await page.evaluate(() => ({
      ran: (window as unknown as { __ran?: number }).__ran ?? 0,
      alts: [...document.images].map((i) => i.getAttribute('alt')),
      loaded: [...document.images].map((i) => i.complete && i.naturalWidth > 0),
      extra: [...document.images].map((i) => i.getAttributeNames().filter((n) => n.startsWith('on') || n.startsWith('data-'))),
    }));
    expect(seen.loaded).toEqual([true, true]);
    expect(seen.ran).toBe(0);
    expect(seen.alts).toEqual(HOSTILE);
    expect(seen.extra).toEqual([[], []]);
    await page.close();
  });
});
