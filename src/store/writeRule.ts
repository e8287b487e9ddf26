/**
 * The write rule every library action follows: write the vault through the
 * repository function, update the store, and only when an account is signed
 * in (`authUser` has an id) queue the cloud change, each payload carrying
 * `userId`. A signed-out store edits the local vault only.
 *
 * Inside the shell the outbox rows commit in the same vault transaction as
 * the write, so a crash leaves both or neither. A delayed change (a delay
 * key) is stored as a row due when its delay ends; the per-key timer makes it
 * due and marks the record as having a pending edit meanwhile.
 *
 * Outside the shell there is no outbox table (the outbox pushes directly) and
 * the library is the in-memory sample: changes of sample records are never
 * pushed, since the account may own cloud rows of the same ids; records made
 * in the session still go.
 */
import { getActiveScope, isDesktopShell, isSampleRecordId } from '../db';
import { noteSearchWrites } from '../lib/searchIndex';
import { enqueue, makeDueNow, outboxDedupeKey, outboxStoredKey, writeAndQueue, type QueuedChange } from '../lib/outbox';
import { debounceByKey, PUSH_DELAY_MS, type PendingEditRecord } from './debounce';
import type { StoreGet } from './types';

export type { QueuedChange } from '../lib/outbox';

const TAG = '[Selvane]';

/** What a change builder answers: one change, several, or none. */
export type Changes = QueuedChange | readonly QueuedChange[] | null | undefined;

export interface WriteRule<T> {
  /**
   * Step 1: the repository write (one or more repository calls; inside the
   * shell they join one vault transaction with the queued rows). Its failure
   * rejects before the store or the outbox are touched. It must not call
   * `applyWrite` itself: the inner write would wait for the outer one.
   */
  write: () => Promise<T>;
  /** Step 2: the store update, from the write's result. */
  update?: (result: T) => void;
  /** Step 3: the cloud changes, built only when signed in; `userId` is the account id. */
  changes?: (userId: string, result: T) => Changes;
  /** Queue through the 1,500 ms per-key delay under this key instead of at once. */
  delayKey?: string;
  /**
   * Wait for the queuing (an action named as waiting for it). Otherwise, where
   * queuing runs apart from the write, it runs on and its failure is logged.
   */
  waitForQueue?: boolean;
}

/** The signed-in account's id, or null when nobody is signed in. */
export function signedInUserId(get: StoreGet): string | null {
  const id = get().authUser?.id;
  return typeof id === 'string' && id !== '' ? id : null;
}

