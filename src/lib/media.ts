/**
 * Media files between the local media folder and object storage: the upload
 * of a media row (upload, record the object path, delete the local copy,
 * queue the push), the retries of pending uploads and surgeon photos, cloud
 * ids that are unique across devices (made before a row's first push, by the
 * queuing functions here), and the resolution of a row's file to something a
 * picture or video element can show.
 *
 * Scope rule: an upload remembers the scope (kind, workspace, account) it
 * started in. When that changed while the bytes travelled, it records nothing
 * in the vault now open, keeps the local file and answers false; the row stays
 * pending in its own vault and the next retry there uploads it again.
 *
 * Nothing here throws to its caller; failures answer false / null / "" and
 * warn under "[DovelMedia]".
 */
import {
  getActiveScope,
  getAnnotationById,
  getCurrentUserId,
  getMediaById,
  getPendingMedia,
  getPendingSurgeonPhotos,
  guardedExecute,
  rawQuery,
  updateMediaMeta as repoUpdateMediaMeta,
  updateSurgeon,
  type MediaItem,
  type MediaUpdate,
} from '../db';
import { convertFileSrc, hasNativeBridge, invoke } from '../platform/bridge';
import { readLocalBytes, repairMediaPath } from './fileTransfer';
import { writeAndQueue, type QueuedChange } from './outbox';
import { baseName } from './safeName';
import {
  checkUploadSize,
  deleteFromStorage,
  getSignedUrl,
  guessContentType,
  mediaStoragePath,
  surgeonPhotoStoragePath,
  uploadToStorage,
  type UploadBody,
} from './storage';

export { repairMediaPath } from './fileTransfer';

const TAG = '[DovelMedia]';

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// ---- scope capture

interface ScopeMark {
  kind: string;
  workspaceId: string | null;
  userId: string | null;
}

function markScope(): ScopeMark {
  const s = getActiveScope();
  return { kind: s.kind, workspaceId: s.workspaceId, userId: getCurrentUserId() };
}

function sameScope(a: ScopeMark): boolean {
  const b = markScope();
  return a.kind === b.kind && a.workspaceId === b.workspaceId && a.userId === b.userId;
}

// ---- cloud ids

/** A fresh cloud id: random, so two devices of one account never hand out the same one. */
export function newCloudId(): string {
  return crypto.randomUUID();
}

/** The id of a media row in the cloud: its `cloud_id` (random or, from older devices, numeric), else its local id. */
export function mediaCloudId(row: { id: number | string; cloud_id?: string | number | null }): string {
  const cloud = row.cloud_id;
  return cloud !== null && cloud !== undefined && String(cloud) !== '' ? String(cloud) : String(row.id);
}

type CloudIdTable = 'media' | 'document_annotations';

/**
 * Gives a media or annotation row a random cloud id unless it has one, and
 * answers the row's cloud id. Must run before the row's first push.
 */
export async function ensureCloudId(table: CloudIdTable, id: number): Promise<string> {
  if (!Number.isInteger(id) || id <= 0) throw new Error(`The ${table === 'media' ? 'media' : 'annotation'} id "${id}" is not a row id.`);
  // The table name is one of two constants; the values are bound.
  await guardedExecute(`UPDATE ${table} SET cloud_id = ? WHERE id = ? AND (cloud_id IS NULL OR cloud_id = '')`, [newCloudId(), id]);
  const rows = await rawQuery<{ id: number; cloud_id: string | null }>(`SELECT id, cloud_id FROM ${table} WHERE id = ?`, [id]);
  if (!rows[0]) throw new Error(`The ${table === 'media' ? 'media' : 'annotation'} row ${id} does not exist.`);
  return mediaCloudId(rows[0]);
}

/**
 * The cloud id of a media or annotation row about to be pushed. In the shell
 * one is made when missing; outside it (no vault file) the row's own is used.
 */
async function cloudIdForPush(table: CloudIdTable, row: { id: number; cloud_id?: string | null }): Promise<string> {
  return hasNativeBridge() ? ensureCloudId(table, row.id) : mediaCloudId(row);
}

