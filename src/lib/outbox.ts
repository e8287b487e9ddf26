/**
 * The outbox: every library change reaches the cloud through one durable row
 * of the active vault's `sync_outbox`, which the drainer pushes through the
 * dispatchers, oldest first, in batches of 25.
 *
 * - `enqueue` stores the row under "<entity>:<op>:<key part>" (replacing a
 *   queued row of that key, and removing a queued row of the same record's
 *   other operation, so the last intent wins) and starts a drain. With a
 *   delay the row is due only that long after its latest enqueue;
 *   `makeDueNow` ends the wait of waiting rows.
 * - `writeAndQueue` saves and queues in one vault transaction: a crash leaves
 *   either the save with its rows or neither (src/db/handle.ts, shared write).
 * - A reconnect ("online", or `reportReconnect`) runs one tick, then the
 *   `onReconnect` listeners.
 * - A tick pushes only rows of the signed-in account; without a session the
 *   rows wait. Pushed rows are deleted, rows the service refuses for good
 *   (row-level security) are dropped, every other failure is retried after
 *   5, 10, 20 … 640 s, then every 900 s, for ever. An authentication failure
 *   keeps the row as it is; the first of a drain renews the session once and
 *   tries the push again.
 * - The circuit breaker pauses pushes while the service is down.
 * - Consecutive rows that each upsert one row of the same table go as one
 *   request while the breaker is closed; when that request fails, the rows go
 *   one at a time, so each meets its own verdict as above.
 *
 * The drainer's own bookkeeping (deleting and rescheduling rows) bypasses the
 * read-only guard: it changes only the queue, never library content.
 *
 * Single page thread; ticks never overlap (a request during a tick makes the
 * running tick take one more pass).
 */
import {
  assertWritable,
  deleteOutboxRowsForOtherUsers,
  clearOutboxBackoff,
  getActiveHandle,
  getActiveScope,
  getOutboxPendingCount,
  isDesktopShell as vaultReachable,
  rawExecute,
  withSharedWrite,
  withTransaction,
  type OutboxRow,
  type SqlHandle,
  type VaultScope,
} from '../db';
import { createCircuitBreaker, type BreakerState, type CircuitBreaker } from './breaker';
import { getCloudClient, getSessionAccountId } from './cloud';
import {
  DeferredPushError,
  OUTBOX_DISPATCHERS,
  OUTBOX_ROW_UPSERTS,
  upsertSyncRows,
  type OutboxDispatcher,
  type OutboxPayload,
  type Row,
} from './push';
import { isAuthError, isRlsRejection, isTransientError, outboxErrorText } from './syncErrors';
import { nextStamp } from './hlc';
import { itemEditsOf, latestItemStamp, mergeItemEdits, type ListItemEdits } from './listItems';

export const OUTBOX_BATCH_SIZE = 25;
export const OUTBOX_TICK_MS = 7_000;
const LAST_ERROR_MAX_LENGTH = 500;
const TAG = '[DovelOutbox]';

export type OutboxOp = 'push' | 'delete';

export interface SyncHealth {
  state: BreakerState;
  /** Milliseconds until the next probe while the breaker is open, else 0. */
  msUntilRetry: number;
}

/** Seconds until a row that failed `attempts` times is due again: 5, 10, 20 … 640, then 900. */
export function outboxBackoffSeconds(attempts: number): number {
  const n = Math.max(1, Math.floor(attempts));
  return Math.min(5 * 2 ** (n - 1), 900);
}

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
const member = (o: unknown, k: string): unknown => (o && typeof o === 'object' ? (o as Record<string, unknown>)[k] : undefined);

/** A row's id in the cloud: its `cloud_id` (an empty one counts as none), else its local id. */
function cloudIdOf(row: unknown): string {
  const cloud = text(member(row, 'cloud_id'));
  return cloud !== '' ? cloud : text(member(row, 'id'));
}

/**
 * Tables whose rows the cloud knows by `cloud_id` while the vault knows them
 * by a local id: a push is keyed by the cloud id, as the delete is (its `id`
 * is the cloud id, else the local one), and either queues over the other when
 * it names the record by either id.
 */
const CLOUD_ID_ENTITIES = new Set(['media', 'document_annotations']);