function describe(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Runs a queuing without waiting for it; a failure is logged, never unhandled. */
export function runUnwaited(what: string, work: Promise<unknown>): void {
  work.catch((e: unknown) => console.warn(TAG, `${what} failed:`, describe(e)));
}

function listOf(changes: Changes): QueuedChange[] {
  if (!changes) return [];
  return Array.isArray(changes) ? [...(changes as readonly QueuedChange[])] : [changes as QueuedChange];
}

const str = (v: unknown) => (typeof v === 'string' ? v : undefined);
const member = (o: unknown, k: string): unknown => (o && typeof o === 'object' ? (o as Record<string, unknown>)[k] : undefined);
const CATALOGUE_ENTITIES = new Set(['subspecialties', 'procedures', 'surgeons']);
const REMEMBERED_KEYS = new Set(['dovel_last_proc', 'dovel_last_surgeon']);

/**
 * True when the change concerns the browser-mode sample: a sample specialty,
 * procedure or surgeon itself, content keyed by one, or the remembered
 * selection naming one.
 */
export function isSampleChange(change: QueuedChange): boolean {
  const p = change.payload;
  const keys: unknown[] = [p.procedureId, p.surgeonId, p.subspecialtyId];
  if (CATALOGUE_ENTITIES.has(change.entity)) keys.push(p.id, member(p.row, 'id'));
  if (change.entity === 'preferences' && REMEMBERED_KEYS.has(str(p.key) ?? '')) keys.push(p.value);
  return keys.some((k) => isSampleRecordId(k));
}

/** The changes that may leave this page: all inside the shell, the non-sample ones outside it. */
function pushable(changes: QueuedChange[]): QueuedChange[] {
  return isDesktopShell() ? changes : changes.filter((c) => !isSampleChange(c));
}

function pendingRecord(changes: readonly QueuedChange[]): PendingEditRecord | null {
  const first = changes[0];
  return first ? { entity: first.entity, recordKey: outboxDedupeKey(first.entity, first.op, first.payload) } : null;
}

async function queueAll(changes: readonly QueuedChange[]): Promise<void> {
  for (const c of changes) await enqueue(c.entity, c.op, c.payload, { delayMs: c.delayMs, edited: c.edited, editedAt: c.editedAt, items: c.items });
}

/** Makes the stored delayed rows of these changes due now. */
function makeDue(changes: readonly QueuedChange[]): Promise<void> {
  return makeDueNow(changes.map((c) => outboxStoredKey(c.entity, c.op, c.payload)));
}

const delayed = (changes: QueuedChange[]) => changes.map((c) => ({ ...c, delayMs: PUSH_DELAY_MS }));

/** Starts the delay of `key` for changes already stored as delayed rows, or to be queued when it ends. */
function startDelay(key: string, changes: QueuedChange[], stored: boolean): void {
  if (changes.length === 0) return;
  debounceByKey(key, () => (stored ? makeDue(changes) : queueAll(changes)), pendingRecord(changes));
}

/** Queues now, waited or not. */
async function queueNow(what: string, changes: QueuedChange[], wait: boolean | undefined): Promise<void> {
  if (changes.length === 0) return;
  if (wait) await queueAll(changes);
  else runUnwaited(what, queueAll(changes));
}

/**
 * Applies the write rule: write, update the store, queue (see the module
 * note). Answers the write's result; rejects with the write's failure, before
 * anything else changed.
 */
export async function applyWrite<T>(get: StoreGet, rule: WriteRule<T>): Promise<T> {
  // The search index reads again the rows this write changed (it notes them itself).
  return writeThrough(get, rule).finally(noteSearchWrites);
}

async function writeThrough<T>(get: StoreGet, rule: WriteRule<T>): Promise<T> {
  const userId = rule.changes ? signedInUserId(get) : null;
  if (!userId || !rule.changes) {
    const result = await rule.write();
    rule.update?.(result);
    return result;
  }
  const build = (result: T) => pushable(listOf(rule.changes?.(userId, result)));
  const key = rule.delayKey;

  if (isDesktopShell()) {
    // The rows commit with the write; a delayed row waits in the vault.
    let changes: QueuedChange[] = [];
    const result = await writeAndQueue(rule.write, (r) => {
      changes = key ? delayed(build(r)) : build(r);
      return changes;
    });
    rule.update?.(result);
    if (key) startDelay(key, changes, true);
    return result;
  }

  // Outside the shell: no vault transaction to join; the outbox pushes directly.
  const result = await rule.write();
  rule.update?.(result);
  let changes: QueuedChange[];
  try {
    changes = build(result);
  } catch (e) {
    console.warn(TAG, 'cloud change could not be built:', describe(e));
    return result;
  }
  if (key) startDelay(key, changes, false);
  else await queueNow(`queuing ${changes.map((c) => `${c.entity}:${c.op}`).join(', ')}`, changes, rule.waitForQueue);
  return result;
}

export interface QueueOptions {
  /** Queue through the per-key delay under this key. */
  delayKey?: string;
  /** With a delay key: build the changes again when the delay ends (a re-read of the vault). */
  rebuildWhenDue?: boolean;
  /** Wait for an immediate queuing (else it runs on, its failure logged). */
  waitForQueue?: boolean;
}

/**
 * Queues cloud changes that come with no write of their own (a change of
 * browser storage, a re-read record), only when signed in. `build` gets the
 * account id and may read the vault. Never rejects unless `waitForQueue` is
 * set and the queuing fails.
 */
export async function queueCloudChanges(
  get: StoreGet,
  build: (userId: string) => Changes | Promise<Changes>,
  opts: QueueOptions = {},
): Promise<void> {
  const userId = signedInUserId(get);
  if (!userId) return;
  const built = async () => pushable(listOf(await build(userId)));
  const key = opts.delayKey;
  if (!key) {
    const work = built().then(queueAll);
    if (opts.waitForQueue) await work;
    else runUnwaited('queuing a cloud change', work);
    return;
  }
  let changes: QueuedChange[];
  try {
    changes = await built();
  } catch (e) {
    console.warn(TAG, `cloud change "${key}" could not be built:`, describe(e));
    return;
  }
  if (changes.length === 0 && !opts.rebuildWhenDue) return;
  const stored = isDesktopShell();
  if (stored && changes.length > 0) {
    try {
      await queueAll(delayed(changes));
    } catch (e) {
      console.warn(TAG, `delayed change "${key}" could not be stored:`, describe(e));
      return;
    }
  }
  if (opts.rebuildWhenDue) {
    debounceByKey(key, async () => queueAll(await built()), pendingRecord(changes));
  } else {
    startDelay(key, changes, stored);
  }
}

/** Preference keys that are pushed as `preferences` rows. */
export const PREFERENCE_KEYS = ['dovel_last_proc', 'dovel_last_surgeon', 'brisdel_theme'] as const;
export type PreferenceKey = (typeof PREFERENCE_KEYS)[number];

/** True where preference rows are pushed: the personal scope (never a program's). */
export function preferencesPushHere(): boolean {
  try {
    return getActiveScope().kind === 'personal';
  } catch {
    return false;
  }
}

/** The `preferences` push of one key, or null in a program's scope. */
export function preferenceChange(userId: string, key: PreferenceKey, value: string | null): QueuedChange | null {
  if (!preferencesPushHere()) return null;
  return { entity: 'preferences', op: 'push', payload: { userId, key, value } };
}

/**
 * Queues the `preferences` push of one key, only when signed in and in
 * personal scope; through the delay when `delayKey` is given.
 */
export function queuePreference(get: StoreGet, key: PreferenceKey, value: string | null, delayKey?: string): Promise<void> {
  return queueCloudChanges(get, (userId) => preferenceChange(userId, key, value), { delayKey });
}
