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
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';

/** Lists of more rows than this are windowed; shorter ones are drawn whole. */
export const WINDOW_FROM = 120;

const OVERSCAN = 12;

/** A row holds its children's margins, so its measured height is the height it takes. */
const ROW = { display: 'flow-root' } as const;

export interface WindowedRowsProps<T> {
  rows: readonly T[];
  rowKey: (row: T) => string;
  /** A first guess of a row's height in pixels, before it is measured. */
  estimate: (row: T) => number;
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
  const indexOf = useMemo(() => new Map(keys.map((k, i) => [k, i])), [keys]);
  const kept = [focused, pending, reveal, ...keep]
    .map((k) => (k == null ? undefined : indexOf.get(k)))
    .filter((i): i is number => i !== undefined);
  const keptSignature = kept.join(',');

  // Where the list starts inside the panel, and how much of the panel's foot a sticky footer covers.
  useLayoutEffect(() => {
    const panel = scroller === undefined ? scrollParent(list.current) : scroller;
    if (panel !== scroller) setScroller(panel);
    if (!panel || !list.current) return;
    const top = list.current.getBoundingClientRect().top - panel.getBoundingClientRect().top + panel.scrollTop;
    if (Math.abs(top - margin) >= 1) setMargin(top);
    const cover = coveredBy ? panel.querySelector<HTMLElement>(coveredBy) : null;
    const covered = cover ? cover.getBoundingClientRect().height : 0;
    if (Math.abs(covered - inset) >= 1) setInset(covered);
  }, [scroller, margin, inset, coveredBy, rows]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      const extra = keptSignature ? keptSignature.split(',').map(Number) : [];
      return extra.length === 0 ? shown : [...new Set([...shown, ...extra])].sort((a, b) => a - b);
    },
    [keptSignature],
  );

  // The virtualizer's functions change with its state; this component passes none of them to memoized children.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    enabled: windowed,
    getScrollElement: () => scroller ?? null,
    estimateSize: (i) => estimate(rows[i]),
    getItemKey: (i) => keys[i],
    overscan: OVERSCAN,
    scrollMargin: margin,
    scrollPaddingEnd: inset + 4,
    rangeExtractor,
  });

  /** Scrolls row `index` into the panel, above the covering footer. */
  const bringIntoView = useCallback(
    (index: number) => {
      if (windowed) {
        virtualizer.scrollToIndex(index, { align: 'auto' });
        return;
      }
      const row = list.current?.querySelector<HTMLElement>(`[data-index="${index}"]`);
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
    const target = focusTarget(list.current?.querySelector(`[data-index="${index}"]`) ?? null);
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
    return (
      <div ref={list} role={role} aria-label={label} className={classes} onKeyDown={onKeyDown} onFocus={onFocus}>
        {rows.map((row, i) => (
          <div key={keys[i]} data-index={i} className="windowed-row" style={ROW} {...rowData?.(row)}>
            {render(row, i)}
          </div>
        ))}
      </div>
    );
  }
  return (
    <div
      ref={list}
      role={role}
      aria-label={label}
      className={classes}
      data-windowed=""
      style={{ position: 'relative', height: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
    >
      {virtualizer.getVirtualItems().map((item) => (
        <div
          key={item.key}
          data-index={item.index}
          ref={virtualizer.measureElement}
          className="windowed-row"
          {...rowData?.(rows[item.index])}
          style={{ ...ROW, position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${item.start - margin}px)` }}
        >
          {render(rows[item.index], item.index)}
        </div>
      ))}
    </div>
  );
}
