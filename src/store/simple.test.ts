// The store as the page creates it, and the interface actions whose effect
// reaches beyond the one field they name.
import { beforeEach, describe, expect, it } from 'vitest';
import { isScopeReadOnly, setScopeReadOnly } from '../db';
import { initialStoreFields, useStore, type AppState, type StoreFields } from './index';

// Every field with its starting value, one line per row of the store's field tables.
const STARTING_STATE: StoreFields = {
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
  txaData: { used: false, preDose: false, endDose: false },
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
  globalSearchFilters: { procedures: true, surgeons: true, videos: true, notes: true, evidence: true },
  apiKey: '',
  geminiKey: '',
};

const dataOf = (s: AppState) => Object.fromEntries(Object.entries(s).filter(([, v]) => typeof v !== 'function'));

describe('the store as the page creates it', () => {
  it('holds every field with its starting value, and no others', () => {
    expect(dataOf(useStore.getState())).toEqual(STARTING_STATE);
  });

  it('holds no third-party credentials', () => {
    // Fields only: actions such as forgotPassword hold nothing.
    const fields = Object.entries(useStore.getState()).filter(([, v]) => typeof v !== 'function').map(([k]) => k);
    expect(fields.filter((k) => /^oe|password/i.test(k))).toEqual([]);
  });

  it('starts over with fresh lists and maps, untouched by an earlier session', () => {
    useStore.getState().toggleFavorite('tka');
    useStore.getState().toggleStep(2);
    const again = initialStoreFields();
    expect(again.favorites).toEqual([]);
    expect(again.checkedSteps).toEqual({});
    expect(again).toEqual(STARTING_STATE);
  });
});

type Case = [name: string, before: Partial<StoreFields>, act: (s: AppState) => unknown, after: Partial<StoreFields>];

const CASES: Case[] = [
  ['setMode empties the checklist', { checkedSteps: { 0: true, 3: true } }, (s) => s.setMode('or'), { mode: 'or', checkedSteps: {} }],
  ['setActiveNav closes the drawer', { mobileNavOpen: true }, (s) => s.setActiveNav('notes'), { activeNav: 'notes', mobileNavOpen: false }],
  ['setActiveNav keeps the library selections', { selectedEvidenceProcId: 'tka', selectedVideoCustomSectionId: 'cs_1' }, (s) => s.setActiveNav('evidence'), { selectedEvidenceProcId: 'tka', selectedVideoCustomSectionId: 'cs_1' }],
  ['selectNotePage closes the drawer', { mobileNavOpen: true }, (s) => s.selectNotePage('np_1'), { selectedNotePageId: 'np_1', mobileNavOpen: false }],
  ['selectNoteSection leaves the drawer', { mobileNavOpen: true }, (s) => s.selectNoteSection('ns_1'), { selectedNoteSectionId: 'ns_1', mobileNavOpen: true }],
  ['setMobileNavOpen stores a boolean', {}, (s) => s.setMobileNavOpen('yes'), { mobileNavOpen: true }],
  ['setMobileNavOpen(0) closes', { mobileNavOpen: true }, (s) => s.setMobileNavOpen(0), { mobileNavOpen: false }],
  ['setSelectedEvidenceProc clears the evidence section', { selectedEvidenceCustomSectionId: 'cs_1', selectedVideoCustomSectionId: 'cs_2' }, (s) => s.setSelectedEvidenceProc('tka'), { selectedEvidenceProcId: 'tka', selectedEvidenceCustomSectionId: null, selectedVideoCustomSectionId: 'cs_2' }],
  ['setSelectedEvidenceCustomSection clears the evidence procedure', { selectedEvidenceProcId: 'tka', selectedVideoProcId: 'tha' }, (s) => s.setSelectedEvidenceCustomSection('cs_1'), { selectedEvidenceCustomSectionId: 'cs_1', selectedEvidenceProcId: null, selectedVideoProcId: 'tha' }],
  ['setSelectedVideoProc clears the video section', { selectedVideoCustomSectionId: 'cs_2', selectedEvidenceCustomSectionId: 'cs_1' }, (s) => s.setSelectedVideoProc('tha'), { selectedVideoProcId: 'tha', selectedVideoCustomSectionId: null, selectedEvidenceCustomSectionId: 'cs_1' }],
  ['setSelectedVideoCustomSection clears the video procedure', { selectedVideoProcId: 'tha', selectedEvidenceProcId: 'tka' }, (s) => s.setSelectedVideoCustomSection('cs_2'), { selectedVideoCustomSectionId: 'cs_2', selectedVideoProcId: null, selectedEvidenceProcId: 'tka' }],
  ['clearing a section selection clears the procedure too', { selectedVideoProcId: 'tha' }, (s) => s.setSelectedVideoCustomSection(null), { selectedVideoCustomSectionId: null, selectedVideoProcId: null }],
  ['toggleSpecialty flips one id', { openSpecialties: { knee: true, hip: true } }, (s) => s.toggleSpecialty('knee'), { openSpecialties: { knee: false, hip: true } }],
  ['toggleStep flips one index', { checkedSteps: { 1: true } }, (s) => { s.toggleStep(1); s.toggleStep(4); }, { checkedSteps: { 1: false, 4: true } }],
  ['resetChecklist empties the checklist', { checkedSteps: { 1: true } }, (s) => s.resetChecklist(), { checkedSteps: {} }],
  ['closeSurgeonPanel clears the surgeon', { showSurgeonPanel: true, editingSurgeonId: 'dr_ana' }, (s) => s.closeSurgeonPanel(), { showSurgeonPanel: false, editingSurgeonId: null }],
  ['openSurgeonPanel names the surgeon', {}, (s) => s.openSurgeonPanel('dr_ana'), { showSurgeonPanel: true, editingSurgeonId: 'dr_ana' }],
  ['clearAIMessages changes nothing else', { aiPanelOpen: true, aiLoading: true, aiMessages: [{ role: 'user', content: 'q' }] }, (s) => s.clearAIMessages(), { aiMessages: [], aiPanelOpen: true, aiLoading: true }],
  ['markDirty sets the flag only', { lastSaved: null }, (s) => s.markDirty(), { isDirty: true, lastSaved: null }],
  // The favorites pair: the procedure alone differs from the procedure with a surgeon.
  ['toggleFavorite appends the pair, surgeon null by default', {}, (s) => { s.toggleFavorite('tka'); s.toggleFavorite('tka', 'dr_ana'); }, { favorites: [{ procId: 'tka', surgeonId: null }, { procId: 'tka', surgeonId: 'dr_ana' }] }],
  ['toggleFavorite removes only the exact pair', { favorites: [{ procId: 'tka', surgeonId: null }, { procId: 'tka', surgeonId: 'dr_ana' }] }, (s) => s.toggleFavorite('tka'), { favorites: [{ procId: 'tka', surgeonId: 'dr_ana' }] }],
  ['toggling the same pair twice leaves no favorite', {}, (s) => { s.toggleFavorite('tka', 'dr_ana'); useStore.getState().toggleFavorite('tka', 'dr_ana'); }, { favorites: [] }],
];