/** The key part of a queued change's deduplication key. */
export function outboxDedupeKey(entity: string, op: string, payload: Record<string, unknown>): string {
  switch (entity) {
    case 'procedure_shared':
      return text(payload.procedureId);
    case 'surgeon_subspecialties':
      return text(payload.surgeonId);
    case 'procedure_overrides':
    case 'procedure_steps':
    case 'implants':
    case 'instruments':
      return `${text(payload.procedureId)}__${text(payload.surgeonId)}`;
    case 'image_annotations':
      return text(payload.mediaId);
    case 'media':
    case 'document_annotations':
      if (op === 'delete') return text(payload.id);
      return cloudIdOf(payload.row);
    case 'preferences':
      return text(payload.key);
    default:
      if (op === 'delete') return text(payload.id);
      return text(member(payload.row, 'id') ?? payload.id);
  }
}

export interface OutboxOptions {
  dispatchers?: Readonly<Record<string, OutboxDispatcher>>;
  /** The signed-in account, or null (default: the main cloud client's session). */
  getSessionAccount?: () => Promise<string | null>;
  /**
   * Renews the session after the service refused its access token; true when
   * a new one was issued (default: the main cloud client's refresh).
   */
  refreshSession?: () => Promise<boolean>;
  /** Milliseconds now, for the breaker (default Date.now). */
  now?: () => number;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
  /** One-shot timers, for the tick when a delayed row falls due (default: the global ones). */
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  /** Where "online" is reported (default: the page's window). */
  networkEvents?: { addEventListener(type: 'online', fn: () => void): void; removeEventListener(type: 'online', fn: () => void): void } | null;
  breaker?: CircuitBreaker;
  /**
   * Sends consecutive queued single-row upserts of one key as one request
   * while the breaker is closed (default: on with the stock dispatchers, off
   * with injected ones, whose calls the run would bypass).
   */
  batchUpserts?: boolean;
}

export interface Outbox {
  enqueue(entity: string, op: OutboxOp | string, payload: OutboxPayload, opts?: EnqueueOptions): Promise<void>;
  /**
   * Runs `write` (repository calls) and stores the outbox rows of `changes`
   * (or of `changes(result)`) in one transaction of the active vault, then
   * starts a drain. A throw of `write` rolls everything back, queues nothing
   * and rejects with it. `write` must not itself call `writeAndQueue`.
   */
  writeAndQueue<T>(write: () => Promise<T>, changes: readonly QueuedChange[] | ((result: T) => readonly QueuedChange[])): Promise<T>;
  /** Makes delayed rows (of these stored keys, see `outboxStoredKey`; default all) due now, and drains. */
  makeDueNow(storedKeys?: readonly string[]): Promise<void>;
  /**
   * The one reaction to a reconnect: one tick, then every `onReconnect`
   * listener. The ticker calls it on the window's "online"; reports that
   * arrive while one is running share it.
   */
  reportReconnect(): Promise<void>;
  onReconnect(listener: () => void): () => void;
  runOutboxTick(): Promise<void>;
  startOutboxTicker(intervalMs?: number): void;
  stopOutboxTicker(): void;
  forceRetryNow(): Promise<void>;
  getSyncHealth(): SyncHealth;
  getPendingCount(): Promise<number>;
  purgeForeignRows(userId: string | null | undefined): Promise<number>;
  onPendingCountChange(listener: (count: number) => void): () => void;
  onAuthProblem(listener: (problem: boolean) => void): () => void;
  onServiceDown(listener: (down: boolean) => void): () => void;
  readonly breaker: CircuitBreaker;
}

function sameScope(a: VaultScope, b: VaultScope): boolean {
  return a.kind === b.kind && a.workspaceId === b.workspaceId;
}

