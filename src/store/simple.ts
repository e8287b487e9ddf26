/** The interface actions that touch no vault: view, selection, panels and flags. */
import { setScopeReadOnly } from '../db';
import type { SimpleActions, StoreSlice } from './types';

const samePair = (procId: string, surgeonId: string | null) => (f: { procId: string; surgeonId: string | null }) =>
  f.procId === procId && f.surgeonId === surgeonId;

export const simpleActions: StoreSlice<SimpleActions> = (set, get) => ({
  setMode: (mode) => set({ mode, checkedSteps: {} }),
  setViewedSurgeon: (surgeonId) => set({ viewedSurgeonId: surgeonId }),
  setTab: (tab) => set({ activeTab: tab }),
  setActiveNav: (view) => set({ activeNav: view, mobileNavOpen: false }),
  setMobileNavOpen: (open) => set({ mobileNavOpen: Boolean(open) }),
  setSurgeonViewProc: (procId) => set({ surgeonViewProcId: procId }),
  setSelectedEvidenceProc: (procId) => set({ selectedEvidenceProcId: procId, selectedEvidenceCustomSectionId: null }),
  setSelectedVideoProc: (procId) => set({ selectedVideoProcId: procId, selectedVideoCustomSectionId: null }),
  setSelectedEvidenceCustomSection: (sectionId) =>
    set({ selectedEvidenceCustomSectionId: sectionId, selectedEvidenceProcId: null }),
  setSelectedVideoCustomSection: (sectionId) => set({ selectedVideoCustomSectionId: sectionId, selectedVideoProcId: null }),
  setSidebarSearch: (text) => set({ sidebarSearch: text }),
  toggleSpecialty: (id) => set((s) => ({ openSpecialties: { ...s.openSpecialties, [id]: !s.openSpecialties[id] } })),
  expandSpecialty: (id) => {
    if (!get().openSpecialties[id]) set((s) => ({ openSpecialties: { ...s.openSpecialties, [id]: true } }));
  },
  toggleFavorite: (procId, surgeonId = null) =>
    set((s) => {
      const match = samePair(procId, surgeonId ?? null);
      return s.favorites.some(match)
        ? { favorites: s.favorites.filter((f) => !match(f)) }
        : { favorites: [...s.favorites, { procId, surgeonId: surgeonId ?? null }] };
    }),
  isFavorite: (procId, surgeonId = null) => get().favorites.some(samePair(procId, surgeonId ?? null)),
  toggleStep: (index) => set((s) => ({ checkedSteps: { ...s.checkedSteps, [index]: !s.checkedSteps[index] } })),
  resetChecklist: () => set({ checkedSteps: {} }),
  openSurgeonPanel: (surgeonId) => set({ showSurgeonPanel: true, editingSurgeonId: surgeonId }),
  closeSurgeonPanel: () => set({ showSurgeonPanel: false, editingSurgeonId: null }),
  openAIPanel: () => set({ aiPanelOpen: true }),
  closeAIPanel: () => set({ aiPanelOpen: false }),
  clearAIMessages: () => set({ aiMessages: [] }),
  setUploadNotice: (message) => set({ uploadNotice: { message, at: Date.now() } }),
  setTemplateImportResult: (result) => set({ templateImportResult: result }),
  selectNoteSection: (sectionId) => set({ selectedNoteSectionId: sectionId }),
  selectNotePage: (pageId) => set({ selectedNotePageId: pageId, mobileNavOpen: false }),
  markDirty: () => set({ isDirty: true }),
  _applyReadOnly: (flag) => {
    setScopeReadOnly(flag);
    set({ scopeReadOnly: Boolean(flag) });
  },
});
