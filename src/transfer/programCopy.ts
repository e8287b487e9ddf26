/**
 * Copying (publishing) a procedure, a surgeon, a custom library section or a
 * note section into another vault, and exporting what the user published in
 * a program.
 *
 * A copy switches the open vault: the bundle is built in the origin, the
 * store switches silently to the destination, imports it there (and records
 * the publication there), pushes what it can, and always switches back.
 * This sits above the store: the store knows nothing of bundles.
 */
import { getAllOverridesForProcedure, getProcedures, peekVaultProcedureNames } from '../db';
import { peekCloudSurgeonPreferences } from '../lib/cloudPeek';
import { queueDocumentAnnotationPush, queueImageAnnotationPush } from '../lib/media';
import { getPendingCount, runOutboxTick, type QueuedChange } from '../lib/outbox';
import { myPublishedEntities, type PublishedEntity } from '../lib/workspaces';
import { useStore } from '../store';
import type { ActivityRecord } from '../store/activity';
import { browserOnline, failureText } from '../store/environment';
import { isOpen, normalizeNameKey, originOf, pullEnded, switchSilently, targetKind, targetProgram, type CopyScopeTarget, type Origin } from '../store/programs';
import { holdSaves } from '../store/save';
import type { StoreGet } from '../store/types';
import { queueCloudChanges, signedInUserId } from '../store/writeRule';
import type { ImportMode, SurgeonChoice } from './templates';
import type { EntityBundle, JournalDiff, ProcedureBundle } from './vault';

export const SAME_VAULT = 'That is the vault you are already in.';
export const TARGET_OFFLINE = 'This program is offline — reconnect before copying into it.';
export const DESTINATION_NOT_OPENED = 'Could not open the destination — nothing was copied.';
export const PROGRAM_NOT_OPENED = 'Could not open that program — nothing was exported.';
export const RETURN_FAILED =
  'The copy finished, but the app could not switch back to the vault you were in. Choose it again in the vault switcher before you go on editing.';

const get: StoreGet = () => useStore.getState();
// The bundles load on the first copy, not with the page.
const transfer = () => import('./vault');
const templates = () => import('./templates');

export type CopyEntityKind = 'surgeon' | 'customSection' | 'noteSection';

export interface CopyResult {
  procName: string;
  mediaCopied: number;
  videosSkipped: number;
  mediaFailed: number;
  surgeonNames?: string[];
  attachmentsSkipped?: number;
  skippedProcedures?: number;
  target: CopyScopeTarget;
}

export interface SurgeonConflict {
  surgeonId: string;
  name: string;
  fields: string[];
  photoConflict: boolean;
  minePhotoPath: string | null;
  minePhotoStorage: string | null;
  theirsPhotoStorage: string | null;
}

export interface ContributionBundle {
  entity: PublishedEntity['entity'];
  label: string;
  publishedAt: string;
  bundle: ProcedureBundle | EntityBundle;
}

