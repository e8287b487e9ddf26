/**
 * The list panel under the navigation entries, one per view. The procedure
 * tree, the favorites list and the surgeon, library and notes lists fill
 * these slots; views without a panel leave the space empty.
 */
import type { ComponentType } from 'react';
import type { NavView } from '../../store';
import { FavoritesPanel } from './FavoritesPanel';
import { ProcedureTree } from './ProcedureTree';
import { EvidenceTree, VideoTree } from './LibraryTree';
import { NotesPanel } from './NotesPanel';
import { SurgeonList } from './SurgeonList';

export const SIDEBAR_PANELS: Record<NavView, ComponentType | null> = {
  procedures: ProcedureTree,
  favorites: FavoritesPanel,
  surgeons: SurgeonList,
  evidence: EvidenceTree,
  videos: VideoTree,
  notes: NotesPanel,
  files: null,
  links: null,
  settings: null,
};
