/**
 * Every vault repository function, choosing per call between the SQL
 * repositories (inside the desktop shell) and the browser-mode
 * `InMemoryVault` (outside it).
 */
import { memoryRepositories } from './memory';
import { sqlRepositories } from './repo';
import type { Repositories } from './repo/contracts';

/** True when the native shell's command bridge is present on the page. */
export function runsInDesktopShell(): boolean {
  try {
    const w = (globalThis as { window?: { ipcBridge?: unknown; ipcBridgeAlias?: unknown } }).window;
    return Boolean(w && (w.ipcBridge || w.ipcBridgeAlias));
  } catch {
    return false;
  }
}

function pick<K extends keyof Repositories>(name: K): Repositories[K] {
  const call = (...args: unknown[]) => {
    const impl = (runsInDesktopShell() ? sqlRepositories : memoryRepositories)[name] as (...a: unknown[]) => unknown;
    return impl(...args);
  };
  return call as Repositories[K];
}

export const getSubspecialties = pick('getSubspecialties');
export const createSubspecialty = pick('createSubspecialty');
export const renameSubspecialty = pick('renameSubspecialty');
export const batchUpdateSubspecialtySortOrder = pick('batchUpdateSubspecialtySortOrder');
export const deleteSubspecialty = pick('deleteSubspecialty');
export const getProcedures = pick('getProcedures');
export const createProcedure = pick('createProcedure');
export const renameProcedure = pick('renameProcedure');
export const updateProcedureBodyPart = pick('updateProcedureBodyPart');
export const moveProcedureToSubspecialty = pick('moveProcedureToSubspecialty');
export const batchUpdateProcedureSortOrder = pick('batchUpdateProcedureSortOrder');
export const deleteProcedure = pick('deleteProcedure');
export const getSharedContent = pick('getSharedContent');
export const getSharedContentFull = pick('getSharedContentFull');
export const upsertSharedContent = pick('upsertSharedContent');
export const getAllProcedureShared = pick('getAllProcedureShared');
export const getAllEvidenceLibrary = pick('getAllEvidenceLibrary');
export const getAllVideoLibrary = pick('getAllVideoLibrary');
export const getSurgeons = pick('getSurgeons');
export const createSurgeon = pick('createSurgeon');
export const updateSurgeon = pick('updateSurgeon');
export const setSurgeonSubspecialties = pick('setSurgeonSubspecialties');
export const setPrimarySurgeonSpecialty = pick('setPrimarySurgeonSpecialty');
export const deleteSurgeon = pick('deleteSurgeon');
export const getPendingSurgeonPhotos = pick('getPendingSurgeonPhotos');
export const getOverride = pick('getOverride');
export const upsertOverride = pick('upsertOverride');
export const getAllOverridesForProcedure = pick('getAllOverridesForProcedure');
export const getSurgeonIdsWithContent = pick('getSurgeonIdsWithContent');
export const getSteps = pick('getSteps');
export const upsertSteps = pick('upsertSteps');
export const getAllStepsForProcedure = pick('getAllStepsForProcedure');
export const getAllSteps = pick('getAllSteps');
export const getAllOverridesForSearch = pick('getAllOverridesForSearch');
export const getInstrumentsForProcedure = pick('getInstrumentsForProcedure');
export const addInstrumentToProcedure = pick('addInstrumentToProcedure');
export const updateInstrumentInProcedure = pick('updateInstrumentInProcedure');
export const deleteInstrumentFromProcedure = pick('deleteInstrumentFromProcedure');
export const getAllInstrumentsForProcedure = pick('getAllInstrumentsForProcedure');
export const getAllInstrumentsForSearch = pick('getAllInstrumentsForSearch');
export const getImplants = pick('getImplants');
export const addImplant = pick('addImplant');
export const updateImplant = pick('updateImplant');
export const deleteImplant = pick('deleteImplant');
export const getAllImplantsForProcedure = pick('getAllImplantsForProcedure');
export const getAllImplantsForSearch = pick('getAllImplantsForSearch');
export const getMediaForProcedure = pick('getMediaForProcedure');
export const getMediaById = pick('getMediaById');
export const addMedia = pick('addMedia');
export const updateMediaMeta = pick('updateMediaMeta');
export const deleteMedia = pick('deleteMedia');
export const getMediaForCustomSection = pick('getMediaForCustomSection');
export const getMediaCountsByContext = pick('getMediaCountsByContext');
export const getCustomSectionMediaCounts = pick('getCustomSectionMediaCounts');
export const getAllMedia = pick('getAllMedia');
export const getPendingMedia = pick('getPendingMedia');
export const getAllMediaForSearch = pick('getAllMediaForSearch');
export const getImageAnnotation = pick('getImageAnnotation');
export const saveImageAnnotation = pick('saveImageAnnotation');
export const deleteImageAnnotation = pick('deleteImageAnnotation');
export const getAnnotatedImageIds = pick('getAnnotatedImageIds');
export const getPlanImageIds = pick('getPlanImageIds');
export const getAllImageAnnotations = pick('getAllImageAnnotations');
export const getAnnotationsForMedia = pick('getAnnotationsForMedia');
export const getAnnotationById = pick('getAnnotationById');
export const addAnnotation = pick('addAnnotation');
export const updateAnnotation = pick('updateAnnotation');
export const deleteAnnotation = pick('deleteAnnotation');
export const getAllDocumentAnnotations = pick('getAllDocumentAnnotations');
export const getCustomSections = pick('getCustomSections');
export const createCustomSection = pick('createCustomSection');
export const renameCustomSection = pick('renameCustomSection');
export const deleteCustomSection = pick('deleteCustomSection');
export const getCustomSectionContent = pick('getCustomSectionContent');
export const saveCustomSectionContent = pick('saveCustomSectionContent');
export const getVideoCustomSectionContent = pick('getVideoCustomSectionContent');
export const saveVideoCustomSectionContent = pick('saveVideoCustomSectionContent');
export const getAllCustomSectionEvidence = pick('getAllCustomSectionEvidence');
export const getAllCustomSectionVideoLinks = pick('getAllCustomSectionVideoLinks');
export const getNoteSections = pick('getNoteSections');
export const createNoteSection = pick('createNoteSection');
export const renameNoteSection = pick('renameNoteSection');
export const deleteNoteSection = pick('deleteNoteSection');
export const getNotePages = pick('getNotePages');
export const getAllNotePages = pick('getAllNotePages');
export const createNotePage = pick('createNotePage');
export const updateNotePage = pick('updateNotePage');
export const getNotePageAttachments = pick('getNotePageAttachments');
export const deleteNotePage = pick('deleteNotePage');
export const getSetting = pick('getSetting');
export const setSetting = pick('setSetting');
export const startSession = pick('startSession');
export const completeSession = pick('completeSession');
export const getOrSessionById = pick('getOrSessionById');
export const getAllOrSessions = pick('getAllOrSessions');
