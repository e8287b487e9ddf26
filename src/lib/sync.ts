/**
 * The staged pull: brings the cloud copy of the active scope (the account's
 * personal tables, or the open workspace's) into the active vault, in 17
 * stages, parents before children. Most stages read only what changed since
 * the table's watermark; a surgeon's specialty pairs, preferences, steps,
 * implants and instruments are read whole every time. Sensitive fields are
 * encrypted with this device's key before they are written; a record with a
 * local edit still waiting is left alone (see reconcile.ts for the rules).
 *
 * The cloud is read through a `PullSource` (the main cloud client's REST
 * interface unless `configurePull` sets another) and the status goes to the
 * one sync status callback.
 */
import { observeStamp } from './hlc';
import { rawQuery } from '../db/guard';
import { errorText, isDesktopShell } from '../db/native';
import { getActiveScope, type VaultScope } from '../db/vault';
import { getCloudClient } from './cloud';
import type { PendingCheck } from './reconcile';
import { noteSearchWrites } from './searchIndex';
import { emitSyncStatus } from './syncStatus';
import { beginEnvelopeMemo, SYNC_TAG } from './pull/local';
import { pullImplants, pullInstruments, pullSteps, pullSurgeonSubspecialties } from './pull/listStages';
import { pullIntoMemoryVault } from './pull/memoryPull';
import { cloudErrorMessage, cloudPullSource, type PullSource, type QueryClient } from './pull/paging';
import {
  pullCustomSections,
  pullDocumentAnnotations,
  pullImageAnnotations,
  pullMedia,
  pullNotePages,
  pullNoteSections,
  pullOrSessions,
  pullOverrides,
  pullPreferences,
  pullProcedures,
  pullSharedContent,
  pullSubspecialties,
  pullSurgeons,
} from './pull/rowStages';
import { PULL_STAGES, PULL_STAGE_COUNT, pullProgress, WATERMARKED_TABLES, type StageContext } from './pull/stages';
import {
  createPullMarks,
  createWatermarkTracker,
  pullWatermarkKey,
  readWatermarks,
  removeWatermarks,
  writeWatermarks,
} from './pull/watermark';

export { PULL_STAGES, PULL_STAGE_COUNT, pullProgress, pullWatermarkKey, createWatermarkTracker };
export { encryptPulledRow } from './pull/local';
export type { WatermarkTracker } from './pull/watermark';
// The push side and the one status callback belong to this module too.
export * from './push';
export { emitSyncStatus, setSyncStatusCallback, type SyncStatus, type SyncStatusCallback } from './syncStatus';

export type PullStatus = 'syncing' | 'synced' | 'error';
export type PullStatusReporter = (status: PullStatus, progress?: number) => void;

export interface PullDeps {
  /** Where cloud rows come from (default: the main cloud client). */
  source: PullSource | null;
  /** The sync status callback. */
  reportStatus: PullStatusReporter;
  /** Rows asked for per request (the service may cap lower). */
  pageSize?: number;
}

const deps: PullDeps = { source: null, reportStatus: emitSyncStatus };

/** Sets where the pull reads from and reports to (the app wires the cloud client once). */
export function configurePull(next: Partial<PullDeps>): void {
  Object.assign(deps, next);
}

let pendingEditProbe: PendingCheck | null = null;

/**
 * The store's delayed edits: answers whether an edit of (outbox entity, key
 * part) is waiting for its delay to end. A pull leaves such records alone.
 */
export function setPendingEditProbe(probe: PendingCheck | null): void {
  pendingEditProbe = probe;
}

type Select = <T>(sql: string) => Promise<T[]>;

type EditStamps = Map<string, Map<string, string>>;

/** This device's edit stamps per record ("<entity>\0<key>" -> field -> stamp), read now. */
async function readEditStamps(select: Select = (sql) => rawQuery(sql)): Promise<EditStamps> {
  const edited: EditStamps = new Map();
  try {
    for (const r of await select<{ entity: string; record_key: string; field: string; stamp: string }>(
      'SELECT entity, record_key, field, stamp FROM sync_field_stamps',
    )) {
      const k = `${r.entity}\u0000${r.record_key}`;
      let fields = edited.get(k);
      if (!fields) edited.set(k, (fields = new Map()));
      fields.set(r.field, r.stamp);
    }
  } catch {
    // no stamps table (outside the shell): nothing edited here
  }
  return edited;
}

/**
 * The records with a queued outbox row or a delayed edit, read now (through
 * `select`, e.g. a pull batch's transaction), and this device's edit stamps
 * (`stamps` as read earlier, else read now too).
 */
async function readPendingCheck(select: Select = (sql) => rawQuery(sql), stamps?: EditStamps): Promise<PendingCheck> {
  const queued = new Set<string>();
  try {
    for (const { dedupe_key } of await select<{ dedupe_key: string }>('SELECT dedupe_key FROM sync_outbox')) {
      const first = dedupe_key.indexOf(':');
      const second = dedupe_key.indexOf(':', first + 1);
      if (first > 0 && second > first) queued.add(`${dedupe_key.slice(0, first)}\u0000${dedupe_key.slice(second + 1)}`);
    }
  } catch {
    // no outbox table (outside the shell): nothing queued
  }
  const edited = stamps ?? (await readEditStamps(select));
  const probe = pendingEditProbe;
  return (entity, key, cloudStamps) => {
    if (queued.has(`${entity}\u0000${key}`)) return true;
    if (cloudStamps && typeof cloudStamps === 'object') {
      const cloud = cloudStamps as Record<string, unknown>;
      for (const v of Object.values(cloud)) observeStamp(v);
      for (const [field, stamp] of edited.get(`${entity}\u0000${key}`) ?? []) {
        const theirs = typeof cloud[field] === 'string' ? (cloud[field] as string) : '';
        if (stamp > theirs) return true;
      }
    }
    try {
      return probe ? probe(entity, key) : false;
    } catch {
      return false;
    }
  };
}

