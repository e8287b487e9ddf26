/**
 * A list of rows that draws, once it is long, only the rows in and near the
 * visible part of the scrolling panel around it. The panel scrolls as before
 * (the list is one tall block inside it); rows are measured as they are drawn.
 *
 * Besides the visible rows, the focused row, the row to reveal and any row
 * named in `keep` (a row being dragged) stay mounted, so focus and a drag
 * survive scrolling. ↑/↓/Home/End move the focus from row to row, scrolling
 * the next one into view, so the keyboard reaches every row.
 */
import { defaultRangeExtractor, useVirtualizer, type Range, type Virtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactElement, type ReactNode } from 'react';
import { useStyleRules } from './styleRules';

/** Lists of more rows than this are windowed; shorter ones are drawn whole (about two panels of rows, with the overscan). */
export const WINDOW_FROM = 50;

/** How far beyond each edge of the panel rows are drawn, in pixels: about a dozen sidebar rows, fewer tall cards. */
const OVERSCAN_PX = 340;

/** The rows to draw beyond each edge: OVERSCAN_PX over the mean first guess of the first rows' heights, at least 2. */
function overscanRows<T>(rows: readonly T[], estimate: (row: T) => number): number {
  const sample = Math.min(rows.length, 20);
  let sum = 0;
  for (let i = 0; i < sample; i++) sum += estimate(rows[i]);
  return sample === 0 || sum <= 0 ? 2 : Math.max(2, Math.round(OVERSCAN_PX / (sum / sample)));
}

/**
 * Every row's look but its offset, as rules: written inline on each row it is parsed again for every row drawn.
 * A row holds its children's margins, so its measured height is the height it takes; a windowed list places
 * its rows itself.
 */
const RULES = [
  '.windowed-row { display: flow-root; }',
  '.windowed-rows[data-windowed] { position: relative; }',
  '.windowed-rows[data-windowed] > .windowed-row { position: absolute; top: 0; left: 0; width: 100%; }',
].join('\n');

export interface WindowedRowsProps<T> {
  rows: readonly T[];
  rowKey: (row: T) => string;
  /** A first guess of a row's height in pixels, before it is measured. */
  estimate: (row: T) => number;
  /**
   * Draws a row. Called again for a row only when one of the row's own fields
   * or this function changed, or (when it takes the index) the row's index.
   */
  render: (row: T, index: number) => ReactNode;
  /** Data attributes of a row's wrapper (e.g. the block it belongs to). */
  rowData?: (row: T) => Record<`data-${string}`, string> | undefined;
  /** Rows kept mounted wherever the panel is scrolled (e.g. the row being dragged). */
  keep?: readonly (string | null | undefined)[];
  /** The key of a row to bring into view when it (or the panel's size) changes. */
  reveal?: string | null;
  /** A sticky element of the panel drawn over the list's foot (a footer): revealed rows go above it. */
  coveredBy?: string;
  className?: string;
  role?: string;
  'aria-label'?: string;
  /** Windowing starts above this many rows. */
  windowFrom?: number;
}

/** The nearest ancestor that scrolls vertically, or null. */
function scrollParent(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return null;
}

/** The mounted row of that index: the rows are the list's children, in order (a window holds a run of them). */
function rowAt(list: HTMLElement | null, index: number): HTMLElement | null {
  if (!list) return null;
  const wanted = String(index);
  const direct = list.children[index] as HTMLElement | undefined;
  if (direct?.dataset.index === wanted) return direct;
  for (const child of list.children) if ((child as HTMLElement).dataset.index === wanted) return child as HTMLElement;
  return null;
}

/** The element the keyboard lands on in a row: the row itself when focusable, else its first focusable part. */
function focusTarget(row: Element | null): HTMLElement | null {
  if (!row) return null;
  const own = row.firstElementChild as HTMLElement | null;
  if (own?.matches('[tabindex="0"], button')) return own;
  return row.querySelector<HTMLElement>('[tabindex="0"], button');
}

const MOVES: Record<string, (i: number, n: number) => number> = {
  ArrowDown: (i, n) => Math.min(n - 1, i + 1),
  ArrowUp: (i) => Math.max(0, i - 1),
  Home: () => 0,
  End: (_, n) => n - 1,
};

/** Whether two rows hold the same values, field by field. */
function sameFields(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return ka.every((k) => ra[k] === rb[k]);
}

/** A row as last drawn: what it was drawn from, its content and its element. */
interface DrawnRow {
  row: unknown;
  index: number;
  /** Its offset in the windowed list, or -1 when the list is drawn whole. */
  offset: number;
  render: (row: never, index: number) => ReactNode;
  rowData: unknown;
  body: ReactNode;
  element: ReactElement;
}

