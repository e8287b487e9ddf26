/**
 * What the command palette offers beside the search: its groups of hits, the
 * quick actions, and where opening a hit of each type leads.
 */
import { BookOpen, CirclePlay, FileText, NotebookText, Plus, Printer, Settings, UserRound } from 'lucide-react';
import type { ComponentType } from 'react';
import type { GlobalSearchGroup, GlobalSearchResult, NavView, ProcedureTab } from '../../store';
import { ScalpelIcon } from '../../ui/ScalpelIcon';

type Icon = ComponentType<{ size?: number }>;

export interface PaletteGroup {
  id: GlobalSearchGroup;
  label: string;
  icon: Icon;
}

/** The order of the filter chips and of the result groups. */
export const PALETTE_GROUPS: readonly PaletteGroup[] = [
  { id: 'procedures', label: 'Procedures', icon: ScalpelIcon },
  { id: 'surgeons', label: 'Surgeons', icon: UserRound },
  { id: 'videos', label: 'Videos', icon: CirclePlay },
  { id: 'notes', label: 'Notes', icon: NotebookText },
  { id: 'evidence', label: 'Evidence', icon: BookOpen },
];

/** The store actions the palette's quick actions and hits call. */
export interface PaletteActions {
  setSelectedProc(procId: string | null): Promise<void> | void;
  setSurgeon(surgeonId: string | null): Promise<void> | void;
  setTab(tab: ProcedureTab): void;
  setActiveNav(view: NavView): void;
  setSelectedVideoProc(procId: string | null): void;
  setSelectedVideoCustomSection(sectionId: string | null): void;
  setSelectedEvidenceProc(procId: string | null): void;
  setSelectedEvidenceCustomSection(sectionId: string | null): void;
  selectNoteSection(sectionId: string | null): void;
  selectNotePage(pageId: string | null): void;
}

export interface QuickAction {
  id: 'new-procedure' | 'export-word' | 'print-checklist' | 'settings';
  label: string;
  description: string;
  icon: Icon;
  run(actions: PaletteActions): Promise<void> | void;
}

export const paletteQuickActions: readonly QuickAction[] = [
  {
    id: 'new-procedure',
    label: 'New Procedure',
    description: 'Go to Procedures to add one',
    icon: Plus,
    run: async (a) => {
      await a.setSelectedProc(null);
      a.setActiveNav('procedures');
    },
  },
  { id: 'export-word', label: 'Export Word Document', description: 'Go to Templates to export', icon: FileText, run: (a) => a.setActiveNav('files') },
  { id: 'print-checklist', label: 'Print OR Checklist', description: 'Go to Templates to print', icon: Printer, run: (a) => a.setActiveNav('files') },
  { id: 'settings', label: 'Open Settings', description: 'App preferences & API keys', icon: Settings, run: (a) => a.setActiveNav('settings') },
];

/** Every quick action while nothing is typed, else those whose label holds the typed text (any letter case). */
export function visibleQuickActions(text: string): readonly QuickAction[] {
  const typed = text.trim().toLowerCase();
  return typed === '' ? paletteQuickActions : paletteQuickActions.filter((q) => q.label.toLowerCase().includes(typed));
}

/** Goes where a hit leads: its procedure (surgeon, tab), surgeon, library section or note. */
export async function openSearchHit(hit: GlobalSearchResult, a: PaletteActions): Promise<void> {
  switch (hit.type) {
    case 'procedure':
      await a.setSelectedProc(hit.procId);
      if (hit.surgeonId) await a.setSurgeon(hit.surgeonId);
      if (hit.tab) a.setTab(hit.tab);
      return;
    case 'surgeon':
      await a.setSurgeon(hit.surgeonId);
      a.setActiveNav('surgeons');
      return;
    case 'video':
      if (hit.customSectionId) a.setSelectedVideoCustomSection(hit.customSectionId);
      else a.setSelectedVideoProc(hit.procId);
      a.setActiveNav('videos');
      return;
    case 'note':
      a.selectNoteSection(hit.sectionId);
      a.selectNotePage(hit.pageId);
      a.setActiveNav('notes');
      return;
    case 'evidence':
      if (hit.customSectionId) a.setSelectedEvidenceCustomSection(hit.customSectionId);
      else a.setSelectedEvidenceProc(hit.procId);
      a.setActiveNav('evidence');
      return;
  }
}
