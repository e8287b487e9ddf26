/**
 * The Overview's masonry board: `MasonryGrid` places its children in reading
 * order (layout.ts), each inside a `MasonryItem` that reports its height;
 * an `OverviewCard` tells the grid its span and can be resized by its handle.
 */
import {
  Children,
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react';
import { AUTO_SIZE, CARD_MIN_HEIGHT, GAP, heightChanged, masonryColumns, masonryLayout, readCardSize, resizedCard, writeCardSize, type CardSize } from './layout';

interface GridContext {
  columnCount: number;
  columnWidth: number;
  gap: number;
  setSpan(index: number, span: number): void;
  reportHeight(index: number, height: number): void;
}

const MasonryContext = createContext<GridContext | null>(null);
const ItemIndex = createContext<number>(-1);

export function useMasonry(): GridContext | null {
  return useContext(MasonryContext);
}

/** Follows an element's content width (0 until it is shown). */
function useWidth(): [(el: HTMLDivElement | null) => void, number] {
  const [width, setWidth] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    observer.current = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.current.observe(el);
  }, []);
  return [ref, width];
}

export interface MasonryGridProps {
  children?: ReactNode;
  /** Called after every placement pass (the benchmark counts them). */
  onLayout?: () => void;
}

export function MasonryGrid({ children, onLayout }: MasonryGridProps) {
  const [ref, width] = useWidth();
  const [spans, setSpans] = useState<Record<number, number>>({});
  const [heights, setHeights] = useState<Record<number, number>>({});
  // The same elements while the children are: a placement pass leaves the cards' contents as they are.
  const items = useMemo(() => Children.toArray(children).filter(Boolean), [children]);

  const setSpan = useCallback((index: number, span: number) => {
    // No span known counts as one column, as the placement takes it.
    setSpans((s) => ((s[index] ?? 1) === span ? s : { ...s, [index]: span }));
  }, []);
  const reportHeight = useCallback((index: number, height: number) => {
    setHeights((h) => (heightChanged(h[index], height) ? { ...h, [index]: height } : h));
  }, []);

  const layout = masonryLayout(
    width,
    items.map((_, i) => spans[i]),
    items.map((_, i) => heights[i]),
  );
  useLayoutEffect(() => onLayout?.());
  const { count: columnCount, width: columnWidth } = masonryColumns(width);
  const context = useMemo<GridContext>(
    () => ({ columnCount, columnWidth, gap: GAP, setSpan, reportHeight }),
    [columnCount, columnWidth, setSpan, reportHeight],
  );

  return (
    <div ref={ref} className="masonry-grid" style={{ position: 'relative', height: width > 0 ? layout.height : 0 }}>
      {width > 0 ? (
        <MasonryContext.Provider value={context}>
          {items.map((child, i) => (
            <MasonryItem key={i} index={i} place={layout.items[i]}>
              {child}
            </MasonryItem>
          ))}
        </MasonryContext.Provider>
      ) : null}
    </div>
  );
}

export function MasonryItem({ index, place, children }: { index: number; place: { left: number; top: number; width: number }; children: ReactNode }) {
  const grid = useMasonry();
  const box = useRef<HTMLDivElement | null>(null);
  const report = useCallback(() => {
    if (box.current) grid?.reportHeight(index, box.current.getBoundingClientRect().height);
  }, [grid, index]);
  // Measured before the first paint and whenever its content or width is new; a move to another place keeps
  // its height, so the placement pass that follows a measurement reads no layout (a change of its own, an
  // image loading or a card resized, reaches the grid through the resize observer).
  useLayoutEffect(() => report(), [report, children, place.width]);
  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => observer.disconnect();
  }, [report]);
  return (
    <div ref={box} className="masonry-item" style={{ position: 'absolute', left: place.left, top: place.top, width: place.width }}>
      <ItemIndex.Provider value={index}>{children}</ItemIndex.Provider>
    </div>
  );
}

export interface OverviewCardProps {
  title: string;
  children?: ReactNode;
  onViewMore?: () => void;
  /** Controls beside the title (they keep their own clicks). */
  headerExtra?: ReactNode;
  className?: string;
}

export function OverviewCard({ title, children, onViewMore, headerExtra, className }: OverviewCardProps) {
  const grid = useMasonry();
  const index = useContext(ItemIndex);
  const [size, setSize] = useState<CardSize>(() => readCardSize(title));
  const cardRef = useRef<HTMLDivElement | null>(null);
  const columnCount = grid?.columnCount ?? 1;
  const span = Math.min(columnCount, size.span);

  useEffect(() => {
    if (index >= 0) grid?.setSpan(index, size.span);
  }, [grid, index, size.span]);

  const startResize = (e: ReactMouseEvent) => {
    e.preventDefault();
    const start = { x: e.clientX, y: e.clientY, span, height: cardRef.current?.getBoundingClientRect().height ?? CARD_MIN_HEIGHT };
    const step = (grid?.columnWidth ?? 300) + (grid?.gap ?? GAP);
    const count = grid?.columnCount ?? 1;
    let last: CardSize = { span: start.span, height: start.height };
    const move = (ev: MouseEvent) => {
      last = resizedCard(start, ev.clientX - start.x, ev.clientY - start.y, step, count);
      setSize(last);
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      writeCardSize(title, last);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };
  const reset = () => {
    writeCardSize(title, AUTO_SIZE);
    setSize({ ...AUTO_SIZE });
  };

  return (
    <div
      ref={cardRef}
      className={`overview-card${size.height !== null ? ' sized' : ''}${className ? ` ${className}` : ''}`}
      style={size.height !== null ? { height: size.height } : { minHeight: CARD_MIN_HEIGHT }}
      data-card={title}
    >
      <div className="overview-card-head">
        <h3 className="overview-card-title">{title}</h3>
        {headerExtra}
      </div>
      <div className="overview-card-body">{children}</div>
      {onViewMore ? (
        <div className="overview-card-foot">
          <button type="button" className="link-button overview-view-more" onClick={onViewMore}>
            View more...
          </button>
        </div>
      ) : null}
      <span className="overview-card-resize" title="Drag to resize · double-click to reset" onMouseDown={startResize} onDoubleClick={reset} />
    </div>
  );
}