export interface ContributionsExport {
  bundles: ContributionBundle[];
  exported: number;
  missing: number;
  items: PublishedEntity[];
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The activity detail of a published procedure: its name, and the number of files it brought. */
export function publishedProcedureDetail(procName: string, mediaCopied: number): string {
  return mediaCopied > 0 ? `${procName} (${plural(mediaCopied, 'file')})` : procName;
}

/**
 * Sends what the import queued while the destination is open: its outbox
 * lives in that vault and would otherwise wait until the program is opened
 * again. Bounded, so a refusing service never holds up the switch back.
 */
async function pushQueuedChanges(signedIn: boolean): Promise<void> {
  if (!signedIn || !browserOnline()) return;
  for (let round = 0; round < 10; round++) {
    try {
      if ((await getPendingCount()) === 0) return;
      await runOutboxTick();
    } catch (e) {
      console.warn('[Selvane] the copied changes could not be pushed yet:', failureText(e));
      return;
    }
  }
}

/** True when the origin is open again. */
async function returnTo(origin: Origin): Promise<boolean> {
  try {
    await switchSilently(get, origin);
  } catch (e) {
    console.warn('[Selvane] could not return to origin vault:', failureText(e));
  }
  if (isOpen(origin)) return true;
  console.warn('[Selvane] could not return to origin vault:', `${origin.kind} ${origin.workspaceId ?? ''}`.trim());
  return false;
}

/** Queues exactly the rows a copy wrote, through the write rule, and waits for the queuing. */
async function queueWritten(written: JournalDiff | undefined): Promise<void> {
  if (!written) return;
  await queueCloudChanges(get, (userId) => written.changes.map((c) => ({ ...c, payload: { ...c.payload, userId } }) as QueuedChange), {
    waitForQueue: true,
  });
  const userId = signedInUserId(get);
  if (!userId) return;
  for (const m of written.marks) {
    if (m.kind === 'image_annotation') await queueImageAnnotationPush(userId, m.mediaId, m.layerData);
    else if (m.annotationId !== undefined) await queueDocumentAnnotationPush(userId, m.annotationId);
  }
}

function refuseOfflineTarget(target: CopyScopeTarget): void {
  if (get().scopeReadOnly || (targetKind(target) === 'workspace' && !browserOnline())) throw new Error(TARGET_OFFLINE);
}

/**
 * Runs `work` with the target's vault open, brought up to date by its pull,
 * and always goes back to the origin. The origin's open procedure is saved
 * first; then every save waits until the origin is open again, so nothing
 * loaded in one vault is written into the other.
 */
async function inTarget<T>(origin: Origin, target: CopyScopeTarget, notOpened: string, work: () => Promise<T>): Promise<T> {
  await get().saveAll();
  const release = await holdSaves();
  try {
    let outcome: { ok: true; value: T } | { ok: false; error: unknown };
    try {
      await switchSilently(get, target);
      if (!isOpen(target)) throw new Error(notOpened);
      // The program's own pull, started by the switch: the import must see what the cloud holds.
      await pullEnded(get);
      outcome = { ok: true, value: await work() };
    } catch (e) {
      outcome = { ok: false, error: e };
    }
    const back = await returnTo(origin);
    if (!outcome.ok) throw outcome.error;
    if (!back) throw new Error(RETURN_FAILED);
    return outcome.value;
  } finally {
    release();
  }
}

/** Imports into the target (its vault open meanwhile), queues what it wrote, records the publication there and sends the queue. */
function importInto<R extends { written?: JournalDiff }>(
  origin: Origin,
  target: CopyScopeTarget,
  importer: () => Promise<R>,
  record: (result: R) => Promise<ActivityRecord>,
): Promise<R> {
  const signedIn = !!get().authUser?.id;
  return inTarget(origin, target, DESTINATION_NOT_OPENED, async () => {
    let result: R;
    try {
      result = await importer();
    } catch (e) {
      // What an unfinished import wrote here still goes to the cloud, so the two never disagree.
      await queueWritten((e as { written?: JournalDiff } | null)?.written).catch(() => undefined);
      throw e;
    }
    await queueWritten(result.written);
    get()._logWorkspaceActivity(await record(result));
    await pushQueuedChanges(signedIn);
    return result;
  });
}

export async function publishableSurgeons(procId: string): Promise<{ id: string; name: string }[]> {
  return (await transfer()).listPublishableSurgeons(procId);
}

export async function inspectSurgeonConflicts(target: CopyScopeTarget, procId: string, procName: string, surgeonIds: readonly string[]): Promise<SurgeonConflict[]> {
  const wanted = new Set(surgeonIds);
  const surgeons = get().surgeons.filter((s) => wanted.has(s.id));
  if (surgeons.length === 0) return [];
  const [overrides, { conflictingPreferenceFields }] = await Promise.all([getAllOverridesForProcedure(procId), templates()]);
  const peek = await peekCloudSurgeonPreferences(
    { kind: targetKind(target), workspaceId: targetProgram(target) },
    procName,
    surgeons.map((s) => s.name),
  );
  const conflicts: SurgeonConflict[] = [];
  for (const s of surgeons) {
    const cloud = peek.bySurgeon[normalizeNameKey(s.name)];
    if (!cloud) continue;
    const mine = (overrides.find((o) => o.surgeon_id === s.id) ?? {}) as Record<string, unknown>;
    const fields = conflictingPreferenceFields(mine, cloud.override ?? {});
    const hasPhoto = !!(s.photo_storage_path || s.photo_path);
    const photoConflict = hasPhoto && !!cloud.photoStoragePath && (s.photo_storage_path ?? '') !== cloud.photoStoragePath;
    if (fields.length === 0 && !photoConflict) continue;
    conflicts.push({
      surgeonId: s.id,
      name: s.name,
      fields,
      photoConflict,
      minePhotoPath: s.photo_path || null,
      minePhotoStorage: s.photo_storage_path || null,
      theirsPhotoStorage: cloud.photoStoragePath,
    });
  }
  return conflicts;
}

export async function copyProcedureToScope(
  procId: string,
  target: CopyScopeTarget,
  surgeonIds: readonly string[] | null = null,
  mode: ImportMode = 'replace',
  choices: Record<string, SurgeonChoice> | null = null,
): Promise<CopyResult> {
  const origin = originOf(get);
  if (targetKind(target) === origin.kind && targetProgram(target) === origin.workspaceId) throw new Error(SAME_VAULT);
  refuseOfflineTarget(target);
  const t = await transfer();
    const built = await t.buildProcedureBundle(procId, surgeonIds);
  const imported = await importInto(
    origin,
    target,
    () => t.importProcedureBundle(built.bundle, mode, choices),
    async () => {
      // Filed under the id the procedure has in the destination, where the export looks for it.
      const here = (await getProcedures()).find((p) => p.name.toLowerCase() === built.procName.toLowerCase());
      return { entity: 'procedure', entityId: here?.id ?? procId, action: 'published', detail: publishedProcedureDetail(built.procName, built.mediaCopied) };
    },
  );
  return {
    procName: built.procName,
    mediaCopied: built.mediaCopied ?? 0,
    videosSkipped: built.videosSkipped ?? 0,
    surgeonNames: built.surgeonNames ?? [],
    mediaFailed: imported.mediaFailed ?? 0,
    target,
  };
}

export async function copyEntityToScope(entity: CopyEntityKind, id: string, target: CopyScopeTarget, mode: ImportMode = 'replace'): Promise<CopyResult> {
  const origin = originOf(get);
  refuseOfflineTarget(target);
  const t = await transfer();
    let built: { bundle: EntityBundle; label: string; mediaCopied: number; videosSkipped: number; skippedProcedures?: number; attachmentsSkipped?: number };
  if (entity === 'surgeon') {
    const names = await peekVaultProcedureNames({ kind: targetKind(target), workspaceId: targetProgram(target), userId: get().authUser?.id ?? null });
    built = await t.buildSurgeonBundle(id, names);
  } else if (entity === 'customSection') {
    built = await t.buildCustomSectionBundle(id);
  } else if (entity === 'noteSection') {
    built = await t.buildNoteSectionBundle(id);
  } else {
    throw new Error(`Don't know how to copy "${String(entity)}".`);
  }
  const imported = await importInto(
    origin,
    target,
    () => t.importEntityBundle(built.bundle, mode),
    async (result) => ({ entity, entityId: result.id || id, action: 'published', detail: built.label }),
  );
  return {
    procName: built.label,
    mediaCopied: built.mediaCopied ?? 0,
    videosSkipped: built.videosSkipped ?? 0,
    attachmentsSkipped: built.attachmentsSkipped ?? 0,
    mediaFailed: imported.mediaFailed ?? 0,
    skippedProcedures: imported.skippedProcedures ?? built.skippedProcedures ?? 0,
    target,
  };
}

export async function exportMyContributions(workspaceId: string): Promise<ContributionsExport> {
  const userId = get()._requireUserId();
  const items = await myPublishedEntities(workspaceId, userId);
  if (items.length === 0) return { bundles: [], exported: 0, missing: 0, items: [] };
  const origin = originOf(get);
  const name = get().workspaces.find((w) => w.id === workspaceId)?.name ?? '';
  const t = await transfer();
    const bundles: ContributionBundle[] = [];
  let missing = 0;
  await inTarget(origin, { kind: 'workspace', workspaceId, name }, PROGRAM_NOT_OPENED, async () => {
    for (const item of items) {
      try {
        let built: { bundle: ProcedureBundle | EntityBundle; procName?: string; label?: string };
        if (item.entity === 'procedure') built = await t.buildProcedureBundle(item.entityId);
        else if (item.entity === 'surgeon') built = await t.buildSurgeonBundle(item.entityId);
        else if (item.entity === 'customSection') built = await t.buildCustomSectionBundle(item.entityId);
        else if (item.entity === 'noteSection') built = await t.buildNoteSectionBundle(item.entityId);
        else throw new Error(`"${String(item.entity)}" is not a kind of item that can be exported.`);
        bundles.push({ entity: item.entity, label: built.procName || built.label || item.label, publishedAt: item.at, bundle: built.bundle });
      } catch (e) {
        console.warn('[Selvane] export skipped', item.entity, item.entityId, failureText(e));
        missing++;
      }
    }
  });
  return { bundles, exported: bundles.length, missing, items };
}
