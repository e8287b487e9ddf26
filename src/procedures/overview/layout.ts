/**
 * The Overview board's arithmetic: masonry placement in reading order, the
 * stored card sizes, and the post-op rows.
 */
export const CARD_MIN_HEIGHT = 220;
export const COLUMN_WIDTH = 300;
export const GAP = 16;
export const MAX_STORED_SPAN = 4;
/** Heights closer than this to the known one are not taken, so measuring settles. */
export const HEIGHT_JITTER_PX = 0.5;

export interface Columns {
  count: number;
  width: number;
}

export function masonryColumns(gridWidth: number): Columns {
  const count = Math.max(1, Math.floor((gridWidth + GAP) / (COLUMN_WIDTH + GAP)));
  return { count, width: (gridWidth - GAP * (count - 1)) / count };
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  span: number;
  column: number;
}

export interface MasonryLayout {
  columns: Columns;
  items: Placement[];
  height: number;
}

/** Places children in order with a column cursor; each starts below the lowest column it covers. */
export function masonryLayout(gridWidth: number, spans: readonly (number | undefined)[], heights: readonly (number | undefined)[]): MasonryLayout {
  const columns = masonryColumns(gridWidth);
  const bottoms = new Array<number>(columns.count).fill(0);
  let cursor = 0;
  const items: Placement[] = [];
  for (let i = 0; i < spans.length; i++) {
    const span = Math.min(columns.count, Math.max(1, Math.round(spans[i] ?? 1)));
    if (cursor + span > columns.count) cursor = 0;
    const covered = bottoms.slice(cursor, cursor + span);
    const top = Math.max(...covered);
    const height = heights[i] ?? CARD_MIN_HEIGHT;
    for (let c = cursor; c < cursor + span; c++) bottoms[c] = top + height + GAP;
    items.push({ left: cursor * (columns.width + GAP), top, width: span * columns.width + (span - 1) * GAP, span, column: cursor });
    cursor = (cursor + span) % columns.count;
  }
  return { columns, items, height: Math.max(0, Math.max(...bottoms) - GAP) };
}

/** Whether a measured height should replace the known one. */
export function heightChanged(known: number | undefined, measured: number): boolean {
  return known === undefined || Math.abs(known - measured) > HEIGHT_JITTER_PX;
}

// ---- stored card sizes

export interface CardSize {
  span: number;
  height: number | null;
}

export const AUTO_SIZE: CardSize = { span: 1, height: null };
export const cardSizeKey = (title: string) => `kz_card_size_${title}`;

type ReadStorage = Pick<Storage, 'getItem'> | null;
type WriteStorage = Pick<Storage, 'setItem'> | null;
const browserStorage = (): Storage | null => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

export function readCardSize(title: string, storage: ReadStorage = browserStorage()): CardSize {
  try {
    const raw = storage?.getItem(cardSizeKey(title));
    if (!raw) return { ...AUTO_SIZE };
    const v: unknown = JSON.parse(raw);
    const { span, height } = (v ?? {}) as Record<string, unknown>;
    if (typeof span !== 'number' || typeof height !== 'number' || !Number.isFinite(span) || !Number.isFinite(height)) return { ...AUTO_SIZE };
    return { span: Math.min(MAX_STORED_SPAN, Math.max(1, Math.round(span))), height: Math.max(CARD_MIN_HEIGHT, height) };
  } catch {
    return { ...AUTO_SIZE };
  }
}

export function writeCardSize(title: string, size: CardSize, storage: WriteStorage = browserStorage()): void {
  try {
    storage?.setItem(cardSizeKey(title), JSON.stringify(size));
  } catch {
    // a refused write keeps the size for this session only
  }
}

/** The size while dragging the handle by (dx, dy) from where it started. */
export function resizedCard(start: { span: number; height: number }, dx: number, dy: number, columnStep: number, columnCount: number): { span: number; height: number } {
  const span = Math.min(columnCount, Math.max(1, start.span + Math.round(dx / columnStep)));
  return { span, height: Math.max(CARD_MIN_HEIGHT, start.height + dy) };
}

// ---- post-op rows

/**
 * One row per topic, keys compared without case: the first pair of a topic
 * wins unless it is empty and a later one is not. Empty topics are left out.
 */
export function dedupePostopEntries(plan: Record<string, unknown> | null | undefined): [string, string][] {
  const groups = new Map<string, [string, string]>();
  for (const [key, raw] of Object.entries(plan ?? {})) {
    const value = raw === null || raw === undefined ? '' : String(raw);
    const group = key.toLowerCase();
    const seen = groups.get(group);
    if (!seen) groups.set(group, [key, value]);
    else if (!seen[1].trim() && value.trim()) groups.set(group, [key, value]);
  }
  return [...groups.values()].filter(([, v]) => v.trim() !== '');
}

/** Text without its HTML tags. */
export function withoutTags(html: string | null | undefined): string {
  return (html ?? '').replace(/<[^>]*>/g, '');
}
