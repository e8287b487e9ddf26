/** Where an item of the open vault can be copied to: from a program to the user's own vault, from there to each program. */
import type { WorkspaceSummary } from '../../lib/workspaces';

export interface CopyTarget {
  kind: 'personal' | 'workspace';
  workspaceId: string | null;
  name: string;
  label: string;
}

export function copyTargets(s: { activeScope: string; activeWorkspaceId: string | null; workspaces: readonly WorkspaceSummary[] }): CopyTarget[] {
  if (s.activeScope === 'workspace') return [{ kind: 'personal', workspaceId: null, name: '', label: 'My Vault' }];
  return s.workspaces
    .filter((w) => w.status === 'active' && w.id !== s.activeWorkspaceId)
    .map((w) => ({ kind: 'workspace', workspaceId: w.id, name: w.name, label: w.name }));
}

/** The right-click entry's text in the open vault. */
export function publishItemLabel(activeScope: string): string {
  return activeScope === 'workspace' ? 'Copy to my vault…' : 'Publish to Program…';
}
