/**
 * Program actions of the store that start-up and scope switches need: the
 * account's programs, the open program's members and its realtime channel.
 */
import { listMembers, listMyWorkspaces, type WorkspaceSummary } from '../lib/workspaces';
import { openWorkspaceChannel } from '../lib/realtime';
import { failureText } from './environment';
import type { StoreGet, StoreSlice, WorkspaceMemberInfo } from './types';

export interface WorkspaceLoadActions {
  /** The account's programs, also stored in `workspaces`; empty when signed out or on failure. */
  loadWorkspaces(): Promise<WorkspaceSummary[]>;
  /** Fills `workspaceMembers` with the active members of the open program (empty in personal scope). */
  loadWorkspaceMembers(): Promise<void>;
  /** Opens the open program's realtime channel with presence. */
  _startWorkspaceRealtime(): Promise<void>;
  /** The account's programs; rejects when the service cannot be read (signed out: empty). */
  _fetchWorkspaces(): Promise<WorkspaceSummary[]>;
}

declare module './types' {
   
  interface StoreActions extends WorkspaceLoadActions {}
}

function openProgram(get: StoreGet): string | null {
  const s = get();
  return s.activeScope === 'workspace' ? s.activeWorkspaceId : null;
}

export const workspaceLoadActions: StoreSlice<WorkspaceLoadActions> = (set, get) => ({
  async _fetchWorkspaces() {
    if (!get().authUser?.id) return [];
    const list = await listMyWorkspaces();
    set({ workspaces: list });
    return list;
  },

  async loadWorkspaces() {
    try {
      return await get()._fetchWorkspaces();
    } catch (e) {
      // The list already shown stays: an offline moment should not empty the switcher.
      console.warn('[Selvane] loadWorkspaces failed:', failureText(e));
      return [];
    }
  },

  async loadWorkspaceMembers() {
    const programId = openProgram(get);
    if (!programId) {
      set({ workspaceMembers: {} });
      return;
    }
    let members: Record<string, WorkspaceMemberInfo> = {};
    try {
      for (const m of await listMembers(programId)) {
        if (m.status === 'active') members[m.userId] = { name: m.name, clinicalRole: m.clinicalRole };
      }
    } catch (e) {
      console.warn('[Selvane] loadWorkspaceMembers failed:', failureText(e));
      members = {};
    }
    // A switch while the list was read: the members belong to a program no longer open.
    if (openProgram(get) === programId) set({ workspaceMembers: members });
  },

  async _startWorkspaceRealtime() {
    const { authUser, activeWorkspaceName } = get();
    const programId = openProgram(get);
    if (!authUser?.id || !programId) return;
    const accountId = authUser.id;
    try {
      await openWorkspaceChannel({
        workspaceId: programId,
        userId: accountId,
        name: authUser.name || authUser.email || 'Someone',
        onChange: async () => {
          if (openProgram(get) === programId) await get()._runScopedPull(accountId);
        },
        onPresence: (list) => {
          if (openProgram(get) === programId) set({ workspacePresence: list });
        },
      });
      console.info('[Selvane] workspace realtime started for', activeWorkspaceName);
    } catch (e) {
      console.warn('[Selvane] workspace realtime failed:', failureText(e));
    }
  },
});
