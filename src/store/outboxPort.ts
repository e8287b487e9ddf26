/**
 * The outbox as the store's write rule uses it: a vault write together with
 * its queued cloud changes, a queued change on its own, and making delayed
 * rows due.
 */
import { enqueue, outboxDedupeKey } from '../lib/outbox';
import type { OutboxPayload } from '../lib/push';

export interface QueuedChange {
  entity: string;
  op: 'push' | 'delete';
  payload: OutboxPayload;
  /** Queue the row due this many milliseconds from now instead of at once. */
  delayMs?: number;
}

/**
 * Whether a delayed row is stored with the write (due when its delay ends)
 * or only its timer waits in memory and the timer's job queues the row.
 */
export const DURABLE_DELAYS = false;

/** Whether the changes commit in the same vault transaction as the write. */
export const ATOMIC_WRITES = false;

/** Runs `write` and queues the changes built from its result. */
export async function writeAndQueue<T>(write: () => Promise<T>, changes: (result: T) => readonly QueuedChange[]): Promise<T> {
  const result = await write();
  for (const c of changes(result)) await enqueue(c.entity, c.op, c.payload);
  return result;
}

/** Queues one change on its own. */
export async function queueChange(change: QueuedChange): Promise<void> {
  await enqueue(change.entity, change.op, change.payload);
}

/** Makes the queued rows of these changes due now (they were queued with a delay). */
export async function makeDue(changes: readonly QueuedChange[]): Promise<void> {
  for (const c of changes) await enqueue(c.entity, c.op, c.payload);
}

/** The record part of a change's outbox key. */
export function recordKeyOf(change: QueuedChange): string {
  return outboxDedupeKey(change.entity, change.op, change.payload);
}
