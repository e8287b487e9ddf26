/**
 * The state of the application store: every field with its type, and the
 * simple interface actions. Action groups that live in their own slice files
 * (start-up, account, catalogue, content, programs, search, AI, media…) add
 * their actions to `StoreActions` by declaration merging:
 *
 *   export interface StartupActions {
 *     initApp(): Promise<void>;
 *   }
 *   declare module './types' {
 *     interface StoreActions extends StartupActions {}
 *   }
 *   export const startupActions: StoreSlice<StartupActions> = (set, get) => ({ … });
 *
 * and src/store/index.ts spreads the slice into the store, so the compiler
 * refuses a declared action that no slice provides.
 */
import type {
  CustomSection,
  Implant,
  Instrument,
  MediaItem,
  NotePage,
  NoteSection,
  Procedure,
  ProcedureOverride,
  ProcedureStep,
  SharedContent,
  Subspecialty,
  Surgeon,
} from '../db';
import type { GlobalSearchGroup, GlobalSearchResults } from '../lib/globalSearch';
import type { PresenceEntry } from '../lib/realtime';
import type { ProcedureLoad } from './load';
import type { SyncStatus } from '../lib/syncStatus';
import type { WorkspaceSummary } from '../lib/workspaces';

export type ScopeKind = 'personal' | 'workspace';
export type StudyMode = 'study' | 'or';

/** Tab ids of the procedure page, as `activeTab` holds them. */
export const PROCEDURE_TABS = [
  'Overview',
  'Setup',
  'Steps',
  'Xrays',
  'Instruments',
  'Implants',
  'Pearls',
  'Post-Op',
  'Evidence',
  'Videos',
] as const;
export type ProcedureTab = (typeof PROCEDURE_TABS)[number];

/** The main views the root screen shows. */
export const NAV_VIEWS = [
  'procedures',
  'surgeons',
  'evidence',
  'videos',
  'favorites',
  'notes',
  'files',
  'links',
  'settings',
] as const;
export type NavView = (typeof NAV_VIEWS)[number];

/** The signed-in account; `id` owns every queued cloud change. */
export interface AuthUser {
  id: string;
  email: string;
  name: string;
  role: string;
}

export interface ProfileDraft {
  name: string;
  role: string;
  subspecialty: string;
  institution: string;
}

export interface WorkspaceMemberInfo {
  name: string;
  clinicalRole: string;
}

export interface UploadNotice {
  message: string;
  /** Milliseconds. */
  at: number;
}

export interface Favorite {
  procId: string;
  surgeonId: string | null;
}

export interface TxaData {
  used: boolean;
  preDose: boolean;
  endDose: boolean;
}

export interface AiMessage {
  role: 'user' | 'assistant';
  content: string;
}

export type {
  GlobalSearchGroup,
  GlobalSearchResult,
  GlobalSearchResults,
  GlobalSearchResultType,
  GlobalSearchTab,
} from '../lib/globalSearch';

export type GlobalSearchFilters = Record<GlobalSearchGroup, boolean>;

/** The summary of a template import. */
export interface TemplateImportResult {
  imported: number;
  updated: number;
  annotations: number;
  errors: string[];
  kept: number;
  mediaSkipped?: number;
  mediaFailed?: number;
}

/** Every data field of the store. Fields beginning with "_" are internal: screens never read them. */
export interface StoreFields {
  // Scope and programs
  activeScope: ScopeKind;
  activeWorkspaceId: string | null;
  activeWorkspaceName: string;
  workspaces: WorkspaceSummary[];
  workspaceMembers: Record<string, WorkspaceMemberInfo>;
  workspacePresence: PresenceEntry[];
  scopeSwitching: boolean;
  scopeReadOnly: boolean;
  readOnlyBlockedAt: number;
  _scopePullInFlight: boolean;
  _connectivityWatcherRegistered: boolean;

  // Account
  isAuthenticated: boolean;
  authUser: AuthUser | null;
  needsProfile: boolean;
  profileDraft: ProfileDraft | null;

  // Sync indicators
  syncStatus: SyncStatus;
  syncPendingCount: number;
  syncProgress: number | null;
  /** When a push or pull last finished this session (ms), null before the first. */
  lastSyncedAt: number | null;
  cloudSessionDead: boolean;
  uploadNotice: UploadNotice | null;
  _syncCallbackRegistered: boolean;

