/**
 * Program actions of the store beyond loading: creating, joining and leaving
 * programs, and copying (publishing) a procedure, a surgeon, a custom library
 * section or a note section into another vault.
 *
 * A copy switches the open vault: the bundle is built in the origin, the
 * store switches silently to the destination, imports it there (and records
 * the publication there), pushes what it can, and always switches back.
 */
import { getAllOverridesForProcedure, getActiveScope, getProcedures, peekVault, peekVaultProcedureNames, type VaultPeek } from '../db';
import { getCloudClient } from '../lib/cloud';
import { peekCloudRows, peekCloudSurgeonPreferences } from '../lib/cloudPeek';
import { queueDocumentAnnotationPush, queueImageAnnotationPush } from '../lib/media';
import { getPendingCount, runOutboxTick, type QueuedChange } from '../lib/outbox';
import {
  createWorkspace as serviceCreateWorkspace,
  myPublishedEntities,
  redeemInvite,
  removeOwnMembership,
  type InviteRedeemResult,
  type PublishedEntity,
  type WorkspaceRow,
} from '../lib/workspaces';
import { writeStorageJson } from './browserStorage';
import { browserOnline, failureText } from './environment';
import { holdSaves } from './save';
import { ACTIVE_SCOPE_KEY } from './scope';
import { queueCloudChanges, signedInUserId } from './writeRule';
import { waitWhile } from '../transfer/vault/guards';
import type { ActivityRecord } from './activity';
import type { ScopeKind, StoreGet, StoreSlice } from './types';
import type { EntityBundle, ImportMode, JournalDiff, ProcedureBundle, SurgeonChoice } from '../transfer/vault';

export const SIGN_IN_FIRST = 'Sign in first.';
export const SAME_VAULT = 'That is the vault you are already in.';
export const TARGET_OFFLINE = 'This program is offline — reconnect before copying into it.';
export const DESTINATION_NOT_OPENED = 'Could not open the destination — nothing was copied.';
export const PROGRAM_NOT_OPENED = 'Could not open that program — nothing was exported.';
export const RETURN_FAILED =
  'The copy finished, but the app could not switch back to the vault you were in. Choose it again in the vault switcher before you go on editing.';
export const CLOUD_UNREADABLE = 'The program’s copy in the cloud could not be checked, so nothing was copied. Reconnect and try again.';

/** A vault to copy into: the personal one or a program's. */
export interface CopyScopeTarget {
  kind: ScopeKind | string;
  workspaceId?: string | null;
  name?: string;
}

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

export interface ProgramActions {
  createWorkspace(input: { name: string; programName?: string }): Promise<WorkspaceRow>;
  joinWorkspaceByInvite(linkOrToken: string): Promise<InviteRedeemResult>;
  leaveWorkspace(workspaceId: string): Promise<void>;
  _requireUserId(): string;
  publishableSurgeons(procId: string): Promise<{ id: string; name: string }[]>;
  inspectCopyTarget(target: CopyScopeTarget, procName: string): Promise<VaultPeek>;
  inspectSurgeonConflicts(target: CopyScopeTarget, procId: string, procName: string, surgeonIds: readonly string[]): Promise<SurgeonConflict[]>;
  copyProcedureToScope(
    procId: string,
    target: CopyScopeTarget,
    surgeonIds?: readonly string[] | null,
    mode?: ImportMode,
    choices?: Record<string, SurgeonChoice> | null,
  ): Promise<CopyResult>;
  copyEntityToScope(entity: CopyEntityKind, id: string, target: CopyScopeTarget, mode?: ImportMode): Promise<CopyResult>;
  exportMyContributions(workspaceId: string): Promise<ContributionsExport>;
  openCopyDestination(target: CopyScopeTarget, procName: string): Promise<boolean>;
}

declare module './types' {
  interface StoreActions extends ProgramActions {}
}

const transfer = () => import('../transfer/vault');
const templates = () => import('../transfer/templates');

interface Origin {
  kind: ScopeKind;
  workspaceId: string | null;
  name: string;
}

const targetKind = (t: CopyScopeTarget): ScopeKind => (t.kind === 'workspace' ? 'workspace' : 'personal');
const targetProgram = (t: CopyScopeTarget): string | null => (targetKind(t) === 'workspace' ? t.workspaceId || null : null);

function originOf(get: StoreGet): Origin {
  const s = get();
  return { kind: s.activeScope, workspaceId: s.activeScope === 'workspace' ? s.activeWorkspaceId : null, name: s.activeWorkspaceName };
}

/** True when the vault open now is the target's. */
function isOpen(target: CopyScopeTarget): boolean {
  try {
    const open = getActiveScope();
    return open.kind === targetKind(target) && (open.workspaceId ?? null) === targetProgram(target);
  } catch {
    return false;
  }
}

const normalizeNameKey = (name: unknown) => (typeof name === 'string' ? name.trim().toLowerCase() : '');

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

