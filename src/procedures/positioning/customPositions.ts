/**
 * The operating surgeon's own position pictures: media rows of context
 * "position" of the open procedure, written through the store's media actions
 * so every tab (the Overview's Positioning card among them) sees them. An
 * upload is filed as a picture under its label, its bytes go to the cloud
 * under the real file name, and the new row becomes the selected position by
 * the id the vault gave it.
 */
import { getMediaForProcedure } from '../../db/repositories';
import type { MediaItem } from '../../db/types';
import { uploadMediaBytes } from '../../lib/media';
import { hasNativeBridge } from '../../platform/bridge';
import { confirmDialog, pickFile, rejectIfTooLarge } from '../../platform/files';
import { useStore } from '../../store';
import { CUSTOM_POSITION_PREFIX } from './positions';
import { customPositionLabel, mediaDisplayName } from './options';

export const POSITION_CONTEXT = 'position';
export const POSITION_IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'gif', 'svg'];

export function listCustomPositions(procId: string, surgeonId: string | null): Promise<MediaItem[]> {
  return getMediaForProcedure(procId, POSITION_CONTEXT, surgeonId);
}

/** Reads the open procedure's media into the store again (nothing when another procedure is open by now). */
async function reloadStoreMedia(procId: string): Promise<void> {
  const s = useStore.getState();
  if (s.selectedProcId === procId) await s.loadMedia(procId);
}

/** A picture the user chose: its real name, where it now lives, and (outside the shell) its bytes. */
export interface ChosenPicture {
  fileName: string;
  address: string;
  bytes: Blob | Uint8Array | null;
}

/** The native open dialog inside the shell (copied into the media folder); null when cancelled or refused. */
export async function chooseShellPicture(): Promise<ChosenPicture | null> {
  const picked = await pickFile({ extensions: POSITION_IMAGE_EXTENSIONS, filterName: 'Images' });
  return picked ? { fileName: picked.fileName, address: picked.localPath, bytes: null } : null;
}

/** A file of the browser's chooser; null when it is too large (after the message). */
export async function chooseBrowserPicture(file: File): Promise<ChosenPicture | null> {
  if (await rejectIfTooLarge(file.size, file.name)) return null;
  return { fileName: file.name, address: URL.createObjectURL(file), bytes: file };
}

export interface AddedPosition {
  id: number;
  upload: Promise<boolean>;
}

/**
 * Files the chosen picture for the open procedure and operating surgeon,
 * selects it, and starts the cloud upload (when signed in). `onListChange`
 * runs after the row is added and again when the upload ends.
 */
export async function addCustomPosition(picture: ChosenPicture, onListChange: () => void): Promise<AddedPosition | null> {
  const s = useStore.getState();
  const procId = s.selectedProcId;
  if (!procId) return null;
  const label = customPositionLabel(picture.fileName);
  const added = await s.addMedia({ filePath: picture.address, fileName: label, context: POSITION_CONTEXT });
  if (added === null || added === undefined) return null;
  const id = Number(added);
  // The label has no extension, so the vault cannot tell the kind from it.
  await useStore.getState().updateMediaMeta(id, { media_type: 'image' });
  await useStore.getState().saveOverrideField('selected_position', `${CUSTOM_POSITION_PREFIX}${id}`);
  await reloadStoreMedia(procId);
  onListChange();

  const userId = useStore.getState().authUser?.id ?? null;
  const upload = userId
    ? uploadMediaBytes(id, {
        // The browser's chooser hands over the bytes; the shell's copy is read from its path.
        bytes: picture.bytes,
        filePath: hasNativeBridge() ? picture.address : null,
        fileName: picture.fileName,
        procId,
        context: POSITION_CONTEXT,
        userId,
        updateMediaMeta: (mediaId, fields) => useStore.getState().updateMediaMeta(mediaId, { ...fields }),
      })
        .catch(() => false)
        .then(async (ok) => {
          await reloadStoreMedia(procId).catch(() => undefined);
          onListChange();
          return ok;
        })
    : Promise.resolve(false);
  return { id, upload };
}

/** Asks, deletes the row and clears `selected_position` when it was this picture; true when removed. */
export async function removeCustomPosition(row: MediaItem): Promise<boolean> {
  if (!(await confirmDialog(`Delete "${mediaDisplayName(row.file_name)}"?`, { action: 'Delete' }))) return false;
  const s = useStore.getState();
  await s.deleteMedia(row.id);
  if (useStore.getState().override?.selected_position === `${CUSTOM_POSITION_PREFIX}${row.id}`) {
    await useStore.getState().saveOverrideField('selected_position', '');
  }
  return true;
}
