// What the gallery does with the planning editor's results: a flattened plan
// picture kept right after its source, and exported copies added as new rows.
import type { MediaItem, MediaUpdate } from '../../db';
import { isDesktopShell } from '../../lib/platform';
import { planPictureName } from '../planning/PlanningEditor/names';
import { downloadBlob } from './download';
import { galleryRows, planPlacementWrites, planRowFor } from './items';
import { stageGalleryBlob, uploadGalleryItem, type StagedGalleryFile } from './staging';

/** The store's pieces the plan links use (the store's own actions in the app). */
export interface PlanLinkStore {
  media(): readonly MediaItem[];
  selectedProcId(): string | null;
  userId(): string | null;
  addMedia(input: { filePath: string; fileName: string; context: string }): Promise<number | null>;
  deleteMedia(id: number): Promise<void>;
  updateMediaMeta(id: number, fields: MediaUpdate): Promise<void>;
  /** Gives each listed row its sort order, in one write. */
  reorderMedia(order: readonly { id: number; sort_order: number }[]): Promise<void>;
}

export interface PlanLinkOptions {
  desktopShell?: boolean;
  /** Where uploads started without waiting report back (tests wait for them). */
  onUploadStarted?: (upload: Promise<unknown>) => void;
}

function startUpload(store: PlanLinkStore, id: number, staged: StagedGalleryFile, context: string, opts: PlanLinkOptions) {
  const upload = uploadGalleryItem(id, staged, store.selectedProcId(), context, store.updateMediaMeta, {
    userId: store.userId(),
    desktopShell: opts.desktopShell ?? isDesktopShell,
  }).catch((e: unknown) => console.warn('[gallery] plan upload failed:', e instanceof Error ? e.message : e));
  opts.onUploadStarted?.(upload);
  return upload;
}

/** Adds a staged file as a new row of the context; answers its id. */
async function addStaged(store: PlanLinkStore, staged: StagedGalleryFile, context: string): Promise<number | null> {
  return store.addMedia({ filePath: staged.filePath, fileName: staged.fileName, context });
}

export function makeOnSavePlan(store: PlanLinkStore, opts: PlanLinkOptions = {}) {
  return async (source: MediaItem, blob: Blob | null, planMediaId: number | null): Promise<number | null> => {
    const existing = planRowFor(store.media(), source, planMediaId);
    if (!blob) {
      if (existing) await store.deleteMedia(existing.id);
      return null;
    }
    const desktopShell = opts.desktopShell ?? isDesktopShell;
    const staged = await stageGalleryBlob(blob, planPictureName(source.file_name), source.context, store.selectedProcId(), { desktopShell });
    if (existing) {
      await store.updateMediaMeta(existing.id, { file_path: staged.filePath, file_name: staged.fileName });
      void startUpload(store, existing.id, staged, source.context, opts);
      return existing.id;
    }
    const id = await addStaged(store, staged, source.context);
    if (id === null) return null;
    void startUpload(store, id, staged, source.context, opts);
    const rows = galleryRows(store.media(), source.context, source.procedure_id);
    await store.reorderMedia(planPlacementWrites(rows, id, source.id));
    return id;
  };
}

export function makeOnExport(store: PlanLinkStore, context: string, opts: PlanLinkOptions = {}) {
  return async (blob: Blob, name: string): Promise<void> => {
    const desktopShell = opts.desktopShell ?? isDesktopShell;
    if (!desktopShell) {
      downloadBlob(blob, name);
      return;
    }
    const staged = await stageGalleryBlob(blob, name, context, store.selectedProcId(), { desktopShell });
    const id = await addStaged(store, staged, context);
    if (id !== null) await startUpload(store, id, staged, context, opts);
  };
}
