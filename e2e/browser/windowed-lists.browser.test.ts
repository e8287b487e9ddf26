// The sidebar's procedure tree over 1,000 procedures in headless Chromium
// (the test build's host page, its vault in the page): only a window of the
// rows is mounted, yet the keyboard reaches the last row and back, the open
// procedure is scrolled into the panel, and a drop onto a row that had to be
// scrolled to still reorders the specialty. Needs a build made with
// SELVANE_TEST_HOSTS=1 (dist/test-host.html).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openHostPage, until as untilIn, type HostPage } from './harness';

let host: HostPage;
let page: Page;

const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? '');
const mountedEntries = () => page.locator('.tree-proc').count();
const panelScroll = () => page.evaluate(() => document.querySelector('.sidebar-panel')!.scrollTop);

const until = <T>(what: string, probe: () => Promise<T>, want: T) => untilIn(page, what, probe, want);

beforeAll(async () => {
  host = await openHostPage('SidebarLists?list=procedures&procedures=1000', '[data-bench-ready]');
  page = host.page;
  await page.locator('.tree-proc').first().waitFor();
}, 120000);

afterAll(async () => {
  await host?.close();
});

describe('the procedure tree over 1,000 procedures', () => {
  test('mounts only a window of its rows', async () => {
    const total = await page.evaluate(() => {
      const store = (window as unknown as { __selvaneStore: { getState(): { procedures: unknown[] } } }).__selvaneStore;
      return store.getState().procedures.length;
    });
    expect(total).toBe(1000);
    const mounted = await mountedEntries();
    expect(mounted).toBeGreaterThan(10);
    expect(mounted).toBeLessThan(120);
  });

  test('↓, End and ↑ move the focus row by row, to the last row and back, scrolling as they go', async () => {
    await page.locator('.tree-proc').first().focus();
    const first = await focusedText();
    await page.keyboard.press('ArrowDown');
    await until('the second entry focused', focusedText, 'Hip procedure 0-1');
    expect(first).toBe('Knee procedure 0-0');

    await page.keyboard.press('End');
    // The last row: the last entry of the last specialty.
    await until('the last entry focused', focusedText, 'Spine procedure 9-87');
    expect(await panelScroll()).toBeGreaterThan(10000);
    expect(await mountedEntries()).toBeLessThan(120);
    // It lies inside the panel, above the footer's buttons.
    const placed = await page.evaluate(() => {
      const entry = document.activeElement!.getBoundingClientRect();
      const panel = document.querySelector('.sidebar-panel')!.getBoundingClientRect();
      const footer = document.querySelector('.catalogue-footer')!.getBoundingClientRect();
      return entry.top >= panel.top && entry.bottom <= footer.top + 1;
    });
    expect(placed).toBe(true);

    await page.keyboard.press('ArrowUp');
    await until('the entry above focused', focusedText, 'Ankle procedure 9-86');
    await page.keyboard.press('Home');
    await until('the first row focused', focusedText, '▶KNEE SURGERY200');
    await until(
      'the first row inside the panel again',
      () =>
        page.evaluate(() => {
          const row = document.activeElement!.getBoundingClientRect();
          const panel = document.querySelector('.sidebar-panel')!.getBoundingClientRect();
          return row.top >= panel.top && row.bottom <= panel.bottom;
        }),
      true,
    );
    expect(await panelScroll()).toBeLessThan(100);
  });

  test('the open procedure is scrolled into the panel and stays mounted', async () => {
    await page.evaluate(() => {
      const store = (window as unknown as { __selvaneStore: { setState(s: object): void } }).__selvaneStore;
      store.setState({ selectedProcId: 'p8_50', activeNav: 'procedures' });
    });
    await until('the open entry selected', () => page.evaluate(() => document.querySelector('.tree-proc.selected')?.textContent ?? null), 'Foot procedure 8-50');
    await until(
      'the open entry inside the panel',
      () =>
        page.evaluate(() => {
          const entry = document.querySelector('.tree-proc.selected')!.getBoundingClientRect();
          const panel = document.querySelector('.sidebar-panel')!.getBoundingClientRect();
          return entry.top >= panel.top && entry.bottom <= panel.bottom;
        }),
      true,
    );
  });

  test('dragging the first entry of a specialty onto its last, scrolled to during the drag, reorders the specialty', async () => {
    await page.evaluate(() => (document.querySelector('.sidebar-panel')!.scrollTop = 0));
    await until('the first entry mounted', () => page.locator('.tree-proc', { hasText: /^Knee procedure 0-0$/ }).count(), 1);
    // The drag starts on the first entry; the panel then scrolls to the specialty's last one.
    await page.evaluate(() => {
      const dt = new DataTransfer();
      (window as unknown as { __drag: DataTransfer }).__drag = dt;
      const from = [...document.querySelectorAll('.tree-proc')].find((e) => e.textContent === 'Knee procedure 0-0')!;
      from.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: dt }));
    });
    const target = 'Pelvis procedure 0-199';
    const mounted = (name: string) => page.evaluate((n) => [...document.querySelectorAll('.tree-proc')].some((e) => e.textContent === n), name);
    for (let step = 0; step < 100 && !(await mounted(target)); step++) {
      await page.evaluate(() => (document.querySelector('.sidebar-panel')!.scrollTop += 300));
      await page.waitForFunction(() => true);
    }
    await until('the last entry of the specialty mounted', () => page.locator('.tree-proc', { hasText: new RegExp(`^${target}$`) }).count(), 1);
    await page.evaluate((name) => {
      const dt = (window as unknown as { __drag: DataTransfer }).__drag;
      const fire = (el: Element, type: string) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
      const to = [...document.querySelectorAll('.tree-proc')].find((e) => e.textContent === name)!;
      const from = [...document.querySelectorAll('.tree-proc')].find((e) => e.textContent === 'Knee procedure 0-0');
      if (!from) throw new Error('the dragged entry was unmounted during the drag');
      fire(to, 'dragenter');
      fire(to, 'dragover');
      fire(to, 'drop');
      fire(from, 'dragend');
    }, target);
    // The dragged entry now follows the target, as the last of the 200.
    await until(
      'the dragged entry last of its specialty',
      () =>
        page.evaluate(() => {
          const rows = [...document.querySelectorAll<HTMLElement>('[data-subspecialty="sub0"] .tree-proc')].map((e) => e.textContent);
          return rows.slice(-2);
        }),
      ['Pelvis procedure 0-199', 'Knee procedure 0-0'],
    );
    const order = await page.evaluate(() => {
      const store = (window as unknown as { __selvaneStore: { getState(): { procedures: { id: string; subspecialty_id: string }[] } } }).__selvaneStore;
      const ids = store.getState().procedures.filter((p) => p.subspecialty_id === 'sub0').map((p) => p.id);
      return { count: ids.length, first: ids[0], last: ids.at(-1) };
    });
    expect(order).toEqual({ count: 200, first: 'p0_1', last: 'p0_0' });
    host.run.assertClean();
  });
});