// ---- queuing pushes of media and annotation rows
//
// Each row is pushed under its cloud id, so every queued push of one goes
// through these: they make the id before the first push.

// Each queuing function stores its cloud ids and its outbox row in one vault
// transaction, so a crash never leaves an id made but its push unqueued.

/** The change that pushes a media row as the vault holds it (its cloud id made), or null without the row. */
async function mediaPushChange(userId: string, mediaId: number): Promise<QueuedChange | null> {
  const row = await getMediaById(mediaId);
  if (!row) return null;
  const cloud_id = await cloudIdForPush('media', row);
  return { entity: 'media', op: 'push', payload: { userId, row: { ...row, cloud_id } } };
}

const changesOf = (change: QueuedChange | null): QueuedChange[] => (change ? [change] : []);

/** Queues the push of a media row as the vault holds it; false when the row does not exist. */
export async function queueMediaPush(userId: string, mediaId: number): Promise<boolean> {
  return (await writeAndQueue(() => mediaPushChange(userId, mediaId), changesOf)) !== null;
}

/** Queues the push of a picture's planning layer, stored in the cloud under the picture's cloud id. */
export async function queueImageAnnotationPush(userId: string, mediaId: number, layerData: unknown): Promise<boolean> {
  const change = await writeAndQueue(async (): Promise<QueuedChange | null> => {
    const media = await getMediaById(mediaId);
    if (!media) return null;
    const cloudMediaId = await cloudIdForPush('media', media);
    return { entity: 'image_annotations', op: 'push', payload: { userId, mediaId, cloudMediaId, layerData } };
  }, changesOf);
  return change !== null;
}

/**
 * Queues the push of a document annotation with `cloudMediaId`, the cloud id
 * of its document; false when the annotation or its document does not exist.
 */
export async function queueDocumentAnnotationPush(userId: string, annotationId: number): Promise<boolean> {
  const change = await writeAndQueue(async (): Promise<QueuedChange | null> => {
    const annotation = await getAnnotationById(annotationId);
    if (!annotation) return null;
    // A note attachment's annotations name the attachment, not a media row.
    const mediaId = Number(annotation.media_id);
    const media = Number.isInteger(mediaId) && mediaId > 0 ? await getMediaById(mediaId) : null;
    if (!media) return null;
    const cloudMediaId = await cloudIdForPush('media', media);
    const cloud_id = await cloudIdForPush('document_annotations', annotation);
    return { entity: 'document_annotations', op: 'push', payload: { userId, row: { ...annotation, cloud_id, cloudMediaId } } };
  }, changesOf);
  return change !== null;
}

// ---- uploads

export type MediaMetaWriter = (mediaId: number, fields: MediaUpdate) => Promise<void>;

export interface UploadMediaOptions {
  bytes?: UploadBody | null;
  filePath?: string | null;
  fileName?: string | null;
  procId?: string | null;
  context?: string | null;
  userId?: string | null;
  /**
   * Records the object path on the row (and queues its push); default
   * `recordUploadedMedia`. A writer of its own should save and queue in one
   * `writeAndQueue`.
   */
  updateMediaMeta?: MediaMetaWriter;
}

function sizeOf(body: UploadBody): number {
  if (body instanceof Uint8Array) return body.byteLength;
  if (body instanceof ArrayBuffer) return body.byteLength;
  return body.size;
}

/**
 * The default writer of an uploaded row: stores the object path with an empty
 * local path and queues the row's push, in one vault transaction.
 */
export function recordUploadedMedia(userId: string): MediaMetaWriter {
  return async (mediaId, fields) => {
    await writeAndQueue(async () => {
      await repoUpdateMediaMeta(mediaId, fields);
      return mediaPushChange(userId, mediaId);
    }, changesOf);
  };
}

