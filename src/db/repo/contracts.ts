/**
 * The repository functions of each table family, as one interface each. The
 * SQL repositories (src/db/repo) and the browser-mode vault (src/db/memory)
 * both implement them; src/db/repositories.ts picks one per call.
 */
import type {
  AnnotationInput,
  AnnotationUpdate,
  ContextCount,
  CustomSection,
  CustomSectionContent,
  CustomSectionEvidence,
  CustomSectionVideoLinks,
  DocumentAnnotation,
  EvidenceLibraryRow,
  ImageAnnotation,
  ImageAnnotationRow,
  Implant,
  ImplantInput,
  ImplantUpdate,
  Instrument,
  InstrumentSearchRow,
  InstrumentUpdate,
  JsonValue,
  MediaInput,
  MediaItem,
  MediaKey,
  MediaSearchRow,
  MediaSortOrder,
  MediaUpdate,
  NotePage,
  NotePageUpdate,
  NoteSection,
  OrSession,
  OverrideInput,
  OverrideSearchRow,
  PendingSurgeonPhoto,
  Procedure,
  ProcedureInstrumentRow,
  ProcedureOverride,
  ProcedureStep,
  SectionCount,
  SharedContent,
  SharedContentInput,
  SharedTextRow,
  SortOrderItem,
  StepInput,
  StepSearchRow,
  Subspecialty,
  Surgeon,
  SurgeonUpdate,
  VideoLibraryRow,
  VideoLink,
} from '../types';

export interface ProceduresRepo {
  getSubspecialties(): Promise<Subspecialty[]>;
  createSubspecialty(input: { id: string; name: string; sortOrder?: number }): Promise<void>;
  renameSubspecialty(subId: string, name: string): Promise<void>;
  batchUpdateSubspecialtySortOrder(items: SortOrderItem[]): Promise<void>;
  deleteSubspecialty(subId: string): Promise<void>;
  getProcedures(): Promise<Procedure[]>;
  /** One procedure as `getProcedures` lists it, or null when there is none of that id. */
  getProcedure(procId: string): Promise<Procedure | null>;
  createProcedure(input: { id: string; subspecialtyId: string; name: string; cptCodes?: string[] }): Promise<void>;
  renameProcedure(procId: string, name: string): Promise<void>;
  updateProcedureBodyPart(procId: string, bodyPart: string): Promise<void>;
  moveProcedureToSubspecialty(procId: string, newSubId: string): Promise<void>;
  batchUpdateProcedureSortOrder(items: SortOrderItem[]): Promise<void>;
  deleteProcedure(procId: string): Promise<void>;
}