  // Navigation and selection
  mode: StudyMode;
  selectedProcId: string | null;
  activeSurgeonId: string | null;
  viewedSurgeonId: string | null;
  activeTab: ProcedureTab;
  activeNav: NavView;
  mobileNavOpen: boolean;
  sidebarSearch: string;
  openSpecialties: Record<string, boolean>;
  favorites: Favorite[];
  selectedEvidenceProcId: string | null;
  selectedEvidenceCustomSectionId: string | null;
  selectedVideoProcId: string | null;
  selectedVideoCustomSectionId: string | null;
  surgeonViewProcId: string | null;
  selectedNoteSectionId: string | null;
  selectedNotePageId: string | null;

  // Library of the open vault
  subspecialties: Subspecialty[];
  procedures: Procedure[];
  surgeons: Surgeon[];
  customSections: CustomSection[];
  noteSections: NoteSection[];
  notePages: NotePage[];

  // Open procedure (for selectedProcId and activeSurgeonId)
  sharedContent: SharedContent | null;
  override: ProcedureOverride | null;
  steps: ProcedureStep[];
  instruments: Instrument[];
  implants: Implant[];
  media: MediaItem[];
  annotatedImageIds: number[];
  planImageIds: number[];
  isDirty: boolean;
  lastSaved: Date | null;
  /** What the open-procedure fields were loaded for, and which of their reads failed (null: nothing loaded yet). */
  _procedureLoad: ProcedureLoad | null;

  // Loading and errors
  loading: boolean;
  dbError: string | null;

  // Operating-room session
  sessionId: number | null;
  sessionStartedAt: number | null;
  checkedSteps: Record<number, boolean>;
  txaData: TxaData;

  // Panels
  showSurgeonPanel: boolean;
  editingSurgeonId: string | null;
  aiPanelOpen: boolean;
  aiMessages: AiMessage[];
  aiLoading: boolean;
  templateImportResult: TemplateImportResult | null;

  // Global search
  globalSearchOpen: boolean;
  globalSearchQuery: string;
  globalSearchResults: GlobalSearchResults | null;
  globalSearchLoading: boolean;
  /** Why the last search of the current query failed, or null. */
  globalSearchError: string | null;
  globalSearchFilters: GlobalSearchFilters;

  // AI keys (from the settings table)
  apiKey: string;
  geminiKey: string;
}

/** The simple interface actions: no vault access. */
export interface SimpleActions {
  setMode(mode: StudyMode): void;
  setViewedSurgeon(surgeonId: string | null): void;
  setTab(tab: ProcedureTab): void;
  setActiveNav(view: NavView): void;
  setMobileNavOpen(open: unknown): void;
  setSurgeonViewProc(procId: string | null): void;
  setSelectedEvidenceProc(procId: string | null): void;
  setSelectedVideoProc(procId: string | null): void;
  setSelectedEvidenceCustomSection(sectionId: string | null): void;
  setSelectedVideoCustomSection(sectionId: string | null): void;
  setSidebarSearch(text: string): void;
  toggleSpecialty(subspecialtyId: string): void;
  /** Expands a specialty of the tree (nothing when it is expanded already). */
  expandSpecialty(subspecialtyId: string): void;
  toggleFavorite(procId: string, surgeonId?: string | null): void;
  isFavorite(procId: string, surgeonId?: string | null): boolean;
  toggleStep(index: number): void;
  resetChecklist(): void;
  openSurgeonPanel(surgeonId: string | null): void;
  closeSurgeonPanel(): void;
  openAIPanel(): void;
  closeAIPanel(): void;
  clearAIMessages(): void;
  setUploadNotice(message: string): void;
  setTemplateImportResult(result: TemplateImportResult | null): void;
  selectNoteSection(sectionId: string | null): void;
  selectNotePage(pageId: string | null): void;
  markDirty(): void;
  _applyReadOnly(flag: unknown): void;
}

/**
 * The actions of the slice files. Each slice adds its own members here by
 * declaration merging (see the note at the top of this file).
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface StoreActions {}

export type AppState = StoreFields & SimpleActions & StoreActions;

/** What `set` of a slice accepts: a partial state, or a function of the current state that answers one. */
export type StoreSet = (partial: Partial<AppState> | ((state: AppState) => Partial<AppState>)) => void;
export type StoreGet = () => AppState;

/**
 * A slice: the actions of one group, made from the store's `set` and `get`.
 * `T` is the slice's own action interface (the members it merged into StoreActions).
 */
export type StoreSlice<T> = (set: StoreSet, get: StoreGet) => T;