/** Uploads one media row's file; true when the row now carries only its object path. */
export async function uploadMediaBytes(mediaId: number, opts: UploadMediaOptions): Promise<boolean> {
  const { userId } = opts;
  if (!userId) return false;
  try {
    const started = markScope();
    const filePath = repairMediaPath(opts.filePath ?? null);
    let bytes = opts.bytes ?? null;
    if (!bytes && filePath && hasNativeBridge()) bytes = await readLocalBytes(filePath);
    if (!bytes) return false;
    const fileName = opts.fileName || 'file';
    const size = checkUploadSize(sizeOf(bytes), fileName);
    if (!size.ok) {
      console.warn(TAG, size.error);
      return false;
    }
    const objectPath = mediaStoragePath(userId, opts.procId, opts.context, fileName);
    // Without a name the local file's extension still tells the type.
    const stored = await uploadToStorage(objectPath, bytes, guessContentType(opts.fileName || filePath));
    if (!stored) return false;
    if (!sameScope(started)) {
      console.warn(TAG, `The scope changed while "${fileName}" was uploading; it stays pending in its own vault.`);
      await deleteFromStorage(stored);
      return false;
    }
    // The row's cloud id must exist before the push that the writer queues.
    if (hasNativeBridge()) await ensureCloudId('media', mediaId);
    await (opts.updateMediaMeta ?? recordUploadedMedia(userId))(mediaId, { storage_path: stored, file_path: '' });
    if (filePath && hasNativeBridge()) {
      await invoke('plugin:fs|remove', { path: filePath }).catch(() => undefined);
    }
    return true;
  } catch (e) {
    console.warn(TAG, `upload of media ${mediaId} failed:`, messageOf(e));
    return false;
  }
}

/** Uploads a media row as the vault holds it, through the default writer. */
export function uploadMediaRow(row: MediaItem, userId: string, bytes?: UploadBody | null): Promise<boolean> {
  return uploadMediaBytes(row.id, {
    bytes: bytes ?? null,
    filePath: row.file_path,
    fileName: row.file_name,
    procId: row.procedure_id,
    context: row.context,
    userId,
  });
}

export interface RetryOptions {
  /** Called once when at least one upload succeeded (the store reloads after sync). */
  onUploaded?: () => void | Promise<void>;
  updateMediaMeta?: MediaMetaWriter;
}

let mediaRetryRunning = false;
let photoRetryRunning = false;

/** Uploads every media row that has a local file and no object path, one after another. */
export async function retryPendingMediaUploads(userId: string | null | undefined, opts: RetryOptions = {}): Promise<number> {
  if (!userId || !hasNativeBridge() || mediaRetryRunning) return 0;
  mediaRetryRunning = true;
  let done = 0;
  try {
    const started = markScope();
    const pending = await getPendingMedia();
    for (const row of pending) {
      if (!sameScope(started)) break;
      const ok = await uploadMediaBytes(row.id, {
        filePath: row.file_path,
        fileName: row.file_name,
        procId: row.procedure_id,
        context: row.context,
        userId,
        updateMediaMeta: opts.updateMediaMeta,
      });
      if (ok) done++;
    }
    if (done > 0) await opts.onUploaded?.();
  } catch (e) {
    console.warn(TAG, 'retry of pending uploads failed:', messageOf(e));
  } finally {
    mediaRetryRunning = false;
  }
  return done;
}