/**
 * The rows' elements by key, kept from one render to the next. A row's content
 * is drawn again only when its input changed: one of the row's own fields, the
 * render function, or its index when the render takes the index. Its wrapper
 * is made again only when its place changed too. The same element tells React
 * that nothing under it changed, so an unchanged row costs no work at all.
 */
class RowElements {
  private last = new Map<string, DrawnRow>();
  private next = new Map<string, DrawnRow>();

  get<T>(
    key: string,
    row: T,
    index: number,
    offset: number,
    render: (row: T, index: number) => ReactNode,
    rowData: unknown,
    wrap: (body: ReactNode) => ReactElement,
  ): ReactElement {
    const was = this.last.get(key);
    const sameBody = was !== undefined && was.render === render && (was.index === index || render.length < 2) && sameFields(was.row, row);
    const body = sameBody ? was.body : render(row, index);
    const sameWrap = sameBody && was.index === index && was.offset === offset && was.rowData === rowData;
    const drawn: DrawnRow = sameWrap
      ? was
      : { row, index, offset, render: render as DrawnRow['render'], rowData, body, element: wrap(body) };
    this.next.set(key, drawn);
    return drawn.element;
  }

  /** Ends a render: the rows it drew are the ones kept. */
  done(): void {
    this.last = this.next;
    this.next = new Map();
  }
}

/**
 * A row's height without reading the layout: the resize observer's size once
 * the browser has laid the row out, else the size known for its key, else the
 * estimate.
 */
function measureRow(el: Element, entry: ResizeObserverEntry | undefined, v: Virtualizer<HTMLElement, Element>): number {
  if (entry) {
    const box = entry.borderBoxSize?.[0];
    return box ? Math.round(box.blockSize) : (el as HTMLElement).offsetHeight;
  }
  const index = v.indexFromElement(el);
  return v.itemSizeCache.get(v.options.getItemKey(index)) ?? v.options.estimateSize(index);
}

