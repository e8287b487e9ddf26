// @vitest-environment jsdom
// The masonry board's measuring: when it reads the cards' heights (a layout
// read each) and that the cards land where those heights put them.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, unmountAll } from '../../ui/testing/dom';
import { GAP } from './layout';
import { MasonryGrid } from './Masonry';

// jsdom lays nothing out: the grid is 932 px wide (three columns), each card as tall as its data-height.
let gridWidth = 932;
const reads: string[] = [];
// The resize observers made, with what each watches: a test tells the grid's that its width changed.
let observers: { target: Element | null; notify: () => void }[] = [];
class FakeResizeObserver {
  private entry: { target: Element | null; notify: () => void };
  constructor(callback: () => void) {
    this.entry = { target: null, notify: callback };
    observers.push(this.entry);
  }
  observe(target: Element) {
    this.entry.target = target;
  }
  disconnect() {
    observers = observers.filter((o) => o !== this.entry);
  }
}
beforeEach(() => {
  gridWidth = 932;
  reads.length = 0;
  observers = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('masonry-grid') ? gridWidth : 0;
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    const card = this.querySelector<HTMLElement>('[data-height]');
    reads.push(card?.textContent ?? '');
    return { height: Number(card?.dataset.height ?? 0) } as DOMRect;
  });
});
afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const cards = (heights: number[], label = 'Card') =>
  heights.map((h, i) => (
    <div key={i} data-height={h}>
      {`${label} ${i + 1}`}
    </div>
  ));
const tops = (container: HTMLElement) => [...container.querySelectorAll<HTMLElement>('.masonry-item')].map((el) => el.style.top);

describe('masonry measuring', () => {
  it('reads each card once when it is drawn, not again when the placement pass moves it', () => {
    const view = mount(<MasonryGrid>{cards([100, 300, 200, 50])}</MasonryGrid>);
    expect(reads.sort()).toEqual(['Card 1', 'Card 2', 'Card 3', 'Card 4']);
    // In reading order: the fourth card starts the second line, under the first.
    expect(tops(view.container)).toEqual(['0px', '0px', '0px', `${100 + GAP}px`]);
  });

  it('reads the cards again for new content', () => {
    const view = mount(<MasonryGrid>{cards([100, 300, 200, 50])}</MasonryGrid>);
    reads.length = 0;
    view.rerender(<MasonryGrid>{cards([100, 300, 200, 50], 'Edited')}</MasonryGrid>);
    expect(reads.sort()).toEqual(['Edited 1', 'Edited 2', 'Edited 3', 'Edited 4']);
  });

  it('reads the cards again when the grid narrows to fewer columns, and places them by what it read', () => {
    const view = mount(<MasonryGrid>{cards([100, 300, 200, 50])}</MasonryGrid>);
    reads.length = 0;
    gridWidth = 620;
    act(() => observers.filter((o) => o.target?.classList.contains('masonry-grid')).forEach((o) => o.notify()));
    expect(reads.sort()).toEqual(['Card 1', 'Card 2', 'Card 3', 'Card 4']);
    // Two columns: the third card under the first, the fourth under the second.
    expect(tops(view.container)).toEqual(['0px', '0px', `${100 + GAP}px`, `${300 + GAP}px`]);
  });
});
