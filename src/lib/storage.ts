/**
 * Object storage: the bucket "brisdel-media", object paths, uploads with
 * overwrite, signed download links (cached until 60 s before they expire,
 * one request per path at a time), removal, and the per-file size limit.
 *
 * Object paths: "<owner>/<parent>/<context>/<ms>_<safe name>", where the
 * owner is the account id, or "ws/<workspace id>" while a workspace vault is
 * open; surgeon photos: "<owner>/surgeon/<surgeon id>/<ms>_<safe name>".
 * Every part is cleaned (src/lib/safeName), so no path part from a row or
 * another device can climb out of its owner's folder.
 *
 * Nothing here throws to its caller: failures answer null and warn under
 * "[DovelStorage]".
 */
import type { SupabaseClient } from '@supabase/supabase-js';
import { getActiveScope } from '../db';
import { getCloudClient } from './cloud';
import { safeFileName, safePathSegment } from './safeName';

export const MEDIA_BUCKET = 'brisdel-media';
export const SIGNED_URL_LIFETIME_S = 3600;
/** A cached link is dropped this long before the service says it expires. */
export const SIGNED_URL_MARGIN_MS = 60_000;

const TAG = '[DovelStorage]';

function messageOf(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e) return String((e as { message: unknown }).message);
  return String(e);
}

// ---- paths

/** "ws/<workspace>" while a workspace vault is open, else the account id. */
export function storageOwnerPrefix(userId: string): string {
  const scope = getActiveScope();
  if (scope.kind === 'workspace' && scope.workspaceId) return `ws/${safePathSegment(scope.workspaceId, 'workspace')}`;
  return safePathSegment(userId, 'account');
}

export function mediaStoragePath(
  userId: string,
  parentId: string | null | undefined,
  context: string | null | undefined,
  fileName: string | null | undefined,
  now: number = Date.now(),
): string {
  const parent = safePathSegment(parentId ?? '', 'unsorted');
  const ctx = safePathSegment(context ?? '', 'procedure');
  return `${storageOwnerPrefix(userId)}/${parent}/${ctx}/${now}_${safeFileName(fileName)}`;
}

export function surgeonPhotoStoragePath(userId: string, surgeonId: string, fileName: string | null | undefined, now: number = Date.now()): string {
  return `${storageOwnerPrefix(userId)}/surgeon/${safePathSegment(surgeonId, 'surgeon')}/${now}_${safeFileName(fileName)}`;
}

const CONTENT_TYPES: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  pdf: 'application/pdf',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
};

export function guessContentType(name: string | null | undefined): string {
  const text = name ?? '';
  const dot = text.lastIndexOf('.');
  const ext = dot >= 0 ? text.slice(dot + 1).toLowerCase() : '';
  return CONTENT_TYPES[ext] ?? 'application/octet-stream';
}

// ---- size limit

export const MAX_UPLOAD_BYTES = 157_286_400;
const MB = 1_048_576;

export type UploadSizeCheck = { ok: true } | { ok: false; error: string };

/** Whether a file of this size may be uploaded; Base64 transfers count 4/3 of the size. */
export function checkUploadSize(bytes: unknown, fileName: string, { base64 = false }: { base64?: boolean } = {}): UploadSizeCheck {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes)) return { ok: true };
  const counted = base64 ? (bytes * 4) / 3 : bytes;
  if (counted <= MAX_UPLOAD_BYTES) return { ok: true };
  const suffix = base64 ? ` (${Math.round(counted / MB)} MB once encoded for transfer)` : '';
  return {
    ok: false,
    error:
      `“${fileName}” is ${Math.round(bytes / MB)} MB${suffix}, over the ${Math.round(MAX_UPLOAD_BYTES / MB)} MB limit for a single file. ` +
      'It was not uploaded. Record at 1080p instead of 4K, or trim the clip to something shorter, then try again.',
  };
}

// ---- the bucket

export type UploadBody = Uint8Array | ArrayBuffer | Blob;

function bucket(client: SupabaseClient = getCloudClient()) {
  return client.storage.from(MEDIA_BUCKET);
}

/** Uploads (overwriting) and answers the path, or null after a warning. */
export async function uploadToStorage(path: string, bytes: UploadBody | null | undefined, contentType?: string): Promise<string | null> {
  if (!bytes || !path) return null;
  try {
    const { error } = await bucket().upload(path, bytes, { upsert: true, contentType: contentType || guessContentType(path) });
    if (error) throw error;
    return path;
  } catch (e) {
    console.warn(`${TAG} upload failed:`, messageOf(e));
    return null;
  }
}

/** Removes an object; a failure is only warned. */
export async function deleteFromStorage(path: string | null | undefined): Promise<void> {
  if (!path) return;
  try {
    const { error } = await bucket().remove([path]);
    if (error) throw error;
  } catch (e) {
    console.warn(`${TAG} delete failed:`, messageOf(e));
  }
}

// ---- signed links

/** Asks the service for a link of `lifetime` seconds; rejects on a service error. */
export type UrlSigner = (path: string, lifetimeS: number) => Promise<string>;

export interface SignedUrlCache {
  get(path: string | null | undefined, lifetimeS?: number): Promise<string | null>;
  /** Forgets every cached link (sign-out, scope change). */
  clear(): void;
  readonly size: number;
}

/**
 * One cache of signed links. An entry is served until 60 s before its link
 * expires; callers asking for a path while its request runs share that
 * request; failures are not cached.
 */
export function createSignedUrlCache(sign: UrlSigner, now: () => number = Date.now): SignedUrlCache {
  const cached = new Map<string, { url: string; expiresAt: number }>();
  const inFlight = new Map<string, Promise<string | null>>();
  return {
    get(path, lifetimeS = SIGNED_URL_LIFETIME_S) {
      if (!path) return Promise.resolve(null);
      const hit = cached.get(path);
      if (hit && hit.expiresAt > now()) return Promise.resolve(hit.url);
      if (hit) cached.delete(path);
      const running = inFlight.get(path);
      if (running) return running;
      const request = (async () => {
        try {
          const url = await sign(path, lifetimeS);
          cached.set(path, { url, expiresAt: now() + lifetimeS * 1000 - SIGNED_URL_MARGIN_MS });
          return url;
        } catch (e) {
          console.warn(`${TAG} signed url failed:`, messageOf(e));
          return null;
        } finally {
          inFlight.delete(path);
        }
      })();
      inFlight.set(path, request);
      return request;
    },
    clear() {
      cached.clear();
    },
    get size() {
      return cached.size;
    },
  };
}

/** The signer of the cloud client's bucket. */
export function cloudUrlSigner(client?: SupabaseClient): UrlSigner {
  return async (path, lifetimeS) => {
    const { data, error } = await bucket(client).createSignedUrl(path, lifetimeS);
    if (error) throw error;
    if (!data?.signedUrl) throw new Error('The storage service answered without a link.');
    return data.signedUrl;
  };
}

export const signedUrlCache: SignedUrlCache = createSignedUrlCache(cloudUrlSigner());

/** A time-limited download link of a stored object, or null for an empty path or a failure. */
export function getSignedUrl(path: string | null | undefined, lifetimeS: number = SIGNED_URL_LIFETIME_S): Promise<string | null> {
  return signedUrlCache.get(path, lifetimeS);
}