function parsePayload(textValue: string): Record<string, unknown> {
  try {
    const v: unknown = JSON.parse(textValue);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function notifyAll<T>(listeners: Set<(v: T) => void>, value: T): void {
  for (const l of [...listeners]) {
    try {
      l(value);
    } catch (e) {
      console.warn(TAG, 'listener failed:', e);
    }
  }
}

// ---- the queue's table, on the active vault

/** One change to queue (see `writeAndQueue`). */
export interface QueuedChange {
  entity: string;
  op: OutboxOp | string;
  payload: OutboxPayload;
  /** The row is due this many milliseconds from now (replacing the row restarts the wait). */
  delayMs?: number;
  /**
   * The cloud columns this change edits (a save of one field names that
   * field). They are stamped now; the payload's other columns keep the
   * stamps of their own last edit on this device, or none, so the cloud keeps
   * its newer values of them. Absent: the change edits every column it carries.
   */
  edited?: readonly string[];
  /**
   * When the user made each edit (an edit stamp of the device's clock, see
   * hlc.ts), by edited column; a list change's one stamp under "*". An edited
   * column without one is stamped now. A stamp older than this device's own
   * later edit of the column leaves that later stamp.
   */
  editedAt?: Readonly<Record<string, string>>;
  /**
   * A list change (steps, implants, case cart) item by item (see
   * listItems.ts): the cloud applies only these items. Absent, the list is
   * pushed whole under one stamp.
   */
  items?: ListItemEdits | null;
}

export interface EnqueueOptions {
  /** The row is due this many milliseconds from now (replacing the row restarts the wait). */
  delayMs?: number;
  /** The cloud columns the change edits (see QueuedChange). */
  edited?: readonly string[];
  /** When each edited column was edited (see QueuedChange). */
  editedAt?: Readonly<Record<string, string>>;
  /** A list change item by item (see QueuedChange). */
  items?: ListItemEdits | null;
}

/** The stored key of a change: "<entity>:<op>:<key part>", the one `makeDueNow` takes. */
export function outboxStoredKey(entity: string, op: string, payload: Record<string, unknown>): string {
  return `${entity}:${op}:${outboxDedupeKey(entity, op, payload)}`;
}

function delayOf(delayMs: number | undefined): number {
  return typeof delayMs === 'number' && Number.isFinite(delayMs) && delayMs > 0 ? delayMs : 0;
}

function ownerOf(payload: OutboxPayload): string {
  const userId = typeof payload?.userId === 'string' ? payload.userId : '';
  if (!userId) throw new Error('A cloud change cannot be queued without the account that owns it.');
  return userId;
}

const LIST_ENTITIES = new Set(['procedure_steps', 'implants', 'instruments']);
const UNSTAMPED_COLUMNS = new Set(['id', 'deleted', 'updated_at', 'user_id', 'workspace_id', 'last_editor_id', 'push_stamps']);

/**
 * The edit stamps a change carries to the cloud (`stamps`: column -> stamp),
 * kept in `sync_field_stamps` in the same transaction as the change: the
 * edited columns take the stamp of their edit (now, unless the change says
 * when it was made) and `deleted` the latest of them; the payload's other
 * columns carry the stamp of their last edit here, or none. A list carries
 * one stamp for all its rows. The specialty pairs carry none.
 */
async function stampChange(tx: SqlHandle, change: QueuedChange, keyPart: string): Promise<Record<string, unknown> | null> {
  const { entity, op, payload } = change;
  if (entity === 'surgeon_subspecialties') return null;
  const now = nextStamp();
  const at = change.editedAt ?? {};
  const stampOf = (field: string) => (typeof at[field] === 'string' && at[field] !== '' ? at[field] : now);
  // A device's later edit of a field keeps its stamp over an older one handed in here.
  const keep = (field: string, stamp: string) =>
    tx.execute(
      `INSERT INTO sync_field_stamps (entity, record_key, field, stamp) VALUES (?, ?, ?, ?)
       ON CONFLICT (entity, record_key, field) DO UPDATE SET stamp = excluded.stamp WHERE excluded.stamp > sync_field_stamps.stamp`,
      [entity, keyPart, field, stamp],
    );
  if (op === 'push' && LIST_ENTITIES.has(entity) && change.items) {
    const items = await listChangeItems(tx, `${entity}:${op}:${keyPart}`, change.items);
    if (items) {
      const stamp = latestItemStamp(items) || now;
      await keep('deleted', stamp);
      return { deleted: stamp, '*': stamp, ...items };
    }
  }
  if (op === 'delete' || LIST_ENTITIES.has(entity)) {
    const stamp = op === 'delete' ? now : stampOf('*');
    await keep('deleted', stamp);
    return { deleted: stamp, '*': stamp };
  }
  const upsert = OUTBOX_ROW_UPSERTS[`${entity}:${op}`];
  if (!upsert) return null;
  const columns = Object.keys(upsert.row(payload)).filter((c) => !UNSTAMPED_COLUMNS.has(c));
  const edited = change.edited ? columns.filter((c) => change.edited!.includes(c)) : columns;
  // A change that edits nothing (a save of what was already pushed) brings back no deleted record.
  let latest = '';
  for (const field of edited) {
    const stamp = stampOf(field);
    if (stamp > latest) latest = stamp;
    await keep(field, stamp);
  }
  if (latest !== '') await keep('deleted', latest);
  const known = await tx.select<{ field: string; stamp: string }>(
    'SELECT field, stamp FROM sync_field_stamps WHERE entity = ? AND record_key = ?',
    [entity, keyPart],
  );
  const stamps: Record<string, string> = {};
  for (const { field, stamp: s } of known) if (field === 'deleted' || columns.includes(field)) stamps[field] = s;
  return stamps;
}

/**
 * The item edits a list change stores: its own, and those of the change of
 * the same list it replaces in the queue, so a replaced change's items still
 * reach the cloud. Null when the replaced change pushes the list whole (this
 * one then does too: its payload holds the whole list).
 */
async function listChangeItems(tx: SqlHandle, storedKey: string, items: ListItemEdits): Promise<ListItemEdits | null> {
  const queued = await tx.select<{ stamps: string | null }>('SELECT stamps FROM sync_outbox WHERE dedupe_key = ?', [storedKey]);
  let out = items;
  for (const row of queued) {
    const earlier = itemEditsOf(typeof row.stamps === 'string' ? parsePayload(row.stamps) : null);
    if (!earlier) return null;
    out = mergeItemEdits(earlier, out);
  }
  return out;
}

/**
 * Stores one change through `tx` (a transaction's handle): the queued rows of
 * the same key and of the same record's other operation go, the new row is
 * appended (0 attempts, due now or after its delay) with its edit stamps.
 * Answers its stored key.
 */
async function storeRowIn(tx: SqlHandle, change: QueuedChange): Promise<string> {
  const { entity, op, payload } = change;
  const stamps = await stampChange(tx, change, outboxDedupeKey(entity, op, payload));
  const stampText = stamps ? JSON.stringify(stamps) : null;
  const userId = ownerOf(payload);
  const keyPart = outboxDedupeKey(entity, op, payload);
  const key = `${entity}:${op}:${keyPart}`;
  const other = op === 'push' ? 'delete' : op === 'delete' ? 'push' : null;
  const counterpart = other ? `${entity}:${other}:${keyPart}` : key;
  const body = JSON.stringify(payload ?? {}) ?? '{}';
  const delay = delayOf(change.delayMs);
  await tx.execute('DELETE FROM sync_outbox WHERE dedupe_key IN (?, ?)', [key, counterpart]);
  if (CLOUD_ID_ENTITIES.has(entity)) await dropOtherIdentity(tx, entity, op, payload);
  if (delay === 0) {
    await tx.execute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload, stamps) VALUES (?, ?, ?, ?, ?, ?)', [
      userId,
      entity,
      op,
      key,
      body,
      stampText,
    ]);
  } else {
    // Kept to the millisecond: the drainer compares against whole seconds of
    // now, so a row is never pushed before its time.
    await tx.execute(
      `INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload, stamps, next_attempt_at)
       VALUES (?, ?, ?, ?, ?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now', ?))`,
      [userId, entity, op, key, body, stampText, `+${(delay / 1000).toFixed(3)} seconds`],
    );
  }
  return key;
}

