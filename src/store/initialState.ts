/** The values the store starts with when the page loads. */
import type { GlobalSearchFilters, StoreFields, TxaData } from './types';

export const NO_TXA: Readonly<TxaData> = Object.freeze({ used: false, preDose: false, endDose: false });

export const ALL_SEARCH_GROUPS: Readonly<GlobalSearchFilters> = Object.freeze({
  procedures: true,
  surgeons: true,
  videos: true,
  notes: true,
  evidence: true,
});

/** A fresh copy of the initial values (lists and maps are new objects each time). */
export function initialStoreFields(): StoreFields {
  return {
    activeScope: 'personal',
    activeWorkspaceId: null,
    activeWorkspaceName: '',
    workspaces: [],
    workspaceMembers: {},
    workspacePresence: [],
    scopeSwitching: false,
    scopeReadOnly: false,
    readOnlyBlockedAt: 0,
    _scopePullInFlight: false,
    _connectivityWatcherRegistered: false,

    isAuthenticated: false,
    authUser: null,
    needsProfile: false,
    profileDraft: null,

    syncStatus: 'idle',
    syncPendingCount: 0,
    syncProgress: null,
    lastSyncedAt: null,
    cloudSessionDead: false,
    uploadNotice: null,
    _syncCallbackRegistered: false,

    mode: 'study',
    selectedProcId: 'tka',
    activeSurgeonId: 'dr_kestrin',
    viewedSurgeonId: null,
    activeTab: 'Overview',
    activeNav: 'procedures',
    mobileNavOpen: false,
    sidebarSearch: '',
    openSpecialties: {},
    favorites: [],
    selectedEvidenceProcId: null,
    selectedEvidenceCustomSectionId: null,
    selectedVideoProcId: null,
    selectedVideoCustomSectionId: null,
    surgeonViewProcId: null,
    selectedNoteSectionId: null,
    selectedNotePageId: null,

    subspecialties: [],
    procedures: [],
    surgeons: [],
    customSections: [],
    noteSections: [],
    notePages: [],

    sharedContent: null,
    override: null,
    steps: [],
    instruments: [],
    implants: [],
    media: [],
    annotatedImageIds: [],
    planImageIds: [],
    isDirty: false,
    lastSaved: null,
    _procedureLoad: null,

    loading: false,
    dbError: null,

    sessionId: null,
    sessionStartedAt: null,
    checkedSteps: {},
    txaData: { ...NO_TXA },

    showSurgeonPanel: false,
    editingSurgeonId: null,
    aiPanelOpen: false,
    aiMessages: [],
    aiLoading: false,
    templateImportResult: null,

    globalSearchOpen: false,
    globalSearchQuery: '',
    globalSearchResults: null,
    globalSearchLoading: false,
    globalSearchError: null,
    globalSearchFilters: { ...ALL_SEARCH_GROUPS },

    apiKey: '',
    geminiKey: '',
  };
}