/** The live cloud procedure of that name in the target's cloud tables, or null; throws when the cloud cannot be read. */
async function cloudProcedureNamed(target: CopyScopeTarget, procName: string): Promise<{ id: string; name: string } | null> {
  const inProgram = targetKind(target) === 'workspace';
  let query = getCloudClient()
    .from(inProgram ? 'ws_procedures' : 'sync_procedures')
    .select('id, name')
    .eq('deleted', false);
  if (inProgram) query = query.eq('workspace_id', targetProgram(target) ?? '');
  let answer: { data: unknown; error: { message: string } | null };
  try {
    answer = await query;
  } catch (e) {
    answer = { data: null, error: { message: failureText(e) } };
  }
  if (answer.error) {
    console.warn('[Selvane] the destination could not be checked in the cloud:', answer.error.message);
    throw new Error(CLOUD_UNREADABLE);
  }
  const wanted = normalizeNameKey(procName);
  return ((answer.data ?? []) as { id: string; name: string }[]).find((r) => normalizeNameKey(r.name) === wanted) ?? null;
}

/** What the cloud holds for a procedure of the target: its surgeons, steps and files, in the form of a vault peek. */
async function cloudPeekOf(target: CopyScopeTarget, proc: { id: string }): Promise<VaultPeek> {
  const scope = { kind: targetKind(target), workspaceId: targetProgram(target) };
  const byProc = (q: Parameters<NonNullable<Parameters<typeof peekCloudRows>[2]>>[0]) => q.eq('procedure_id', proc.id);
  const [overrides, steps, media, surgeons] = await Promise.all([
    peekCloudRows<{ surgeon_id: string }>(scope, 'sync_procedure_overrides', byProc),
    peekCloudRows<{ surgeon_id: string }>(scope, 'sync_procedure_steps', byProc),
    peekCloudRows<{ file_name: string }>(scope, 'sync_media', byProc),
    peekCloudRows<{ id: string; name: string }>(scope, 'sync_surgeons'),
  ]);
  const ids = new Set([...overrides, ...steps].map((r) => r.surgeon_id));
  return {
    exists: true,
    procId: proc.id,
    surgeons: surgeons.filter((s) => ids.has(s.id)).map((s) => s.name),
    steps: steps.length,
    media: media.map((m) => m.file_name).filter((n) => !!n),
  };
}

/** A pull may end only after a network answer; a switch waits for it rather than refuse. */
const pullEnded = (get: StoreGet) => waitWhile(() => get()._scopePullInFlight, { timeoutMs: Number.POSITIVE_INFINITY });

export const programActions: StoreSlice<ProgramActions> = (_set, get) => {
  const switchSilently = async (t: CopyScopeTarget | Origin) => {
    await pullEnded(get);
    await get().setActiveScope({ kind: targetKind(t), workspaceId: targetProgram(t), name: t.name ?? '', silent: true });
  };

  /** True when the origin is open again. */
  async function returnTo(origin: Origin): Promise<boolean> {
    try {
      await switchSilently(origin);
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
        await switchSilently(target);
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

  return {
    _requireUserId() {
      const id = get().authUser?.id;
      if (!id) throw new Error(SIGN_IN_FIRST);
      return id;
    },

    async createWorkspace({ name, programName = '' }) {
      const userId = get()._requireUserId();
      const row = await serviceCreateWorkspace({ name, programName }, userId);
      await get().loadWorkspaces();
      return row;
    },

    async joinWorkspaceByInvite(linkOrToken) {
      const result = await redeemInvite(linkOrToken);
      if (result?.ok) await get().loadWorkspaces();
      return result;
    },

    async leaveWorkspace(workspaceId) {
      const userId = get()._requireUserId();
      const s = get();
      // Leaving revokes access to the program's cloud: its vault must not stay open.
      if (s.activeScope === 'workspace' && s.activeWorkspaceId === workspaceId) await get().setActiveScope({ kind: 'personal' });
      await removeOwnMembership(workspaceId, userId);
      await get().loadWorkspaces();
    },

    async publishableSurgeons(procId) {
      return (await transfer()).listPublishableSurgeons(procId);
    },

    async inspectCopyTarget(target, procName) {
      const userId = signedInUserId(get);
      const local = await peekVault({ kind: targetKind(target), workspaceId: targetProgram(target), userId }, procName);
      // A device that never opened the program holds none of it: the cloud decides.
      if (local.exists || !userId) return local;
      if (!browserOnline()) {
        if (targetKind(target) === 'workspace') throw new Error(CLOUD_UNREADABLE);
        return local;
      }
      let cloud: { id: string; name: string } | null;
      try {
        cloud = await cloudProcedureNamed(target, procName);
      } catch (e) {
        if (targetKind(target) === 'workspace') throw e;
        return local;
      }
      return cloud ? cloudPeekOf(target, cloud) : local;
    },

    async inspectSurgeonConflicts(target, procId, procName, surgeonIds) {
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
    },

    async copyProcedureToScope(procId, target, surgeonIds = null, mode = 'replace', choices = null) {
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
    },

    async copyEntityToScope(entity, id, target, mode = 'replace') {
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
    },

    async exportMyContributions(workspaceId) {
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
    },

    async openCopyDestination(target, procName) {
      await switchSilently(target);
      // This switch stays: the destination is the vault to reopen on the next start.
      if (isOpen(target)) writeStorageJson(ACTIVE_SCOPE_KEY, { kind: targetKind(target), workspaceId: targetProgram(target), name: targetProgram(target) ? (target.name ?? '') : '' });
      const proc = get().procedures.find((p) => p.name === procName);
      if (!proc) return false;
      await get().setSelectedProc(proc.id);
      return true;
    },
  };
};