describe('interface actions', () => {
  beforeEach(() => useStore.setState(initialStoreFields()));

  it.each(CASES)('%s', (_name, before, act, after) => {
    useStore.setState(before);
    act(useStore.getState());
    expect(useStore.getState()).toMatchObject(after);
  });

  it.each([
    [[{ procId: 'tka', surgeonId: null }], 'tka', undefined, true],
    [[{ procId: 'tka', surgeonId: null }], 'tka', null, true],
    [[{ procId: 'tka', surgeonId: null }], 'tka', 'dr_ana', false],
    [[{ procId: 'tka', surgeonId: 'dr_ana' }], 'tka', undefined, false],
    [[{ procId: 'tka', surgeonId: 'dr_ana' }], 'tka', 'dr_ana', true],
    [[{ procId: 'tka', surgeonId: 'dr_ana' }], 'tha', 'dr_ana', false],
  ])('isFavorite in %j of (%s, %s) is %s', (favorites, procId, surgeonId, expected) => {
    useStore.setState({ favorites });
    expect(useStore.getState().isFavorite(procId, surgeonId)).toBe(expected);
  });

  it('stamps an upload notice with the time it was set', () => {
    const before = Date.now();
    useStore.getState().setUploadNotice('Upload failed');
    const notice = useStore.getState().uploadNotice;
    expect(notice?.message).toBe('Upload failed');
    expect(notice?.at).toBeGreaterThanOrEqual(before);
    expect(notice?.at).toBeLessThanOrEqual(Date.now());
  });

  it('changes the vault guard and scopeReadOnly together', () => {
    try {
      useStore.getState()._applyReadOnly(1);
      expect([isScopeReadOnly(), useStore.getState().scopeReadOnly]).toEqual([true, true]);
      useStore.getState()._applyReadOnly(undefined);
      expect([isScopeReadOnly(), useStore.getState().scopeReadOnly]).toEqual([false, false]);
    } finally {
      setScopeReadOnly(false);
    }
  });
});
