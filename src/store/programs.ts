/**
 * Program actions of the store beyond loading: creating, joining and leaving
 * programs, looking into another vault before a copy, and opening the copy's
 * destination afterwards. The copy itself (publishing a procedure, a surgeon,
 * a custom library section or a note section into another vault) builds and
 * imports bundles, so it lives with them in src/transfer/programCopy.ts.
 */
import { getActiveScope, peekVault, type VaultPeek } from '../db';
import { getCloudClient } from '../lib/cloud';
import { peekCloudRows } from '../lib/cloudPeek';
import { createWorkspace as serviceCreateWorkspace, redeemInvite, removeOwnMembership, type InviteRedeemResult, type WorkspaceRow } from '../lib/workspaces';
import { writeStorageJson } from './browserStorage';
import { browserOnline, failureText } from './environment';
import { ACTIVE_SCOPE_KEY } from './scope';
import { signedInUserId } from './writeRule';
import { waitWhile } from '../lib/waitWhile';
import type { ScopeKind, StoreGet, StoreSlice } from './types';

export const SIGN_IN_FIRST = 'Sign in first.';
export const CLOUD_UNREADABLE = 'The program’s copy in the cloud could not be checked, so nothing was copied. Reconnect and try again.';

/** A vault to copy into: the personal one or a program's. */
export interface CopyScopeTarget {
  kind: ScopeKind | string;
  workspaceId?: string | null;
  name?: string;
}

export interface ProgramActions {
  createWorkspace(input: { name: string; programName?: string }): Promise<WorkspaceRow>;
  joinWorkspaceByInvite(linkOrToken: string): Promise<InviteRedeemResult>;
  leaveWorkspace(workspaceId: string): Promise<void>;
  _requireUserId(): string;
  inspectCopyTarget(target: CopyScopeTarget, procName: string): Promise<VaultPeek>;
  openCopyDestination(target: CopyScopeTarget, procName: string): Promise<boolean>;
}

declare module './types' {
  interface StoreActions extends ProgramActions {}
}

/** The vault a copy starts from, to come back to. */
export interface Origin {
  kind: ScopeKind;
  workspaceId: string | null;
  name: string;
}

export const targetKind = (t: CopyScopeTarget): ScopeKind => (t.kind === 'workspace' ? 'workspace' : 'personal');
export const targetProgram = (t: CopyScopeTarget): string | null => (targetKind(t) === 'workspace' ? t.workspaceId || null : null);

export function originOf(get: StoreGet): Origin {
  const s = get();
  return { kind: s.activeScope, workspaceId: s.activeScope === 'workspace' ? s.activeWorkspaceId : null, name: s.activeWorkspaceName };
}

/** True when the vault open now is the target's. */
export function isOpen(target: CopyScopeTarget): boolean {
  try {
    const open = getActiveScope();
    return open.kind === targetKind(target) && (open.workspaceId ?? null) === targetProgram(target);
  } catch {
    return false;
  }
}

export const normalizeNameKey = (name: unknown) => (typeof name === 'string' ? name.trim().toLowerCase() : '');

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
export const pullEnded = (get: StoreGet) => waitWhile(() => get()._scopePullInFlight, { timeoutMs: Number.POSITIVE_INFINITY });

/** Opens the vault of `t` without the notices of a switch the user made, once a running pull has ended. */
export async function switchSilently(get: StoreGet, t: CopyScopeTarget | Origin): Promise<void> {
  await pullEnded(get);
  await get().setActiveScope({ kind: targetKind(t), workspaceId: targetProgram(t), name: t.name ?? '', silent: true });
}

export const programActions: StoreSlice<ProgramActions> = (_set, get) => {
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

    async openCopyDestination(target, procName) {
      await switchSilently(get, target);
      // This switch stays: the destination is the vault to reopen on the next start.
      if (isOpen(target)) writeStorageJson(ACTIVE_SCOPE_KEY, { kind: targetKind(target), workspaceId: targetProgram(target), name: targetProgram(target) ? (target.name ?? '') : '' });
      const proc = get().procedures.find((p) => p.name === procName);
      if (!proc) return false;
      await get().setSelectedProc(proc.id);
      return true;
    },
  };
};
