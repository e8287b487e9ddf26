/**
 * The list panel under the navigation entries, one per view. The procedure
 * tree, the favorites list and the surgeon, library and notes lists fill
 * these slots; views without a panel leave the space empty.
 */
import type { ComponentType } from 'react';
import type { NavView } from '../../store';
import { FavoritesPanel } from './FavoritesPanel';
import { ProcedureTree } from './ProcedureTree';

function EmptyPanel() {
  return null;
}

export const SIDEBAR_PANELS: Record<NavView, ComponentType | null> = {
  procedures: ProcedureTree,
  favorites: FavoritesPanel,
  surgeons: EmptyPanel, // surgeon list
  evidence: EmptyPanel, // evidence library tree
  videos: EmptyPanel, // video library tree
  notes: EmptyPanel, // note sections and pages
  files: null,
  links: null,
  settings: null,
};
