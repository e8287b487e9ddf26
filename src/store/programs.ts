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
import { peekCloudSurgeonPreferences } from '../lib/cloudPeek';
import { getPendingCount, runOutboxTick } from '../lib/outbox';
import {
  createWorkspace as serviceCreateWorkspace,
  myPublishedEntities,
  redeemInvite,
  removeOwnMembership,
  type InviteRedeemResult,
  type PublishedEntity,
  type WorkspaceRow,
} from '../lib/workspaces';
import { browserOnline, failureText } from './environment';
import type { ActivityRecord } from './activity';
import type { ScopeKind, StoreGet, StoreSlice } from './types';
import type { EntityBundle, ImportMode, ProcedureBundle, SurgeonChoice } from '../transfer/vault';

export const SIGN_IN_FIRST = 'Sign in first.';
export const SAME_VAULT = 'That is the vault you are already in.';
export const TARGET_OFFLINE = 'This program is offline — reconnect before copying into it.';
export const DESTINATION_NOT_OPENED = 'Could not open the destination — nothing was copied.';
export const PROGRAM_NOT_OPENED = 'Could not open that program — nothing was exported.';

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

export const programActions: StoreSlice<ProgramActions> = (_set, get) => {
  const switchSilently = (t: CopyScopeTarget | Origin) =>
    get().setActiveScope({ kind: targetKind(t), workspaceId: targetProgram(t), name: t.name ?? '', silent: true });

  async function returnTo(origin: Origin): Promise<void> {
    try {
      await switchSilently(origin);
    } catch (e) {
      console.warn('[Selvane] could not return to origin vault:', failureText(e));
    }
  }

  function refuseOfflineTarget(target: CopyScopeTarget): void {
    if (get().scopeReadOnly || (targetKind(target) === 'workspace' && !browserOnline())) throw new Error(TARGET_OFFLINE);
  }

  /** Runs `work` with the target's vault open, and always goes back to the origin. */
  async function inTarget<T>(origin: Origin, target: CopyScopeTarget, notOpened: string, work: () => Promise<T>): Promise<T> {
    try {
      await switchSilently(target);
      if (!isOpen(target)) throw new Error(notOpened);
      return await work();
    } finally {
      await returnTo(origin);
    }
  }

  /** Imports into the target (its vault open meanwhile), records the publication there and sends what it queued. */
  function importInto<R>(origin: Origin, target: CopyScopeTarget, importer: () => Promise<R>, record: (result: R) => Promise<ActivityRecord>): Promise<R> {
    const signedIn = !!get().authUser?.id;
    return inTarget(origin, target, DESTINATION_NOT_OPENED, async () => {
      const result = await importer();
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

    inspectCopyTarget(target, procName) {
      return peekVault({ kind: targetKind(target), workspaceId: targetProgram(target), userId: get().authUser?.id ?? null }, procName);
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
      const proc = get().procedures.find((p) => p.name === procName);
      if (!proc) return false;
      await get().setSelectedProc(proc.id);
      return true;
    },
  };
};
