/**
 * The per-key delay of cloud changes that arrive at typing speed. A call with
 * a key cancels that key's pending timer and starts a new one of 1,500 ms;
 * when it fires, the job of the last call runs.
 *
 * Each pending job remembers the vault scope it was made in and, when given,
 * the outbox record it will push (entity and record key, as the outbox's
 * dedupe key holds it: ids contain "_", so the delay key itself cannot be
 * split into them). A pull asks through the pending-edit probe and leaves
 * such a record alone. A job whose vault is no longer open when it fires is
 * not run in the other vault; `flushPendingEdits` runs every pending job at
 * once, before a scope switch, sign-out or the final save, while its vault
 * is still the open one.
 */
import { getActiveScope, type VaultScope } from '../db';
import { setPendingEditProbe } from '../lib/sync';

export const PUSH_DELAY_MS = 1_500;
const TAG = '[Selvane]';

/** The outbox record a delayed job will push. */
export interface PendingEditRecord {
  entity: string;
  /** The record part of the outbox dedupe key (see `outboxDedupeKey`). */
  recordKey: string;
}

export type DelayedJob = () => unknown;

interface PendingJob {
  timer: ReturnType<typeof setTimeout>;
  job: DelayedJob;
  scope: VaultScope;
  record: PendingEditRecord | null;
}

interface RunningJob {
  scope: VaultScope;
  record: PendingEditRecord | null;
}

const pending = new Map<string, PendingJob>();
const running = new Map<Promise<void>, RunningJob>();

// ---- key builders

export const sharedDelayKey = (procId: string): string => `shared_${procId}`;
export const overrideDelayKey = (procId: string, surgeonId: string): string => `override_${procId}_${surgeonId}`;
export const implantsDelayKey = (procId: string, surgeonId: string): string => `implants_${procId}_${surgeonId}`;
export const customSectionDelayKey = (sectionId: string): string => `custom_section_${sectionId}`;
export const PREF_LAST_PROC_DELAY_KEY = 'pref_last_proc';
export const PREF_LAST_SURGEON_DELAY_KEY = 'pref_last_surgeon';

function activeScopeOrNull(): VaultScope | null {
  try {
    return getActiveScope();
  } catch {
    return null;
  }
}

const sameScope = (a: VaultScope | null, b: VaultScope | null) =>
  !!a && !!b && a.kind === b.kind && (a.workspaceId ?? null) === (b.workspaceId ?? null);

function describe(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Runs one job now, in the open vault only if it is the job's own. */
function runJob(key: string, entry: Omit<PendingJob, 'timer'>): Promise<void> {
  if (!sameScope(entry.scope, activeScopeOrNull())) {
    const where = entry.scope.kind === 'workspace' ? `program ${entry.scope.workspaceId}` : 'personal';
    console.warn(TAG, `delayed change "${key}" was made in the ${where} vault, which is no longer open — not queued here.`);
    return Promise.resolve();
  }
  const run = (async () => {
    try {
      await entry.job();
    } catch (e) {
      console.warn(TAG, `delayed change "${key}" failed:`, describe(e));
    }
  })();
  running.set(run, { scope: entry.scope, record: entry.record });
  void run.finally(() => running.delete(run));
  return run;
}

/**
 * (Re)starts the 1,500 ms delay of `key`; when it ends, `job` runs (the job of
 * the last call wins). `record` names the outbox record the job pushes, so a
 * pull leaves it alone meanwhile. A job never throws out: its failure is logged.
 */
export function debounceByKey(key: string, job: DelayedJob, record: PendingEditRecord | null = null): void {
  const previous = pending.get(key);
  if (previous) clearTimeout(previous.timer);
  const scope = activeScopeOrNull() ?? { kind: 'personal', workspaceId: null };
  const timer = setTimeout(() => {
    const entry = pending.get(key);
    if (!entry || entry.timer !== timer) return;
    pending.delete(key);
    void runJob(key, entry);
  }, PUSH_DELAY_MS);
  pending.set(key, { timer, job, scope, record });
}

/**
 * Runs every pending job at once, each in its own vault (a job of a vault
 * that is not open is skipped with a warning), and waits for them and for
 * jobs already running. Never rejects.
 */
export async function flushPendingEdits(): Promise<void> {
  // Saves a screen still holds back (a title or note typed a moment ago)
  // start first, so their writes are among the ones waited for below.
  const held = [...heldSaves].map((flush) => {
    try {
      return Promise.resolve(flush()).catch((e: unknown) => console.warn(TAG, 'held save failed:', describe(e)));
    } catch (e) {
      console.warn(TAG, 'held save failed:', describe(e));
      return Promise.resolve();
    }
  });
  await Promise.all(held);
  const jobs = [...pending.entries()];
  pending.clear();
  const runs: Promise<void>[] = [...running.keys()];
  for (const [key, entry] of jobs) {
    clearTimeout(entry.timer);
    runs.push(runJob(key, entry));
  }
  await Promise.all(runs);
}

const heldSaves = new Set<() => unknown>();

/**
 * Registers a save that a screen delays on its own timer; `flushPendingEdits`
 * runs it at once. Answers the function that removes it again.
 */
export function holdPendingSave(flush: () => unknown): () => void {
  heldSaves.add(flush);
  return () => heldSaves.delete(flush);
}

/** Resolves once the jobs already running (their delay ended) have finished. */
export async function runningEditsSettled(): Promise<void> {
  while (running.size > 0) await Promise.all([...running.keys()]);
}

/** Drops every pending job without running it (a page that starts over). */
export function cancelPendingEdits(): void {
  for (const entry of pending.values()) clearTimeout(entry.timer);
  pending.clear();
}

/** The keys whose delay is running. */
export function pendingEditKeys(): string[] {
  return [...pending.keys()];
}

/** True while a delayed edit of that record, made in the open vault, waits or is being queued. */
export function hasPendingEdit(entity: string, recordKey: string): boolean {
  const scope = activeScopeOrNull();
  const matches = (e: { scope: VaultScope; record: PendingEditRecord | null }) =>
    e.record !== null && e.record.entity === entity && e.record.recordKey === recordKey && sameScope(e.scope, scope);
  for (const e of pending.values()) if (matches(e)) return true;
  for (const e of running.values()) if (matches(e)) return true;
  return false;
}

/** Tells the pull about the delayed edits (done once when the store module loads). */
export function registerPendingEditProbe(): void {
  setPendingEditProbe(hasPendingEdit);
}
