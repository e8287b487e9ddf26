/**
 * The program activity feed: one row per deletion or publication made while
 * a program's vault is open and an account is signed in. Recording never
 * holds up the action that asked for it, and never fails it.
 */
import { getActiveScope } from '../db';
import { logActivity } from '../lib/workspaces';
import { signedInUserId } from './writeRule';
import type { StoreSlice } from './types';

export interface ActivityRecord {
  entity: string;
  entityId?: string | number;
  action: string;
  detail?: string;
}

export interface ActivityActions {
  _logWorkspaceActivity(record: ActivityRecord): void;
}

declare module './types' {
   
  interface StoreActions extends ActivityActions {}
}

/** The program whose vault is open now, or null in personal scope (or with no vault open). */
function openProgramId(): string | null {
  try {
    const scope = getActiveScope();
    return scope.kind === 'workspace' && scope.workspaceId ? scope.workspaceId : null;
  } catch {
    return null;
  }
}

export const activityActions: StoreSlice<ActivityActions> = (_set, get) => ({
  _logWorkspaceActivity({ entity, entityId = '', action, detail = '' }) {
    const programId = openProgramId();
    const userId = signedInUserId(get);
    if (!programId || !userId) return;
    void logActivity(programId, userId, { entity, entityId, action, detail }).catch(() => undefined);
  },
});
