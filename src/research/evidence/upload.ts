/**
 * The one upload road of the evidence and video screens: pick a file, write
 * its media row, show the list again, and, with an account signed in, send
 * the file to the cloud in the background and show the list once more when
 * that settles. A staged copy whose row could not be written is removed,
 * since no row would ever name it.
 *
 * The picker is handed in, so the video screens run the same road with their
 * own pick; so is the cloud step, because the procedure tab uploads silently
 * while the library views tell a failed upload with a notice.
 */
import * as db from '../../db';
import type { MediaInput } from '../../db';
import { uploadMediaBytes, type UploadMediaOptions } from '../../lib/mediaUpload';
import { uploadWithNotice } from '../../media/gallery/upload';
import { hasNativeBridge } from '../../platform/bridge';
import { useStore } from '../../store';
import { browserPickPaper, browserPickVideo, pickPaperFile, pickVideoFile, addStagedMedia } from '../files';
import { reportWriteFailure } from './failures';

/** A picked file: its staged path (or address) and name, with its bytes when it was read in a browser. */
export interface PickedUpload {
  filePath: string;
  fileName: string;
  bytes?: Uint8Array;
}

export type UploadPicker = () => Promise<PickedUpload | null>;

/** Where the new row belongs: a procedure (with the uploader) or a library section. */
export interface UploadTarget {
  procedureId?: string | null;
  customSectionId?: string | null;
  surgeonId?: string | null;
  context: 'evidence' | 'video';
}

export type CloudUpload = (mediaId: number, meta: UploadMediaOptions) => Promise<unknown>;

export interface UploadFlow {
  pick: UploadPicker;
  target: UploadTarget;
  /** Reads the screen's file list again and shows it. */
  reread: () => Promise<void> | void;
  /** The cloud step; `uploadWithNotice` unless given. */
  upload?: CloudUpload;
  /** The vault's insert; `addMedia` unless given (tests). */
  addMedia?: (input: MediaInput) => Promise<number | null>;
  /** Called with the failure of the pick or the insert; tells the user unless given. */
  onError?: (e: unknown) => void;
}

/** The cloud step of the procedure tab: no notice, the row keeps its local copy for the start-up retry. */
export const silentCloudUpload: CloudUpload = (mediaId, meta) => uploadMediaBytes(mediaId, meta);

/** The cloud step of the library views: a failed upload is told by its notice. */
export const noticedCloudUpload: CloudUpload = (mediaId, meta) => uploadWithNotice(mediaId, meta);

async function quietly(step: () => Promise<void> | void): Promise<void> {
  try {
    await step();
  } catch (e) {
    console.warn('[research/upload] the list could not be read again:', e instanceof Error ? e.message : String(e));
  }
}

/**
 * Runs one upload; resolves with the new media id once the local steps are
 * done (null when nothing was picked or a step failed). The cloud upload goes
 * on afterwards; `settled` of the answer resolves when it has ended and the
 * list has been read again.
 */
export async function runUpload(flow: UploadFlow): Promise<{ mediaId: number | null; settled: Promise<void> }> {
  const { pick, target, reread, upload = noticedCloudUpload, addMedia = db.addMedia, onError = reportWriteFailure } = flow;
  const none = { mediaId: null, settled: Promise.resolve() };
  let picked: PickedUpload | null;
  try {
    picked = await pick();
  } catch (e) {
    // A failed staging copy ends the upload without a message.
    console.warn('[research/upload] the file could not be staged:', e instanceof Error ? e.message : String(e));
    return none;
  }
  if (!picked) return none;
  let mediaId: number | null;
  try {
    mediaId = await addStagedMedia(addMedia, {
      procedureId: target.procedureId ?? null,
      customSectionId: target.customSectionId ?? null,
      surgeonId: target.surgeonId ?? null,
      filePath: picked.filePath,
      fileName: picked.fileName,
      context: target.context,
    });
  } catch (e) {
    onError(e);
    return none;
  }
  if (mediaId === null || mediaId === undefined) return none;
  await quietly(reread);
  const userId = useStore.getState().authUser?.id;
  if (!userId) return { mediaId, settled: Promise.resolve() };
  const browser = picked.bytes !== undefined;
  const settled = Promise.resolve()
    .then(() =>
      upload(mediaId, {
        bytes: browser ? picked.bytes : undefined,
        filePath: browser ? undefined : picked.filePath,
        fileName: picked.fileName,
        procId: target.procedureId ?? null,
        context: target.context,
        userId,
        updateMediaMeta: (id, fields) => useStore.getState().updateMediaMeta(id, { ...fields }),
      }),
    )
    .catch((e: unknown) => console.warn('[research/upload] the cloud upload failed:', e instanceof Error ? e.message : String(e)))
    .then(() => quietly(reread));
  return { mediaId, settled };
}

type InputOf = () => HTMLInputElement | null;

function pickerOf(shellPick: () => Promise<PickedUpload | null>, browser: (input: HTMLInputElement) => Promise<PickedUpload | null>, input: InputOf): UploadPicker {
  return async () => {
    if (hasNativeBridge()) return shellPick();
    const el = input();
    return el ? browser(el) : null;
  };
}

/** Picks a paper: the native dialog inside the shell, the page's hidden input in a browser. */
export const paperPicker = (input: InputOf): UploadPicker => pickerOf(pickPaperFile, browserPickPaper, input);

/** Picks a video the same way. */
export const videoPicker = (input: InputOf): UploadPicker => pickerOf(pickVideoFile, browserPickVideo, input);
