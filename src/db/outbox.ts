/**
 * The outbox table `sync_outbox` of the active vault: the durable queue of
 * cloud changes that the drainer empties. Outside the desktop shell nothing is
 * stored and every function answers its empty value.
 *
 * Only queuing a change passes the read-only guard (it is a user's write); the
 * queue's own bookkeeping (deleting, rescheduling, a forced retry) changes no
 * library content and runs in a read-only scope too, without the refusal and
 * its notice.
 */
import { assertWritable, rawExecute } from './guard';
import { withTransaction } from './handle';
import { errorText, isDesktopShell, type SqlValue } from './native';
import { getActiveHandle } from './vault';

export interface OutboxRow {
  id: number;
  user_id: string;
  entity: string;
  op: string;
  dedupe_key: string;
  payload: string;
  attempts: number;
  last_error: string | null;
  next_attempt_at: string;
  created_at: string;
}

export interface OutboxEntry {
  userId: string;
  entity: string;
  op: string;
  /** The entity's own key part; the stored key is "<entity>:<op>:<dedupeKey>". */
  dedupeKey: string;
  payload?: unknown;
}

export const OUTBOX_BATCH_SIZE = 25;
export const LAST_ERROR_MAX_LENGTH = 500;

/**
 * Queues one change, replacing any queued row of the same stored key (of any
 * account). The delete and the insert are one transaction, so a refused insert
 * leaves the earlier row queued. Answers the new row id, or null.
 */
export async function enqueueOutbox(entry: OutboxEntry): Promise<number | null> {
  if (!isDesktopShell()) return null;
  assertWritable();
  const key = `${entry.entity}:${entry.op}:${entry.dedupeKey}`;
  const payload = JSON.stringify(entry.payload ?? {}) ?? '{}';
  const result = await withTransaction(getActiveHandle(), async (tx) => {
    await tx.execute('DELETE FROM sync_outbox WHERE dedupe_key = ?', [key]);
    return tx.execute('INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES (?, ?, ?, ?, ?)', [
      entry.userId as SqlValue,
      entry.entity as SqlValue,
      entry.op as SqlValue,
      key,
      payload,
    ]);
  });
  return result.lastInsertId ? result.lastInsertId : null;
}

/** The due rows (next attempt not later than now), oldest first, at most `limit`. */
export async function getDueOutboxRows(limit: number = OUTBOX_BATCH_SIZE): Promise<OutboxRow[]> {
  if (!isDesktopShell()) return [];
  const n = Number.isFinite(limit) ? Math.max(0, Math.floor(limit)) : OUTBOX_BATCH_SIZE;
  return getActiveHandle().select<OutboxRow>(
    `SELECT id, user_id, entity, op, dedupe_key, payload, attempts, last_error, next_attempt_at, created_at
     FROM sync_outbox WHERE next_attempt_at <= datetime('now') ORDER BY id ASC LIMIT ?`,
    [n],
  );
}

/** The number of queued rows, due or not. */
export async function getOutboxPendingCount(): Promise<number> {
  if (!isDesktopShell()) return 0;
  const rows = await getActiveHandle().select<{ n: number }>('SELECT COUNT(*) AS n FROM sync_outbox');
  return Number(rows[0]?.n ?? 0);
}

export async function deleteOutboxRow(id: number): Promise<void> {
  if (!isDesktopShell()) return;
  await rawExecute('DELETE FROM sync_outbox WHERE id = ?', [id]);
}

/** Removes every row queued by another account; answers how many went. */
export async function deleteOutboxRowsForOtherUsers(userId: string): Promise<number> {
  if (!userId || !isDesktopShell()) return 0;
  const rows = await getActiveHandle().select<{ n: number }>(
    'SELECT COUNT(*) AS n FROM sync_outbox WHERE user_id <> ?',
    [userId],
  );
  const count = Number(rows[0]?.n ?? 0);
  if (count > 0) await rawExecute('DELETE FROM sync_outbox WHERE user_id <> ?', [userId]);
  return count;
}

/** Makes every queued row due now (a forced retry). */
export async function clearOutboxBackoff(): Promise<void> {
  if (!isDesktopShell()) return;
  await rawExecute("UPDATE sync_outbox SET next_attempt_at = datetime('now')");
}

/** Records a failed try: the count, the error cut to 500 characters, and the next try after the delay. */
export async function bumpOutboxFailure(
  id: number,
  attempts: number,
  error: unknown,
  delaySeconds: number,
): Promise<void> {
  if (!isDesktopShell()) return;
  const full = error === null || error === undefined ? '' : errorText(error);
  // Cut by characters, not UTF-16 units, so a pair is never split.
  const text = Array.from(full).slice(0, LAST_ERROR_MAX_LENGTH).join('');
  const seconds = Number.isFinite(delaySeconds) ? Math.max(0, Math.round(delaySeconds)) : 0;
  await rawExecute(
    "UPDATE sync_outbox SET attempts = ?, last_error = ?, next_attempt_at = datetime('now', ?) WHERE id = ?",
    [attempts, text, `+${seconds} seconds`, id],
  );
}
