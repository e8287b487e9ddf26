/**
 * The operating surgeon's own position pictures: media rows of context
 * "position" of the open procedure. An upload is filed as a picture under
 * its label, its bytes go to the cloud under the real file name, and the new
 * row becomes the selected position by the id the vault gave it.
 */
import { addMedia, deleteMedia, getMediaForProcedure, updateMediaMeta } from '../../db/repositories';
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

/** Reads the open procedure's media again, so every tab sees the change. */
async function reloadStoreMedia(procId: string, surgeonId: string | null): Promise<void> {
  const rows = await getMediaForProcedure(procId, null, surgeonId);
  const s = useStore.getState();
  if (s.selectedProcId === procId && (s.activeSurgeonId ?? null) === surgeonId) useStore.setState({ media: rows });
}

/** A picture the user chose: its real name, where it now lives, and (outside the shell) its bytes. */
export interface ChosenPicture {
  fileName: string;
  address: string;
  bytes: Blob | null;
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
  const surgeonId = s.activeSurgeonId ?? null;
  const label = customPositionLabel(picture.fileName);
  const id = Number(await addMedia({ procedureId: procId, surgeonId, filePath: picture.address, fileName: label, context: POSITION_CONTEXT }));
  // The label has no extension, so the vault cannot tell the kind from it.
  await updateMediaMeta(id, { media_type: 'image' });
  await s.saveOverrideField('selected_position', `${CUSTOM_POSITION_PREFIX}${id}`);
  await reloadStoreMedia(procId, surgeonId);
  onListChange();

  const userId = s.authUser?.id ?? null;
  const upload = userId
    ? uploadMediaBytes(id, {
        bytes: hasNativeBridge() ? null : picture.bytes,
        filePath: hasNativeBridge() ? picture.address : null,
        fileName: picture.fileName,
        procId,
        context: POSITION_CONTEXT,
        userId,
      })
        .catch(() => false)
        .then(async (ok) => {
          await reloadStoreMedia(procId, surgeonId).catch(() => undefined);
          onListChange();
          return ok;
        })
    : Promise.resolve(false);
  return { id, upload };
}

/** Asks, deletes the row and clears `selected_position` when it was this picture; true when removed. */
export async function removeCustomPosition(row: MediaItem): Promise<boolean> {
  if (!(await confirmDialog(`Delete "${mediaDisplayName(row.file_name)}"?`))) return false;
  const s = useStore.getState();
  await deleteMedia(row.id);
  if (s.override?.selected_position === `${CUSTOM_POSITION_PREFIX}${row.id}`) await s.saveOverrideField('selected_position', '');
  if (s.selectedProcId) await reloadStoreMedia(s.selectedProcId, s.activeSurgeonId ?? null);
  return true;
}
