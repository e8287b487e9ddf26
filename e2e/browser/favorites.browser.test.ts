// The favorites with 200 starred procedures in headless Chromium (the test
// build's shell host, its vault in the page): the page and the sidebar's list
// mount only the rows in view, the keyboard still reaches the last starred
// procedure, and "Unstar" on a row far down removes that one. Needs a build
// made with SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openHostPage, type HostPage } from './harness';

let host: HostPage;
let page: Page;

const favoritesCount = () => page.evaluate(() => (window as unknown as { selvaneStore: { getState(): { favorites: unknown[] } } }).selvaneStore.getState().favorites.length);

beforeAll(async () => {
  host = await openHostPage('AppShell?procedures=250&surgeons=20&favorites=200', '[data-host-ready]', 120000);
  page = host.page;
  await page.getByRole('link', { name: 'Favorites' }).click();
  await page.locator('.favorites-page .favorite-row').first().waitFor();
}, 180000);

afterAll(async () => {
  await host?.close();
});

describe('200 favorites', () => {
  test('the page and the sidebar list mount only a window of their rows', async () => {
    expect(await favoritesCount()).toBe(200);
    await expect.poll(() => page.locator('.favorites-page').textContent()).toContain('200 starred procedures');
    for (const rows of [page.locator('.favorites-page .favorite-row'), page.getByRole('list', { name: 'Starred Procedures' }).getByRole('listitem')]) {
      const mounted = await rows.count();
      expect(mounted).toBeGreaterThan(5);
      expect(mounted).toBeLessThan(120);
    }
  });

  test('End in the sidebar list reaches the last starred procedure', async () => {
    const last = await page.evaluate(() => {
      const s = (window as unknown as { selvaneStore: { getState(): { favorites: { procId: string }[]; procedures: { id: string; name: string }[] } } }).selvaneStore.getState();
      const id = s.favorites.at(-1)!.procId;
      return s.procedures.find((p) => p.id === id)!.name;
    });
    const list = page.getByRole('list', { name: 'Starred Procedures' });
    await list.getByRole('listitem').first().focus();
    await page.keyboard.press('End');
    await expect.poll(() => page.evaluate(() => document.activeElement?.querySelector('.favorite-name')?.textContent ?? '')).toBe(last);
  });

  test('"Unstar" on a row scrolled to removes that favorite', async () => {
    const scroller = await page.evaluateHandle(() => {
      let p = document.querySelector('.favorites-page')?.parentElement ?? null;
      while (p && !['auto', 'scroll'].includes(getComputedStyle(p).overflowY)) p = p.parentElement;
      return p;
    });
    await scroller.evaluate((el) => el && (el.scrollTop = el.scrollHeight));
    const row = page.locator('.favorites-page .favorite-row').last();
    await expect.poll(() => row.locator('.list-row-name-text').textContent()).toBeTruthy();
    const name = await row.locator('.list-row-name-text').textContent();
    await row.getByRole('button', { name: 'Unstar' }).click();
    await expect.poll(favoritesCount).toBe(199);
    await expect.poll(() => page.locator('.favorites-page').textContent()).toContain('199 starred procedures');
    expect(await page.locator('.favorites-page .list-row-name-text', { hasText: new RegExp(`^${name}$`) }).count()).toBe(0);
    host.run.assertClean();
  });
});
