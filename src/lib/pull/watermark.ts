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

/** One pull's view of the marks: where each incremental stage starts, and what the pull saw. */
export interface WatermarkTracker {
  /** True when the pull started from stored marks. */
  readonly incremental: boolean;
  /** The stamp a stage reads after (null: read everything). */
  since(table: string): string | null;
  /** Rows whose change this pull applied (or knowingly passed over). */
  seen(table: string, stamps: Iterable<string | null | undefined>): void;
  /** A row the pull left for later (a local edit waits): the table's next mark stays below it. */
  hold(table: string, stamp: string | null | undefined): void;
  /** The marks to store after a pull that ended well. */
  result(): Watermarks;
}

/**
 * `ignoreStored` reads every table in full (an empty vault); the stored marks
 * are then replaced by what this pull saw.
 */
export function createWatermarkTracker(stored: { marks: Watermarks; legacy: string | null }, ignoreStored = false): WatermarkTracker {
  const start: Record<string, string> = ignoreStored ? {} : { ...stored.marks };
  const legacy = ignoreStored ? null : stored.legacy;
  const incremental = !ignoreStored && (legacy !== null || Object.keys(stored.marks).length > 0);
  const seenStamps = new Map<string, string[]>();
  const holds = new Map<string, string>();

  const since = (table: string) => start[table] ?? legacy;

  return {
    incremental,
    since,
    seen(table, stamps) {
      let list = seenStamps.get(table);
      if (!list) seenStamps.set(table, (list = []));
      for (const s of stamps) if (s && stampMicros(s) !== null) list.push(s);
    },
    hold(table, stamp) {
      if (!stamp || stampMicros(stamp) === null) return;
      const h = holds.get(table);
      if (!h || compareStamps(stamp, h) < 0) holds.set(table, stamp);
    },
    result() {
      const out: Record<string, string> = {};
      const tables = new Set([...Object.keys(start), ...seenStamps.keys(), ...holds.keys()]);
      for (const table of tables) {
        const hold = holds.get(table);
        let high: string | null = since(table);
        for (const s of seenStamps.get(table) ?? []) {
          if (hold && compareStamps(s, hold) >= 0) continue;
          high = laterStamp(high, s);
        }
        if (high) out[table] = high;
      }
      return out;
    },
  };
}
