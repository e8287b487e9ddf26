/** The sidebar's navigation entries, in order, and what activating each one does. */
import { BookOpen, CirclePlay, FilePlus, FilePlus2, Link2, NotebookText, Settings, Star, UserRound } from 'lucide-react';
import type { ComponentType } from 'react';
import type { Favorite, NavView } from '../../store';
import { ScalpelIcon } from '../../ui/ScalpelIcon';

export interface NavItem {
  id: NavView | 'import_op';
  label: string;
  icon: ComponentType<{ size?: number }>;
  /** The icon's colour. */
  tint: string;
  kind: 'view' | 'action';
}

export const navItems: readonly NavItem[] = [
  { id: 'procedures', label: 'Procedures', icon: ScalpelIcon, tint: '#94a3b8', kind: 'view' },
  { id: 'surgeons', label: 'Surgeons', icon: UserRound, tint: '#60a5fa', kind: 'view' },
  { id: 'evidence', label: 'Evidence', icon: BookOpen, tint: '#f59e0b', kind: 'view' },
  { id: 'videos', label: 'Videos', icon: CirclePlay, tint: '#22c55e', kind: 'view' },
  { id: 'favorites', label: 'Favorites', icon: Star, tint: '#facc15', kind: 'view' },
  { id: 'notes', label: 'Notes', icon: NotebookText, tint: '#fbbf24', kind: 'view' },
  { id: 'files', label: 'Templates', icon: FilePlus2, tint: '#4ade80', kind: 'view' },
  { id: 'links', label: 'Links', icon: Link2, tint: '#3b82f6', kind: 'view' },
  { id: 'settings', label: 'Settings', icon: Settings, tint: '#a78bfa', kind: 'view' },
  { id: 'import_op', label: 'Import Op Report', icon: FilePlus, tint: '#fb923c', kind: 'action' },
];

/** The store actions a view entry calls. */
export interface NavActions {
  setSelectedProc(procId: string | null): unknown;
  setViewedSurgeon(surgeonId: string | null): void;
  setActiveNav(view: NavView): void;
}

/**
 * Opens a view: "Procedures" closes the open procedure (and so shows the
 * procedures view), "Favorites" closes it too, "Surgeons" leaves the
 * surgeon page; every other view is just chosen.
 */
export async function activateView(view: NavView, actions: NavActions): Promise<void> {
  switch (view) {
    case 'procedures':
      await actions.setSelectedProc(null);
      return;
    case 'favorites': {
      // Chosen in the same turn as the close, so the procedures view it names is never drawn in between.
      const closing = actions.setSelectedProc(null);
      actions.setActiveNav('favorites');
      await closing;
      return;
    }
    case 'surgeons':
      actions.setViewedSurgeon(null);
      actions.setActiveNav('surgeons');
      return;
    default:
      actions.setActiveNav(view);
  }
}

/** Favorites whose procedure is in the loaded library. */
export function favoritesBadgeCount(favorites: readonly Favorite[], procedures: readonly { id: string }[]): number {
  const present = new Set(procedures.map((p) => p.id));
  return favorites.filter((f) => present.has(f.procId)).length;
}