/**
 * Removes the queued rows of the same record that name it by its other id: a
 * push queued under the local id before the row had a cloud id (or a delete
 * that named either), so a delete always cancels the push and the other way round.
 */
async function dropOtherIdentity(tx: SqlHandle, entity: string, op: string, payload: OutboxPayload): Promise<void> {
  if (op === 'delete') {
    const id = text(payload.id);
    if (id === '') return;
    await tx.execute(
      `DELETE FROM sync_outbox WHERE entity = ? AND op = 'push'
         AND (CAST(json_extract(payload, '$.row.id') AS TEXT) = ? OR CAST(json_extract(payload, '$.row.cloud_id') AS TEXT) = ?)`,
      [entity, id, id],
    );
    return;
  }
  if (op !== 'push') return;
  const ids = [text(member(payload.row, 'id')), text(member(payload.row, 'cloud_id'))].filter((v) => v !== '');
  if (ids.length === 0) return;
  const keys = ids.flatMap((id) => [`${entity}:push:${id}`, `${entity}:delete:${id}`]);
  await tx.execute(`DELETE FROM sync_outbox WHERE dedupe_key IN (${keys.map(() => '?').join(', ')})`, keys);
}

/** Stores one change in a transaction of its own. Refused in a read-only scope, like every library write. */
async function storeRow(change: QueuedChange): Promise<string> {
  assertWritable();
  return withTransaction(getActiveHandle(), (tx) => storeRowIn(tx, change));
}

// The queue's own reads use the gated handle: they never see a shared write before it committed.
function queueQuery<T>(sql: string, values: (string | number)[] = []): Promise<T[]> {
  return getActiveHandle().select<T>(sql, values);
}

/** A queued row with the edit stamps stored beside its payload (null for rows queued before stamps). */
type StampedOutboxRow = OutboxRow & { stamps?: string | null };

/** The payload the dispatcher gets: the stored one, with the row's edit stamps as `stamps`. */
function dispatchPayload(row: StampedOutboxRow): Record<string, unknown> {
  const payload = parsePayload(row.payload);
  if (typeof row.stamps === 'string' && row.stamps !== '') payload.stamps = parsePayload(row.stamps);
  return payload;
}

