// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, unmountAll } from './testing/dom';
import { WindowedRows } from './WindowedRows';

interface Row {
  id: string;
  name: string;
}

const rowKey = (r: Row) => r.id;
const estimate = () => 20;
const rowsOf = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ id: `r${from + i}`, name: `Row ${from + i}` }));
/** New objects holding the same values, as a list rebuilt on a keystroke has. */
const rebuilt = (rows: Row[]) => rows.map((r) => ({ ...r }));

// The panel is 300 px tall (jsdom lays nothing out).
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.hasAttribute('data-panel') ? 300 : 0;
  });
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

// Drawn whole (nothing scrolls around it) and windowed in a scrolling panel.
const PLACES = [
  { place: 'drawn whole', wrap: (list: React.ReactNode) => <div>{list}</div> },
  { place: 'windowed in a panel', wrap: (list: React.ReactNode) => <div data-panel="" style={{ overflowY: 'auto', height: 300 }}>{list}</div> },
];

describe.each(PLACES)('rows $place', ({ wrap }) => {
  it('draws again only the rows whose fields changed, or whose index changed when the render takes it', () => {
    const drawn: string[] = [];
    const byRow = (r: Row) => {
      drawn.push(r.id);
      return <span>{r.name}</span>;
    };
    const byIndex = (r: Row, i: number) => {
      drawn.push(r.id);
      return <span>{`${i + 1}. ${r.name}`}</span>;
    };
    const rows = rowsOf(200);
    const view = mount(wrap(<WindowedRows rows={rows} rowKey={rowKey} estimate={estimate} render={byRow} />));
    const first = drawn.length;
    expect(first).toBeGreaterThan(5);

    drawn.length = 0;
    const renamed = rebuilt(rows);
    renamed[1] = { id: 'r1', name: 'Renamed' };
    view.rerender(wrap(<WindowedRows rows={renamed} rowKey={rowKey} estimate={estimate} render={byRow} />));
    expect(drawn).toEqual(['r1']);
    expect(view.container.textContent).toContain('Renamed');

    // Without the first row every index moves: the index-taking render draws the rows again, the other does not.
    view.rerender(wrap(<WindowedRows rows={renamed} rowKey={rowKey} estimate={estimate} render={byIndex} />));
    drawn.length = 0;
    view.rerender(wrap(<WindowedRows rows={rebuilt(renamed.slice(1))} rowKey={rowKey} estimate={estimate} render={byIndex} />));
    expect(drawn.length).toBe(view.container.querySelectorAll('[data-index]').length);
    expect(view.container.textContent).toContain('1. Renamed');
    view.rerender(wrap(<WindowedRows rows={renamed.slice(1)} rowKey={rowKey} estimate={estimate} render={byRow} />));
    drawn.length = 0;
    const shown = new Set([...view.container.querySelectorAll('[data-index]')].map((el) => el.textContent));
    view.rerender(wrap(<WindowedRows rows={rebuilt(renamed.slice(2))} rowKey={rowKey} estimate={estimate} render={byRow} />));
    // Only a row coming into the window is drawn.
    expect(drawn.filter((id) => shown.has(`Row ${id.slice(1)}`))).toEqual([]);
    expect(view.container.querySelector('[data-index="0"]')!.textContent).toBe('Row 2');
  });
});

describe.each(PLACES)('row looks, $place', ({ wrap }) => {
  it('come from one sheet of rules: a row carries at most its offset inline', () => {
    const view = mount(wrap(<WindowedRows rows={rowsOf(200)} rowKey={rowKey} estimate={estimate} render={(r: Row) => <span>{r.name}</span>} />));
    const rows = [...view.container.querySelectorAll<HTMLElement>('[data-index]')];
    expect(rows.length).toBeGreaterThan(5);
    for (const row of rows) expect([...row.style].filter((p) => p !== 'transform')).toEqual([]);
    const list = view.container.querySelector<HTMLElement>('.windowed-rows')!;
    expect([...list.style].filter((p) => p !== 'height')).toEqual([]);
    expect(document.querySelectorAll('style[data-style-rules="windowed-rows"]')).toHaveLength(1);
  });
});

describe('rows windowed in a panel', () => {
  // About the same depth of rows beyond the panel's foot whatever their height: a dozen short rows, a few tall cards.
  it.each([
    { rows: 'short rows', height: 20 },
    { rows: 'tall cards', height: 130 },
  ])('draws a few hundred pixels of $rows beyond the panel', ({ height }) => {
    const view = mount(
      <div data-panel="" style={{ overflowY: 'auto', height: 300 }}>
        <WindowedRows rows={rowsOf(300)} rowKey={rowKey} estimate={() => height} render={(r: Row) => <span>{r.name}</span>} />
      </div>,
    );
    const drawn = view.container.querySelectorAll('[data-index]').length;
    const beyond = (drawn - Math.ceil(300 / height)) * height;
    expect(beyond).toBeGreaterThanOrEqual(2 * height);
    expect(beyond).toBeGreaterThanOrEqual(200);
    expect(beyond).toBeLessThanOrEqual(400 + height);
  });

  it('draws a new set of rows without reading the layout (sizes come from the resize observer)', () => {
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect');
    const height = vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get');
    const list = (rows: Row[]) => (
      <div data-panel="" style={{ overflowY: 'auto', height: 300 }}>
        <WindowedRows rows={rows} rowKey={rowKey} estimate={estimate} render={(r: Row) => <span>{r.name}</span>} />
      </div>
    );
    const view = mount(list(rowsOf(200)));
    expect(view.container.querySelector('[data-windowed]')).not.toBeNull();
    rect.mockClear();
    height.mockClear();
    // A search that leaves other rows: every drawn row is new.
    view.rerender(list(rowsOf(150, 1000)));
    expect(view.container.querySelector('[data-index="0"]')!.textContent).toBe('Row 1000');
    expect(rect).not.toHaveBeenCalled();
    expect(height).not.toHaveBeenCalled();
  });

  it('reads no layout while a search narrows the list below the window and widens it again', () => {
    const list = (rows: Row[]) => (
      <div data-panel="" style={{ overflowY: 'auto', height: 300 }}>
        <WindowedRows rows={rows} rowKey={rowKey} estimate={estimate} render={(r: Row) => <span>{r.name}</span>} />
      </div>
    );
    const view = mount(list(rowsOf(200)));
    const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get');
    const top = vi.spyOn(Element.prototype, 'scrollTop', 'get');
    for (const rows of [rowsOf(10, 500), rowsOf(200), rowsOf(3), rowsOf(120, 900)]) {
      view.rerender(list(rows));
      const drawn = view.container.querySelectorAll('[data-index]');
      expect(drawn[0].textContent).toBe(rows[0].name);
      expect(view.container.querySelector('[data-windowed]') !== null).toBe(rows.length > 50);
      if (rows.length > 50) expect(drawn.length).toBeLessThan(rows.length);
    }
    expect(width).not.toHaveBeenCalled();
    expect(top).not.toHaveBeenCalled();
  });
});
