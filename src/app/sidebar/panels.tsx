/**
 * The list panel under the navigation entries, one per view. The procedure
 * tree, the favorites list and the surgeon, library and notes lists fill
 * these slots; views without a panel leave the space empty.
 */
import type { ComponentType } from 'react';
import type { NavView } from '../../store';

function EmptyPanel() {
  return null;
}

export const SIDEBAR_PANELS: Record<NavView, ComponentType | null> = {
  procedures: EmptyPanel, // procedure tree
  favorites: EmptyPanel, // favorites list
  surgeons: EmptyPanel, // surgeon list
  evidence: EmptyPanel, // evidence library tree
  videos: EmptyPanel, // video library tree
  notes: EmptyPanel, // note sections and pages
  files: null,
  links: null,
  settings: null,
};