export interface SharedRepo {
  getSharedContent(procId: string): Promise<SharedContent | null>;
  getSharedContentFull(procId: string): Promise<SharedContent | null>;
  upsertSharedContent(procId: string, fields: SharedContentInput): Promise<void>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllProcedureShared(procedureIds?: readonly string[]): Promise<SharedTextRow[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllEvidenceLibrary(procedureIds?: readonly string[]): Promise<EvidenceLibraryRow[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllVideoLibrary(procedureIds?: readonly string[]): Promise<VideoLibraryRow[]>;
}

export interface SurgeonsRepo {
  getSurgeons(): Promise<Surgeon[]>;
  createSurgeon(input: { id: string; name: string; role?: string; subspecialtyId?: string | null }): Promise<void>;
  updateSurgeon(surgeonId: string, fields: SurgeonUpdate): Promise<void>;
  setSurgeonSubspecialties(surgeonId: string, subIds: string[]): Promise<void>;
  setPrimarySurgeonSpecialty(surgeonId: string, subId: string | null | undefined): Promise<void>;
  deleteSurgeon(surgeonId: string): Promise<void>;
  getPendingSurgeonPhotos(): Promise<PendingSurgeonPhoto[]>;
}

export interface PreferencesRepo {
  getOverride(procId: string, surgeonId: string): Promise<ProcedureOverride | null>;
  upsertOverride(procId: string, surgeonId: string, fields: OverrideInput): Promise<void>;
  getAllOverridesForProcedure(procId: string): Promise<ProcedureOverride[]>;
  getSurgeonIdsWithContent(procId: string): Promise<string[]>;
  getSteps(procId: string, surgeonId: string): Promise<ProcedureStep[]>;
  upsertSteps(procId: string, surgeonId: string, steps: StepInput[]): Promise<void>;
  getAllStepsForProcedure(procId: string): Promise<ProcedureStep[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllSteps(procedureIds?: readonly string[]): Promise<StepSearchRow[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllOverridesForSearch(procedureIds?: readonly string[]): Promise<OverrideSearchRow[]>;
}

export interface CartRepo {
  getInstrumentsForProcedure(procId: string, surgeonId: string): Promise<Instrument[]>;
  addInstrumentToProcedure(procId: string, surgeonId: string, name: string, category?: string): Promise<void>;
  updateInstrumentInProcedure(instrumentId: number, fields: InstrumentUpdate): Promise<void>;
  deleteInstrumentFromProcedure(procId: string, surgeonId: string, instrumentId: number): Promise<void>;
  getAllInstrumentsForProcedure(procId: string): Promise<ProcedureInstrumentRow[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllInstrumentsForSearch(procedureIds?: readonly string[]): Promise<InstrumentSearchRow[]>;
  getImplants(procId: string, surgeonId: string): Promise<Implant[]>;
  addImplant(procId: string, surgeonId: string, implant: ImplantInput): Promise<void>;
  updateImplant(implantId: number, fields: ImplantUpdate): Promise<void>;
  deleteImplant(implantId: number): Promise<void>;
  getAllImplantsForProcedure(procId: string): Promise<Implant[]>;
  /** The whole library's rows, or only those of `procedureIds`. */
  getAllImplantsForSearch(procedureIds?: readonly string[]): Promise<Implant[]>;
}

export interface MediaRepo {
  getMediaForProcedure(procId: string, context?: string | null, surgeonId?: string | null): Promise<MediaItem[]>;
  getMediaById(mediaId: MediaKey): Promise<MediaItem | null>;
  addMedia(input: MediaInput): Promise<number | null>;
  updateMediaMeta(mediaId: number, fields: MediaUpdate): Promise<void>;
  /** Gives each listed row its sort order, all in one write. */
  batchUpdateMediaSortOrder(items: readonly MediaSortOrder[]): Promise<void>;
  deleteMedia(mediaId: number): Promise<void>;
  getMediaForCustomSection(sectionId: string, context?: string | null): Promise<MediaItem[]>;
  getMediaCountsByContext(context: string): Promise<ContextCount[]>;
  getCustomSectionMediaCounts(): Promise<SectionCount[]>;
  getAllMedia(): Promise<MediaItem[]>;
  getPendingMedia(): Promise<MediaItem[]>;
  getAllMediaForSearch(): Promise<MediaSearchRow[]>;
  getImageAnnotation(mediaId: MediaKey): Promise<ImageAnnotation | null>;
  saveImageAnnotation(mediaId: MediaKey, layer: ImageAnnotation | null): Promise<void>;
  deleteImageAnnotation(mediaId: MediaKey): Promise<void>;
  getAnnotatedImageIds(procId: string): Promise<number[]>;
  getPlanImageIds(procId: string): Promise<number[]>;
  getAllImageAnnotations(): Promise<ImageAnnotationRow[]>;
  getAnnotationsForMedia(mediaId: MediaKey): Promise<DocumentAnnotation[]>;
  getAnnotationById(annotationId: number): Promise<DocumentAnnotation | null>;
  addAnnotation(input: AnnotationInput): Promise<number | null>;
  updateAnnotation(annotationId: number, fields: AnnotationUpdate): Promise<void>;
  deleteAnnotation(annotationId: number): Promise<void>;
  getAllDocumentAnnotations(): Promise<DocumentAnnotation[]>;
}

export interface LibraryRepo {
  getCustomSections(sectionType?: string | null): Promise<CustomSection[]>;
  createCustomSection(input: { id: string; name: string; sortOrder?: number; sectionType?: string }): Promise<void>;
  renameCustomSection(sectionId: string, name: string): Promise<void>;
  deleteCustomSection(sectionId: string): Promise<void>;
  getCustomSectionContent(sectionId: string): Promise<CustomSectionContent>;
  saveCustomSectionContent(sectionId: string, content: CustomSectionContent): Promise<void>;
  getVideoCustomSectionContent(sectionId: string): Promise<{ videoLinks: VideoLink[] }>;
  saveVideoCustomSectionContent(sectionId: string, content: { videoLinks: VideoLink[] }): Promise<void>;
  getAllCustomSectionEvidence(): Promise<CustomSectionEvidence[]>;
  getAllCustomSectionVideoLinks(): Promise<CustomSectionVideoLinks[]>;
  getNoteSections(): Promise<NoteSection[]>;
  createNoteSection(input: { id: string; name: string; sortOrder?: number }): Promise<void>;
  renameNoteSection(sectionId: string, name: string): Promise<void>;
  deleteNoteSection(sectionId: string): Promise<void>;
  getNotePages(sectionId: string): Promise<NotePage[]>;
  getAllNotePages(): Promise<NotePage[]>;
  createNotePage(input: { id: string; sectionId: string; title: string; sortOrder?: number }): Promise<void>;
  updateNotePage(pageId: string, parts: NotePageUpdate): Promise<void>;
  getNotePageAttachments(pageId: string): Promise<JsonValue[]>;
  deleteNotePage(pageId: string): Promise<void>;
}

export interface PersonalRepo {
  getSetting(key: string): Promise<string | null>;
  setSetting(key: string, value: string): Promise<void>;
  startSession(procId: string, surgeonId: string): Promise<number | null>;
  completeSession(sessionId: number, stepsDone: boolean[], notes?: string): Promise<void>;
  getOrSessionById(sessionId: number): Promise<OrSession | null>;
  getAllOrSessions(): Promise<OrSession[]>;
}

export type Repositories = ProceduresRepo &
  SharedRepo &
  SurgeonsRepo &
  PreferencesRepo &
  CartRepo &
  MediaRepo &
  LibraryRepo &
  PersonalRepo;