function dueRowsOf(userId: string, limit: number): Promise<StampedOutboxRow[]> {
  return queueQuery<StampedOutboxRow>(
    `SELECT id, user_id, entity, op, dedupe_key, payload, stamps, attempts, last_error, next_attempt_at, created_at
     FROM sync_outbox WHERE user_id = ? AND next_attempt_at <= datetime('now') ORDER BY id ASC LIMIT ?`,
    [userId, limit],
  );
}

async function hasDueRows(): Promise<boolean> {
  const rows = await queueQuery<{ n: number }>("SELECT COUNT(*) AS n FROM sync_outbox WHERE next_attempt_at <= datetime('now')");
  return Number(rows[0]?.n ?? 0) > 0;
}

/**
 * Makes the waiting (delayed, never tried) rows of the given stored keys, or
 * all of them, due now. A waiting row is one stored later than it was made;
 * ending its wait sets it back to the moment it was made, so whether it still
 * waits never depends on how much time the caller took.
 */
async function dueNow(keys: readonly string[] | undefined): Promise<void> {
  const waiting = 'attempts = 0 AND next_attempt_at > created_at';
  if (keys === undefined) {
    await rawExecute(`UPDATE sync_outbox SET next_attempt_at = created_at WHERE ${waiting}`);
    return;
  }
  const list = [...new Set(keys.filter((k) => typeof k === 'string' && k !== ''))];
  if (list.length === 0) return;
  await rawExecute(
    `UPDATE sync_outbox SET next_attempt_at = created_at WHERE ${waiting} AND dedupe_key IN (${list.map(() => '?').join(', ')})`,
    list,
  );
}

async function removeRow(id: number): Promise<boolean> {
  try {
    await rawExecute('DELETE FROM sync_outbox WHERE id = ?', [id]);
    return true;
  } catch (e) {
    console.warn(TAG, `could not remove row ${id}:`, outboxErrorText(e));
    return false;
  }
}

async function removeRows(ids: number[]): Promise<boolean> {
  try {
    await rawExecute(`DELETE FROM sync_outbox WHERE id IN (${ids.map(() => '?').join(', ')})`, ids);
    return true;
  } catch (e) {
    console.warn(TAG, `could not remove rows ${ids.join(', ')}:`, outboxErrorText(e));
    return false;
  }
}

interface UpsertRun {
  table: string;
  userId: string;
  rows: OutboxRow[];
  values: Row[];
}

/**
 * The queued rows from `from` on that are single-row upserts of one key with
 * distinct cloud ids (one statement cannot touch a row twice): at least two, else null.
 * Only consecutive rows join a run, so the queue's order holds across tables.
 */
function upsertRun(rows: OutboxRow[], from: number): UpsertRun | null {
  const keyOf = (r: OutboxRow) => `${r.entity}:${r.op}`;
  const key = keyOf(rows[from]);
  const upsert = OUTBOX_ROW_UPSERTS[key];
  if (!upsert) return null;
  const run: UpsertRun = { table: upsert.table, userId: rows[from].user_id, rows: [], values: [] };
  const ids = new Set<string>();
  try {
    for (let j = from; j < rows.length && keyOf(rows[j]) === key; j++) {
      const value = upsert.row({ ...dispatchPayload(rows[j]), userId: rows[j].user_id });
      const id = String(value.id);
      if (ids.has(id)) break;
      ids.add(id);
      run.rows.push(rows[j]);
      run.values.push(value);
    }
  } catch {
    return null;
  }
  return run.rows.length > 1 ? run : null;
}

async function rescheduleRow(id: number, attempts: number, error: string, delaySeconds: number): Promise<boolean> {
  const cut = Array.from(error).slice(0, LAST_ERROR_MAX_LENGTH).join('');
  try {
    await rawExecute(
      "UPDATE sync_outbox SET attempts = ?, last_error = ?, next_attempt_at = datetime('now', ?) WHERE id = ?",
      [attempts, cut, `+${Math.max(0, Math.round(delaySeconds))} seconds`, id],
    );
    return true;
  } catch (e) {
    console.warn(TAG, `could not reschedule row ${id}:`, outboxErrorText(e));
    return false;
  }
}

// ---- the drainer