/** Uploads every surgeon photo that has a local file and no object path. */
export async function retryPendingSurgeonPhotoUploads(userId: string | null | undefined, opts: Pick<RetryOptions, 'onUploaded'> = {}): Promise<number> {
  if (!userId || !hasNativeBridge() || photoRetryRunning) return 0;
  photoRetryRunning = true;
  let done = 0;
  try {
    const started = markScope();
    for (const surgeon of await getPendingSurgeonPhotos()) {
      if (!sameScope(started)) break;
      try {
        const path = repairMediaPath(surgeon.photo_path);
        const bytes = await readLocalBytes(path);
        if (!bytes) continue;
        const fileName = baseName(path) || 'photo.jpg';
        const size = checkUploadSize(bytes.byteLength, fileName);
        if (!size.ok) {
          console.warn(TAG, size.error);
          continue;
        }
        const stored = await uploadToStorage(surgeonPhotoStoragePath(userId, surgeon.id, fileName), bytes, guessContentType(fileName));
        if (!stored) continue;
        if (!sameScope(started)) {
          await deleteFromStorage(stored);
          break;
        }
        const row = {
          id: `surgeon_photo_${surgeon.id}`,
          surgeon_id: surgeon.id,
          context: 'surgeon_photo',
          storage_path: stored,
          file_name: fileName,
          media_type: 'image',
        };
        await writeAndQueue(
          () => updateSurgeon(surgeon.id, { photo_storage_path: stored, photo_path: null }),
          [{ entity: 'media', op: 'push', payload: { userId, row } }],
        );
        await invoke('plugin:fs|remove', { path }).catch(() => undefined);
        done++;
      } catch (e) {
        console.warn(TAG, `upload of the photo of surgeon ${surgeon.id} failed:`, messageOf(e));
      }
    }
    if (done > 0) await opts.onUploaded?.();
  } catch (e) {
    console.warn(TAG, 'retry of pending surgeon photos failed:', messageOf(e));
  } finally {
    photoRetryRunning = false;
  }
  return done;
}

// ---- showing files

/** True for object, data and web URLs. */
export function isDirectUrl(text: unknown): text is string {
  return typeof text === 'string' && /^(blob:|data:|https?:)/i.test(text);
}

/**
 * In the shell: a new object URL of the local file's bytes (null when it
 * cannot be read). Outside it, or for an empty path: the path itself (or null).
 */
export async function readLocalFileAsBlobUrl(path: string | null | undefined): Promise<string | null> {
  if (!path) return null;
  if (!hasNativeBridge()) return path;
  try {
    const repaired = repairMediaPath(path);
    const bytes = await readLocalBytes(repaired);
    if (!bytes) return null;
    return URL.createObjectURL(new Blob([bytes as BlobPart], { type: guessContentType(repaired) }));
  } catch {
    return null;
  }
}

export interface MediaDisplay {
  url: string | null;
  /** True when `url` is an object URL the holder must revoke. */
  objectUrl: boolean;
}

/**
 * Where a mounted picture shows from: a direct URL as it is; in the shell the
 * local file as an object URL; failing those the stored object's signed URL;
 * else null.
 */
export async function resolveMediaSource(path: string | null | undefined, storagePath: string | null | undefined): Promise<MediaDisplay> {
  if (isDirectUrl(path)) return { url: path, objectUrl: false };
  if (path && hasNativeBridge()) {
    const url = await readLocalFileAsBlobUrl(path);
    if (url) return { url, objectUrl: true };
  }
  if (storagePath) return { url: await getSignedUrl(storagePath), objectUrl: false };
  return { url: null, objectUrl: false };
}

/** An address of a local file: outside the shell (or for no path) the path itself; inside, an object URL of it, else the path. */
export async function localFileDisplayUrl(path: string | null | undefined): Promise<string> {
  if (!path || !hasNativeBridge()) return path ?? '';
  return (await readLocalFileAsBlobUrl(path)) ?? path;
}

/**
 * An address a page can show for a media record: its local file when it has
 * one, else a signed URL of its stored object (null when that fails), else null.
 */
export async function mediaDisplayUrl(
  record: { file_path?: string | null; storage_path?: string | null } | null | undefined,
): Promise<string | null> {
  if (!record) return null;
  if (record.file_path) {
    const url = await localFileDisplayUrl(record.file_path);
    if (url) return url;
  }
  if (record.storage_path) return getSignedUrl(record.storage_path);
  return null;
}

/** A playable address of a video row: its local file, else its signed URL, else "". */
export async function resolveVideoSrc(row: { file_path?: string | null; storage_path?: string | null } | null | undefined): Promise<string> {
  if (!row) return '';
  if (row.file_path) {
    const path = repairMediaPath(row.file_path);
    return hasNativeBridge() ? convertFileSrc(path) : path;
  }
  if (row.storage_path) return (await getSignedUrl(row.storage_path)) ?? '';
  return '';
}
