// The procedure list over 1,000 procedures in headless Chromium (the test
// build's host page): a search that expands every group mounts only a window
// of its rows, the keyboard still reaches the last row and back, each group
// still reads as one card, and the search field keeps the focus as it narrows
// the list. Needs a build made with SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openHostPage, until as untilIn, type HostPage } from './harness';

let host: HostPage;
let page: Page;

const focused = () => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');
const mountedRows = () => page.locator('.list-row').count();
const firstHeader = () =>
  page.evaluate(() => {
    const h = document.querySelector('.list-group-header');
    return [h?.getAttribute('aria-label'), h?.getAttribute('aria-expanded')];
  });
const scrolled = () => page.evaluate(() => document.querySelector('.content-pane')!.scrollTop);

const until = <T>(what: string, probe: () => Promise<T>, want: T) => untilIn(page, what, probe, want);

beforeAll(async () => {
  host = await openHostPage('ProcedureList?procedures=1000', '[data-bench-ready]');
  page = host.page;
  await page.locator('.list-group-header').first().waitFor();
}, 120000);

afterAll(async () => {
  await host?.close();
});

describe('the procedure list over 1,000 procedures', () => {
  test('a search that opens every group mounts only a window of rows; the field keeps the focus', async () => {
    const field = page.getByRole('textbox', { name: 'Search procedures' });
    await until('the search field focused', focused, 'Search procedures');
    await field.pressSequentially('procedure');
    // Only the lines in view are mounted: the first group's header and rows.
    await until('the first group open', firstHeader, ['Knee Surgery, 100 procedures', 'true']);
    const mounted = await mountedRows();
    expect(mounted).toBeGreaterThan(5);
    expect(mounted).toBeLessThan(120);
    expect(await focused()).toBe('Search procedures');
    await field.pressSequentially(' 3-33');
    await until('the rows narrowed', () => page.locator('.list-row-name').allTextContents(), [
      'Knee procedure 3-330',
      'Hip procedure 3-331',
      'Shoulder procedure 3-332',
      'Elbow procedure 3-333',
      'Wrist procedure 3-334',
      'Ankle procedure 3-335',
      'Spine procedure 3-336',
      'Hand procedure 3-337',
      'Foot procedure 3-338',
      'Pelvis procedure 3-339',
    ]);
    expect(await focused()).toBe('Search procedures');
    // One card: the header opens it, the last row closes it.
    const card = await page.evaluate(() => {
      const parts = [...document.querySelectorAll('.list-part')].map((p) => p.className);
      return { first: parts[0], last: parts.at(-1) };
    });
    expect(card).toEqual({ first: 'list-part first', last: 'list-part last' });
    await field.fill('procedure');
    await until('the first group open again', firstHeader, ['Knee Surgery, 100 procedures', 'true']);
  });

  test('↓, End and ↑ move the focus line by line, to the last row and back, scrolling as they go', async () => {
    await page.locator('.list-group-header').first().focus();
    await page.keyboard.press('ArrowDown');
    await until('the first row focused', () => page.evaluate(() => document.activeElement?.textContent ?? ''), 'Knee procedure 0-0');
    await page.keyboard.press('End');
    await until('the last row focused', () => page.evaluate(() => document.activeElement?.textContent ?? ''), 'Pelvis procedure 9-999');
    expect(await scrolled()).toBeGreaterThan(20000);
    expect(await mountedRows()).toBeLessThan(120);
    const inside = await page.evaluate(() => {
      const row = document.activeElement!.getBoundingClientRect();
      const pane = document.querySelector('.content-pane')!.getBoundingClientRect();
      return row.top >= pane.top && row.bottom <= pane.bottom;
    });
    expect(inside).toBe(true);
    await page.keyboard.press('ArrowUp');
    await until('the row above focused', () => page.evaluate(() => document.activeElement?.textContent ?? ''), 'Foot procedure 9-998');
    await page.keyboard.press('Home');
    await until('the first header focused', focused, 'Knee Surgery, 100 procedures');
    // Enter on a focused header still closes its group.
    await page.keyboard.press('Enter');
    await until('the first group closed', () => page.locator('.list-group-header').first().getAttribute('aria-expanded'), 'false');
    host.run.assertClean();
  });

  test('Enter on a header that opens the list past the window keeps the header, and the focus on it', async () => {
    await page.getByRole('textbox', { name: 'Search procedures' }).fill('');
    await until('every group closed', () => page.locator('.list-group-header[aria-expanded="true"]').count(), 0);
    // Ten headers are drawn whole; the hundred rows of the first group make the list a window.
    const header = page.locator('.list-group-header').first();
    await header.focus();
    await page.evaluate(() => ((window as unknown as { openedFrom: Element | null }).openedFrom = document.activeElement));
    await page.keyboard.press('Enter');
    await until('the first group open', firstHeader, ['Knee Surgery, 100 procedures', 'true']);
    await until('the window mounted', async () => (await mountedRows()) > 5, true);
    expect(await focused()).toBe('Knee Surgery, 100 procedures');
    expect(await page.evaluate(() => (window as unknown as { openedFrom: Element | null }).openedFrom === document.activeElement)).toBe(true);
    host.run.assertClean();
  });
});
