/**
 * Pull watermarks: per account and scope, and within them per cloud table,
 * the latest `updated_at` an earlier pull applied. One mark per table keeps a
 * row written into an early stage's table while later stages are read from
 * being skipped by the next incremental pull (a single mark would already
 * stand past it).
 *
 * Stored in browser storage under `pullWatermarkKey` as a JSON object
 * {table: stamp}. An older single stamp text there counts for every table.
 */
import { getBrowserStorage } from '../../db/storage';
import { getActiveScope, type VaultScope } from '../../db/vault';
import { compareStamps, laterStamp, stampMicros } from './stamps';

export const WATERMARK_PREFIX = 'brisdel_pull_watermark_v1_';

/** "brisdel_pull_watermark_v1_<account>", plus "_ws_<workspace>" in workspace scope (the active one unless given). */
export function pullWatermarkKey(userId: string, scope: VaultScope = getActiveScope()): string {
  const base = `${WATERMARK_PREFIX}${userId}`;
  return scope.kind === 'workspace' && scope.workspaceId ? `${base}_ws_${scope.workspaceId}` : base;
}

export type Watermarks = Readonly<Record<string, string>>;

/** The stored marks of a key; none when absent, unreadable or malformed. */
export function readWatermarks(key: string): { marks: Watermarks; legacy: string | null } {
  let text: string | null;
  try {
    text = getBrowserStorage()?.getItem(key) ?? null;
  } catch {
    text = null;
  }
  if (!text) return { marks: {}, legacy: null };
  if (stampMicros(text) !== null) return { marks: {}, legacy: text };
  try {
    const parsed: unknown = JSON.parse(text);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return { marks: {}, legacy: null };
    const marks: Record<string, string> = {};
    for (const [table, stamp] of Object.entries(parsed as Record<string, unknown>)) {
      if (typeof stamp === 'string' && stampMicros(stamp) !== null) marks[table] = stamp;
    }
    return { marks, legacy: null };
  } catch {
    return { marks: {}, legacy: null };
  }
}

/** Stores the marks; an empty set is never written. Storage failures are ignored. */
export function writeWatermarks(key: string, marks: Watermarks): void {
  if (Object.keys(marks).length === 0) return;
  try {
    getBrowserStorage()?.setItem(key, JSON.stringify(marks));
  } catch {
    // the next pull reads more than it needs to, nothing is lost
  }
}

export function removeWatermarks(key: string): void {
  try {
    getBrowserStorage()?.removeItem(key);
  } catch {
    // nothing stored, nothing to remove
  }
}

/**
 * The watermark of one table during one pull: `filter` limits a query to rows
 * newer than the watermark (when there is one), `seen` raises `high` to the
 * latest `updated_at` among applied rows, and `hold` keeps `high` below a row
 * the pull left for later (a local edit waits), so that row is read again.
 */
export interface WatermarkTracker {
  /** The mark this pull started from (null: read everything). */
  readonly watermark: string | null;
  /** True when there was a watermark. */
  readonly incremental: boolean;
  /** The mark to store after the pull; starts at the watermark. */
  readonly high: string | null;
  filter<Q extends { gt(column: string, value: string): Q }>(query: Q): Q;
  seen(rows: Iterable<{ updated_at?: unknown } | string | null | undefined>): void;
  hold(stamp: unknown): void;
}

export function createWatermarkTracker(watermark: string | null | undefined): WatermarkTracker {
  const start = typeof watermark === 'string' && stampMicros(watermark) !== null ? watermark : null;
  const seenStamps: string[] = [];
  let holdAt: string | null = null;
  return {
    watermark: start,
    incremental: start !== null,
    get high() {
      let high = start;
      for (const s of seenStamps) if (!holdAt || compareStamps(s, holdAt) < 0) high = laterStamp(high, s);
      return high;
    },
    filter(query) {
      return start === null ? query : query.gt('updated_at', start);
    },
    seen(rows) {
      for (const r of rows) {
        const stamp = typeof r === 'string' ? r : r?.updated_at;
        if (typeof stamp === 'string' && stampMicros(stamp) !== null) seenStamps.push(stamp);
      }
    },
    hold(stamp) {
      if (typeof stamp !== 'string' || stampMicros(stamp) === null) return;
      if (!holdAt || compareStamps(stamp, holdAt) < 0) holdAt = stamp;
    },
  };
}

/** One pull's marks: a tracker per table, started from the stored marks. */
export interface PullMarks {
  /** True when the pull started from stored marks. */
  readonly incremental: boolean;
  /** The tracker of a table. */
  table(name: string): WatermarkTracker;
  /** The marks to store after a pull that ended well. */
  result(): Watermarks;
}

/**
 * `ignoreStored` reads every table in full (an empty vault); the stored marks
 * are then replaced by what this pull saw.
 */
export function createPullMarks(stored: { marks: Watermarks; legacy: string | null }, ignoreStored = false): PullMarks {
  const start: Record<string, string> = ignoreStored ? {} : { ...stored.marks };
  const legacy = ignoreStored ? null : stored.legacy;
  const trackers = new Map<string, WatermarkTracker>();
  const table = (name: string) => {
    let t = trackers.get(name);
    if (!t) trackers.set(name, (t = createWatermarkTracker(start[name] ?? legacy)));
    return t;
  };
  return {
    incremental: legacy !== null || Object.keys(start).length > 0,
    table,
    result() {
      const out: Record<string, string> = {};
      for (const name of new Set([...Object.keys(start), ...trackers.keys()])) {
        const high = table(name).high;
        if (high) out[name] = high;
      }
      return out;
    },
  };
}