export function WindowedRows<T>({
  rows,
  rowKey,
  estimate,
  render,
  rowData,
  keep = [],
  reveal = null,
  coveredBy,
  className,
  role,
  'aria-label': label,
  windowFrom = WINDOW_FROM,
}: WindowedRowsProps<T>) {
  useStyleRules('windowed-rows', RULES);
  const list = useRef<HTMLDivElement>(null);
  // Looked up once mounted: undefined until then, null when nothing around the list scrolls.
  const [scroller, setScroller] = useState<HTMLElement | null | undefined>(undefined);
  const [margin, setMargin] = useState(0);
  const [inset, setInset] = useState(0);
  const [focused, setFocused] = useState<string | null>(null);
  const [pending, setPending] = useState<string | null>(null);
  // Without a scrolling panel around it every row is drawn.
  const windowed = rows.length > windowFrom && scroller !== null;

  const keys = useMemo(() => rows.map(rowKey), [rows, rowKey]);
  // Held for the component's life; what it holds is a pure function of the rows drawn (a cache).
  const [elements] = useState(() => new RowElements());
  const indexOf = useMemo(() => new Map(keys.map((k, i) => [k, i])), [keys]);
  const kept = [focused, pending, reveal, ...keep]
    .map((k) => (k == null ? undefined : indexOf.get(k)))
    .filter((i): i is number => i !== undefined);
  const keptSignature = kept.join(',');

  // Where the list starts inside the panel, and how much of the panel's foot a sticky footer covers:
  // read when the list mounts, then whenever the list, the panel or the footer changes size (after the
  // browser's own layout, so a new set of rows does not force one).
  const measureFrame = useCallback(() => {
    const panel = scroller;
    if (!panel || !list.current) return;
    const top = list.current.getBoundingClientRect().top - panel.getBoundingClientRect().top + panel.scrollTop;
    setMargin((m) => (Math.abs(top - m) >= 1 ? top : m));
    const cover = coveredBy ? panel.querySelector<HTMLElement>(coveredBy) : null;
    const covered = cover ? cover.getBoundingClientRect().height : 0;
    setInset((i) => (Math.abs(covered - i) >= 1 ? covered : i));
  }, [scroller, coveredBy]);
  useLayoutEffect(() => {
    if (scroller === undefined) {
      setScroller(scrollParent(list.current));
      return;
    }
    measureFrame();
  }, [scroller, measureFrame]);
  useEffect(() => {
    if (!scroller || !list.current || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measureFrame());
    observer.observe(list.current);
    observer.observe(scroller);
    const cover = coveredBy ? scroller.querySelector<HTMLElement>(coveredBy) : null;
    if (cover) observer.observe(cover);
    return () => observer.disconnect();
  }, [scroller, coveredBy, measureFrame]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      const extra = keptSignature ? keptSignature.split(',').map(Number) : [];
      return extra.length === 0 ? shown : [...new Set([...shown, ...extra])].sort((a, b) => a - b);
    },
    [keptSignature],
  );

  const overscan = useMemo(() => overscanRows(rows, estimate), [rows, estimate]);
  // The virtualizer's functions change with its state; this component passes none of them to memoized children.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    // Kept on while the panel is known, however few the rows: switched off and on as a search shrinks and
    // grows the list, it would forget the rows' sizes and read the panel's size (a forced layout) each time,
    // and a list growing into a window would start from no size at all, dropping every row it drew (the
    // focused one too) for one render.
    enabled: windowed || Boolean(scroller),
    getScrollElement: () => scroller ?? null,
    estimateSize: (i) => estimate(rows[i]),
    getItemKey: (i) => keys[i],
    overscan,
    initialOffset: () => scroller?.scrollTop ?? 0,
    scrollMargin: margin,
    scrollPaddingEnd: inset + 4,
    rangeExtractor,
    measureElement: measureRow,
  });

  /** Scrolls row `index` into the panel, above the covering footer. */
  const bringIntoView = useCallback(
    (index: number) => {
      if (windowed) {
        virtualizer.scrollToIndex(index, { align: 'auto' });
        return;
      }
      const row = rowAt(list.current, index);
      row?.scrollIntoView?.({ block: 'nearest' });
      const panel = scroller ?? null;
      const cover = coveredBy && panel ? panel.querySelector<HTMLElement>(coveredBy) : null;
      if (!row || !panel || !cover) return;
      const under = row.getBoundingClientRect().bottom - cover.getBoundingClientRect().top;
      if (under > 0) panel.scrollTop += under + 4;
    },
    [windowed, virtualizer, scroller, coveredBy],
  );

  // The row to reveal comes into view when it changes and when the window changes size.
  const revealIndex = reveal == null ? undefined : indexOf.get(reveal);
  const showReveal = useRef<() => void>(() => undefined);
  useEffect(() => {
    showReveal.current = () => revealIndex !== undefined && bringIntoView(revealIndex);
  });
  useEffect(() => {
    if (revealIndex === undefined || scroller === undefined) return;
    const show = () => showReveal.current();
    show();
    window.addEventListener('resize', show);
    return () => window.removeEventListener('resize', show);
    // A new index for the same row (rows added above it) need not scroll again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reveal, scroller, revealIndex === undefined]);

  // A row the keyboard moved to is focused once it is mounted.
  useEffect(() => {
    if (pending == null) return;
    const index = indexOf.get(pending);
    if (index === undefined) {
      setPending(null);
      return;
    }
    const target = focusTarget(rowAt(list.current, index));
    if (!target) return;
    target.focus({ preventScroll: true });
    bringIntoView(index);
    setPending(null);
  }, [pending, indexOf, bringIntoView]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const move = MOVES[e.key];
    if (!move || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const target = e.target as HTMLElement;
    if (target.closest('input, textarea, select, [contenteditable="true"]')) return;
    const row = target.closest<HTMLElement>('[data-index]');
    if (!row || row.parentElement !== list.current) return;
    e.preventDefault();
    const next = move(Number(row.dataset.index), rows.length);
    setPending(keys[next] ?? null);
  };

  const onFocus = (e: { target: EventTarget }) => {
    const row = (e.target as HTMLElement).closest<HTMLElement>('[data-index]');
    const key = row && row.parentElement === list.current ? (keys[Number(row.dataset.index)] ?? null) : null;
    if (key !== focused) setFocused(key);
  };

  const classes = ['windowed-rows', className].filter(Boolean).join(' ');
  if (!windowed) {
    const drawn = rows.map((row, i) =>
      elements.get(keys[i], row, i, -1, render, rowData, (body) => (
        <div key={keys[i]} data-index={i} className="windowed-row" {...rowData?.(row)}>
          {body}
        </div>
      )),
    );
    elements.done();
    return (
      <div ref={list} role={role} aria-label={label} className={classes} onKeyDown={onKeyDown} onFocus={onFocus}>
        {drawn}
      </div>
    );
  }
  const drawn = virtualizer.getVirtualItems().map((item) => {
    const row = rows[item.index];
    const offset = item.start - margin;
    return elements.get(String(item.key), row, item.index, offset, render, rowData, (body) => (
      <div
        key={item.key}
        data-index={item.index}
        ref={virtualizer.measureElement}
        className="windowed-row"
        {...rowData?.(row)}
        style={{ transform: `translateY(${offset}px)` }}
      >
        {body}
      </div>
    ));
  });
  elements.done();
  return (
    <div
      ref={list}
      role={role}
      aria-label={label}
      className={classes}
      data-windowed=""
      style={{ height: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
    >
      {drawn}
    </div>
  );
}