const RUNNERS: Record<string, (ctx: StageContext) => Promise<void>> = {
  sync_subspecialties: pullSubspecialties,
  sync_procedures: pullProcedures,
  sync_procedure_shared: pullSharedContent,
  sync_surgeons: pullSurgeons,
  sync_surgeon_subspecialties: pullSurgeonSubspecialties,
  sync_procedure_overrides: pullOverrides,
  sync_procedure_steps: pullSteps,
  sync_implants: pullImplants,
  sync_instruments: pullInstruments,
  sync_custom_sections: pullCustomSections,
  sync_note_sections: pullNoteSections,
  sync_note_pages: pullNotePages,
  sync_media: pullMedia,
  sync_image_annotations: pullImageAnnotations,
  sync_document_annotations: pullDocumentAnnotations,
  sync_app_preferences: pullPreferences,
  sync_or_sessions: pullOrSessions,
};

const sameScope = (a: VaultScope, b: VaultScope) => a.kind === b.kind && (a.workspaceId ?? null) === (b.workspaceId ?? null);

const running = new Map<string, Promise<void>>();

/**
 * Pulls the active scope for an account. Never rejects: a failure is warned
 * and reported as `error`, the watermarks keep their old values and what was
 * applied stays applied. A second call for the same scope while one runs
 * shares it.
 */
export function pullAll(userId: string | null | undefined): Promise<void> {
  if (!userId) return Promise.resolve();
  const scope = getActiveScope();
  const key = pullWatermarkKey(userId, scope);
  const inFlight = running.get(key);
  if (inFlight) return inFlight;
  const run = runPull(userId, scope, key).finally(() => running.delete(key));
  running.set(key, run);
  return run;
}

/** Resolves once no pull runs (each ends, failed or not). */
export async function pullsSettled(): Promise<void> {
  while (running.size > 0) await Promise.all([...running.values()]);
}

async function runPull(userId: string, scope: VaultScope, key: string): Promise<void> {
  const report = deps.reportStatus;
  console.info(SYNC_TAG, 'pulling data for', userId);
  report('syncing', 0);
  try {
    const source = deps.source ?? cloudPullSource(getCloudClient() as unknown as QueryClient);
    if (!isDesktopShell()) {
      // No vault outside the shell: the account's library takes the in-memory sample's place.
      if (scope.kind !== 'personal') throw new Error('A program is not pulled outside the desktop app.');
      const replaced = await pullIntoMemoryVault(userId, source);
      console.info(SYNC_TAG, replaced ? 'pull complete (in memory)' : 'pull complete: no library in the cloud yet, the sample stays');
      report('synced', 100);
      return;
    }
    if (scope.kind === 'workspace' && !scope.workspaceId) throw new Error('The open program has no id to pull.');
    const emptyVault = (await rawQuery('SELECT 1 FROM subspecialties LIMIT 1')).length === 0;
    beginEnvelopeMemo();
    const stored = readWatermarks(key);
    const marks = createPullMarks(stored, emptyVault);
    if (emptyVault) console.info(SYNC_TAG, 'seeding empty local DB from cloud (full pull)');
    else if (marks.incremental) {
      const latest = stored.legacy ?? Object.values(stored.marks).sort().pop();
      console.info(SYNC_TAG, 'incremental pull, changes since', latest);
    } else console.info(SYNC_TAG, 'full pull (no watermark yet)');

    const ctx: StageContext = {
      source,
      scope,
      userId,
      ownerColumn: scope.kind === 'workspace' ? 'workspace_id' : 'user_id',
      owner: scope.kind === 'workspace' ? scope.workspaceId! : userId,
      marks,
      pending: () => false,
      pendingIn: (tx) => readPendingCheck((sql) => tx.select(sql)),
      specialtyTombstones: [],
      pageSize: deps.pageSize,
    };
    // Read once: a save during the pull is seen by each batch's own check before it writes.
    const stampsAtStart = await readEditStamps();
    for (let k = 0; k < PULL_STAGES.length; k++) {
      // Writing one scope's rows into another's vault would mix two libraries.
      if (!sameScope(getActiveScope(), scope)) throw new Error('The open library changed during the pull; it will be pulled again.');
      ctx.pending = await readPendingCheck(undefined, stampsAtStart);
      await RUNNERS[PULL_STAGES[k].table](ctx);
      noteSearchWrites();
      report('syncing', pullProgress(k + 1));
    }
    // Only the W stages keep a mark; one an older pull stored for a whole-table stage is dropped.
    const result = Object.fromEntries(Object.entries(marks.result()).filter(([table]) => WATERMARKED_TABLES.has(table)));
    writeWatermarks(key, result);
    const latest = Object.values(result).sort().pop() ?? null;
    console.info(SYNC_TAG, 'pull complete', marks.incremental ? '(incremental)' : '(full)', '→ watermark', latest);
    report('synced', 100);
  } catch (e) {
    console.warn(`${SYNC_TAG} pullAll error:`, e instanceof Error ? e.message : cloudErrorMessage(e) || errorText(e));
    report('error');
  }
}

/** Forgets the watermarks of the active scope, so the next pull reads everything. */
export function resetPullWatermark(userId: string | null | undefined): void {
  if (!userId) return;
  removeWatermarks(pullWatermarkKey(userId));
}
