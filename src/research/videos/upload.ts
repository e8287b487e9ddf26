/**
 * A video upload of the three video screens: pick (the native dialog in the
 * shell, the hidden input in a browser), the vault row, the list read again,
 * and, only for a signed-in account, the cloud upload, not waited for, with a
 * last read when it settles. A signed-out shell row keeps its local copy for
 * the pending-upload retry.
 */
import { useRef, useState, type RefObject } from 'react';
import { addMedia, type MediaInput } from '../../db';
import { uploadWithNotice } from '../../media/gallery/upload';
import { hasNativeBridge } from '../../platform/bridge';
import { useStore } from '../../store';
import { addStagedMedia, browserPickVideo, pickVideoFile } from '../files';

export interface VideoPick {
  filePath: string;
  fileName: string;
  /** The file's content (a browser pick only). */
  bytes?: Uint8Array;
}

/** Where a new video belongs: a procedure or a library section. */
export interface VideoUploadTarget {
  procId?: string | null;
  sectionId?: string | null;
  surgeonId: string | null;
}

export interface VideoUploadHooks {
  /** Reads the screen's list again after the row was added. */
  reread: () => Promise<unknown>;
  /** Runs when the cloud upload has settled, whatever its outcome. */
  afterUpload?: () => void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** Picks one video file; null when nothing was chosen (or the file was refused for its size). */
export async function pickVideo(input: HTMLInputElement | null): Promise<VideoPick | null> {
  if (hasNativeBridge()) return pickVideoFile();
  return input ? browserPickVideo(input) : null;
}

/**
 * Adds the picked video's row and starts its upload; answers the new row's id,
 * or null when nothing was added. Failures of the pick and the insert are
 * logged (a refused write in an offline program brings up the read-only notice).
 */
export async function addVideo(pick: VideoPick, target: VideoUploadTarget, hooks: VideoUploadHooks): Promise<number | null> {
  const input: MediaInput = {
    procedureId: target.procId ?? null,
    customSectionId: target.sectionId ?? null,
    surgeonId: target.surgeonId,
    filePath: pick.filePath,
    fileName: pick.fileName,
    context: 'video',
  };
  const id = await addStagedMedia(addMedia, input);
  if (id === null) return null;
  await hooks.reread();
  const { authUser, updateMediaMeta } = useStore.getState();
  if (authUser?.id) {
    const shell = hasNativeBridge();
    void uploadWithNotice(id, {
      bytes: shell ? null : (pick.bytes ?? null),
      filePath: shell ? pick.filePath : null,
      fileName: pick.fileName,
      procId: target.procId ?? null,
      context: 'video',
      userId: authUser.id,
      updateMediaMeta: (mediaId, fields) => updateMediaMeta(mediaId, { ...fields }),
    })
      .catch(() => undefined)
      .finally(() => hooks.afterUpload?.());
  }
  return id;
}

export interface VideoUploadControl {
  uploading: boolean;
  start: () => Promise<void>;
  /** Goes on the screen's hidden file input (the browser pick). */
  inputRef: RefObject<HTMLInputElement | null>;
}

/** The upload button's state and action. */
export function useVideoUpload(target: () => VideoUploadTarget | null, hooks: VideoUploadHooks): VideoUploadControl {
  const [uploading, setUploading] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const busy = useRef(false);
  const start = async () => {
    const where = target();
    if (!where || busy.current) return;
    busy.current = true;
    setUploading(true);
    try {
      const pick = await pickVideo(inputRef.current);
      if (pick) await addVideo(pick, where, hooks);
    } catch (e) {
      console.warn('[research/videos] the video was not added:', messageOf(e));
    } finally {
      busy.current = false;
      setUploading(false);
    }
  };
  return { uploading, start, inputRef };
}