export function createOutbox(opts: OutboxOptions = {}): Outbox {
  const dispatchers = opts.dispatchers ?? OUTBOX_DISPATCHERS;
  const batchUpserts = opts.batchUpserts ?? opts.dispatchers === undefined;
  const getSessionAccount = opts.getSessionAccount ?? (() => getSessionAccountId());
  const refreshSession =
    opts.refreshSession ??
    (async () => {
      const { data, error } = await getCloudClient().auth.refreshSession();
      return !error && Boolean(data.session);
    });
  const breaker = opts.breaker ?? createCircuitBreaker({ now: opts.now });
  const startTimer = opts.setInterval ?? ((fn: () => void, ms: number) => setInterval(fn, ms));
  const stopTimer = opts.clearInterval ?? ((h: unknown) => clearInterval(h as ReturnType<typeof setInterval>));
  const startOneShot = opts.setTimeout ?? ((fn: () => void, ms: number) => setTimeout(fn, ms));
  const stopOneShot = opts.clearTimeout ?? ((h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>));
  /** The tick timer of each delayed row, by stored key. */
  const dueTimers = new Map<string, unknown>();
  const reconnectListeners = new Set<() => void>();
  let reconnecting: Promise<void> | null = null;

  const pendingListeners = new Set<(count: number) => void>();
  const authListeners = new Set<(problem: boolean) => void>();
  let authProblem = false;
  let running: Promise<void> | null = null;
  let again = false;
  let ticker: unknown = null;
  let networkTarget: OutboxOptions['networkEvents'] = null;
  const onOnline = () => void reportReconnect();

  // An access token refused early (clock skew, revocation) would otherwise
  // stall the queue until the token's own end: the first refusal of a drain
  // renews the session once and the push is tried again.
  let renewedThisDrain = false;
  async function renewSession(): Promise<boolean> {
    if (renewedThisDrain) return false;
    renewedThisDrain = true;
    try {
      return await refreshSession();
    } catch (e) {
      console.warn(TAG, 'the session could not be renewed:', outboxErrorText(e));
      return false;
    }
  }

  function setAuthProblem(next: boolean) {
    if (next === authProblem) return;
    authProblem = next;
    notifyAll(authListeners, next);
  }

  async function getPendingCount(): Promise<number> {
    try {
      return await getOutboxPendingCount();
    } catch {
      return 0;
    }
  }

  /** Pushes one queued row; 'moved' when the row left the queue or was rescheduled, 'stop' to end the tick. */
  async function pushRow(row: OutboxRow, scopeChanged: () => boolean): Promise<'moved' | 'kept' | 'stop'> {
    const payload = dispatchPayload(row);
    const key = `${row.entity}:${row.op}`;
    const dispatch = dispatchers[key];
    if (!dispatch) {
      console.warn(TAG, 'no dispatcher for', key, '— dropping row', row.id);
      return (await removeRow(row.id)) ? 'moved' : 'kept';
    }
    if (!breaker.canAttempt()) return 'stop';
    try {
      await dispatch({ ...payload, userId: row.user_id });
    } catch (e) {
      if (isAuthError(e)) {
        // The session is missing or expired: the row stays as it is and the
        // service is not judged; a half-open probe is handed back.
        breaker.releaseProbe();
        if (!scopeChanged() && (await renewSession())) return pushRow(row, scopeChanged);
        setAuthProblem(true);
        return 'stop';
      }
      if (e instanceof DeferredPushError) breaker.releaseProbe();
      else if (isTransientError(e)) breaker.recordFailure();
      else breaker.recordSuccess(); // the service answered
      if (scopeChanged()) return 'stop';
      const attempts = Number(row.attempts ?? 0) + 1;
      const errorText = outboxErrorText(e);
      if (isRlsRejection(e)) {
        console.warn(TAG, `dropping row ${row.id} (${key}) — permanently rejected: ${errorText}`);
        return (await removeRow(row.id)) ? 'moved' : 'kept';
      }
      return (await rescheduleRow(row.id, attempts, errorText, outboxBackoffSeconds(attempts))) ? 'moved' : 'kept';
    }
    setAuthProblem(false);
    breaker.recordSuccess();
    if (scopeChanged()) return 'stop';
    return (await removeRow(row.id)) ? 'moved' : 'kept';
  }

  /**
   * Sends a run of single-row upserts as one request. 'singly' when the rows
   * must go one at a time instead (nothing of the run was written, or the
   * service refused it), 'stop' to end the tick.
   */
  async function pushRun(run: UpsertRun, scopeChanged: () => boolean): Promise<'done' | 'singly' | 'stop'> {
    if (!breaker.canAttempt()) return 'stop';
    try {
      await upsertSyncRows(run.table, run.userId, run.values);
    } catch (e) {
      if (isAuthError(e)) {
        if (!scopeChanged() && (await renewSession())) return pushRun(run, scopeChanged);
        setAuthProblem(true);
        return 'stop';
      }
      if (e instanceof DeferredPushError) return 'singly';
      if (isTransientError(e)) breaker.recordFailure();
      else breaker.recordSuccess();
      return 'singly';
    }
    setAuthProblem(false);
    breaker.recordSuccess();
    return scopeChanged() ? 'stop' : 'done';
  }

  /** One pass over the due rows of the signed-in account, in the scope that was active when it began. */
  async function drainOnce(): Promise<void> {
    if (!vaultReachable()) return;
    renewedThisDrain = false;
    let scope: VaultScope;
    try {
      scope = getActiveScope();
    } catch {
      return;
    }
    const scopeChanged = () => !sameScope(scope, getActiveScope());

    let account: string | null;
    try {
      account = await getSessionAccount();
    } catch {
      account = null;
    }
    if (!account) {
      // Queued work waits for a session; it is never dropped for the lack of one.
      if (await hasDueRows().catch(() => false)) setAuthProblem(true);
      return;
    }

    for (;;) {
      if (scopeChanged()) return;
      let rows: OutboxRow[];
      try {
        rows = await dueRowsOf(account, OUTBOX_BATCH_SIZE);
      } catch (e) {
        console.warn(TAG, 'could not read the queue:', outboxErrorText(e));
        return;
      }
      let progress = 0;
      // Rows before this index go one at a time: a run whose request failed is
      // retried row by row, so every row meets its own verdict.
      let singlyUntil = 0;
      for (let i = 0; i < rows.length; ) {
        if (scopeChanged()) return;
        const run = batchUpserts && i >= singlyUntil && breaker.getState() === 'closed' ? upsertRun(rows, i) : null;
        if (run) {
          const outcome = await pushRun(run, scopeChanged);
          if (outcome === 'stop') return;
          if (outcome === 'done') {
            if (await removeRows(run.rows.map((r) => r.id))) progress += run.rows.length;
            i += run.rows.length;
            continue;
          }
          singlyUntil = i + run.rows.length;
        }
        const step = await pushRow(rows[i], scopeChanged);
        if (step === 'stop') return;
        if (step === 'moved') progress++;
        i++;
      }
      // Another batch only when this one was full and moved the queue on.
      if (rows.length < OUTBOX_BATCH_SIZE || progress === 0) return;
    }
  }

  function runOutboxTick(): Promise<void> {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          try {
            await drainOnce();
          } catch (e) {
            console.warn(TAG, 'drain failed:', outboxErrorText(e));
          }
          notifyAll(pendingListeners, await getPendingCount());
        } while (again);
      } finally {
        running = null;
      }
    })();
    return running;
  }

  /** Arms (or, for a row due now, disarms) the tick that pushes a delayed row once due. */
  function armDueTimer(key: string, delayMs: number) {
    const old = dueTimers.get(key);
    if (old !== undefined) stopOneShot(old);
    dueTimers.delete(key);
    if (delayMs <= 0) return;
    // The queue compares whole seconds: one second more, and the row is due.
    const handle = startOneShot(() => {
      dueTimers.delete(key);
      void runOutboxTick();
    }, delayMs + 1000);
    dueTimers.set(key, handle);
  }

  async function directPush(entity: string, op: string, payload: OutboxPayload): Promise<void> {
    // Browser mode: no queue; one direct push, its failure ignored.
    const dispatch = dispatchers[`${entity}:${op}`];
    const userId = typeof payload?.userId === 'string' ? payload.userId : '';
    if (!dispatch || !userId) return;
    await dispatch(payload).catch((e) => console.warn(TAG, `direct push of ${entity}:${op} failed:`, outboxErrorText(e)));
  }

  async function enqueue(entity: string, op: string, payload: OutboxPayload, options?: EnqueueOptions): Promise<void> {
    if (!vaultReachable()) return directPush(entity, op, payload);
    const delayMs = delayOf(options?.delayMs);
    const key = await storeRow({ entity, op, payload, delayMs, edited: options?.edited, editedAt: options?.editedAt, items: options?.items });
    armDueTimer(key, delayMs);
    void runOutboxTick();
  }

  async function writeAndQueue<T>(
    write: () => Promise<T>,
    changes: readonly QueuedChange[] | ((result: T) => readonly QueuedChange[]),
  ): Promise<T> {
    const listOf = (result: T) => (typeof changes === 'function' ? changes(result) : changes) ?? [];
    if (!vaultReachable()) {
      const result = await write();
      for (const c of listOf(result)) await enqueue(c.entity, c.op, c.payload, { delayMs: c.delayMs, edited: c.edited, editedAt: c.editedAt });
      return result;
    }
    if (Array.isArray(changes) && changes.length === 0) return write();
    const stored: { key: string; delayMs: number }[] = [];
    const result = await withSharedWrite(getActiveHandle(), async (tx) => {
      const value = await write();
      const list = listOf(value);
      if (list.length > 0) assertWritable();
      for (const change of list) stored.push({ key: await storeRowIn(tx, change), delayMs: delayOf(change.delayMs) });
      return value;
    });
    if (stored.length > 0) {
      for (const s of stored) armDueTimer(s.key, s.delayMs);
      void runOutboxTick();
    }
    return result;
  }

  async function makeDueNow(storedKeys?: readonly string[]): Promise<void> {
    if (!vaultReachable()) return;
    await dueNow(storedKeys);
    for (const key of storedKeys ?? [...dueTimers.keys()]) armDueTimer(key, 0);
    await runOutboxTick();
  }

  function reportReconnect(): Promise<void> {
    if (reconnecting) return reconnecting;
    reconnecting = (async () => {
      try {
        await runOutboxTick();
        for (const l of [...reconnectListeners]) {
          try {
            l();
          } catch (e) {
            console.warn(TAG, 'reconnect listener failed:', e);
          }
        }
      } finally {
        reconnecting = null;
      }
    })();
    return reconnecting;
  }

  return {
    breaker,
    enqueue,
    writeAndQueue,
    makeDueNow,
    reportReconnect,
    onReconnect(listener) {
      reconnectListeners.add(listener);
      return () => reconnectListeners.delete(listener);
    },
    runOutboxTick,
    startOutboxTicker(intervalMs = OUTBOX_TICK_MS) {
      if (ticker !== null) return;
      ticker = startTimer(() => void runOutboxTick(), intervalMs);
      networkTarget =
        opts.networkEvents !== undefined
          ? opts.networkEvents
          : ((globalThis as { window?: OutboxOptions['networkEvents'] }).window ?? null);
      try {
        networkTarget?.addEventListener('online', onOnline);
      } catch {
        networkTarget = null;
      }
      void runOutboxTick();
    },
    stopOutboxTicker() {
      if (ticker === null) return;
      stopTimer(ticker);
      ticker = null;
      networkTarget?.removeEventListener('online', onOnline);
      networkTarget = null;
    },
    async forceRetryNow() {
      await clearOutboxBackoff().catch(() => undefined);
      breaker.reset();
      await runOutboxTick();
    },
    getSyncHealth: () => ({ state: breaker.getState(), msUntilRetry: breaker.msUntilRetry() }),
    getPendingCount,
    async purgeForeignRows(userId) {
      if (!userId) return 0;
      try {
        const n = await deleteOutboxRowsForOtherUsers(userId);
        if (n > 0) {
          console.warn(
            TAG,
            `dropped ${n} queued row(s) belonging to another account — they could never pass RLS under this session.`,
          );
        }
        return n;
      } catch (e) {
        console.warn(TAG, 'foreign-row purge failed:', outboxErrorText(e));
        return 0;
      }
    },
    onPendingCountChange(listener) {
      pendingListeners.add(listener);
      return () => pendingListeners.delete(listener);
    },
    onAuthProblem(listener) {
      authListeners.add(listener);
      return () => authListeners.delete(listener);
    },
    onServiceDown: (listener) => breaker.onServiceDown(listener),
  };
}

// ---- the page's one outbox

const pageOutbox = createOutbox();

export const outboxBreaker: CircuitBreaker = pageOutbox.breaker;
export const enqueue = pageOutbox.enqueue;
export const writeAndQueue = pageOutbox.writeAndQueue;
export const makeDueNow = pageOutbox.makeDueNow;
export const reportReconnect = pageOutbox.reportReconnect;
export const onReconnect = pageOutbox.onReconnect;
export const runOutboxTick = pageOutbox.runOutboxTick;
export const startOutboxTicker = pageOutbox.startOutboxTicker;
export const stopOutboxTicker = pageOutbox.stopOutboxTicker;
export const forceRetryNow = pageOutbox.forceRetryNow;
export const getSyncHealth = pageOutbox.getSyncHealth;
export const getPendingCount = pageOutbox.getPendingCount;
export const purgeForeignRows = pageOutbox.purgeForeignRows;
export const onPendingCountChange = pageOutbox.onPendingCountChange;
export const onAuthProblem = pageOutbox.onAuthProblem;
export const onServiceDown = pageOutbox.onServiceDown;
