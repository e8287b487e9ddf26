/**
 * The bytes of a document for the PDF and Word viewers: inside the shell a
 * local path is read from disk; a web, blob or data address (a cloud-only
 * note attachment arrives as a signed URL) is fetched, in the shell too;
 * without a path the media row's stored object is fetched through a signed
 * URL. Every failure rejects with a text the viewer shows.
 */
import { getMediaById, type MediaKey } from '../db';
import { readLocalBytes } from '../lib/fileTransfer';
import { isDirectUrl } from '../lib/media';
import { getSignedUrl } from '../lib/storage';
import { hasNativeBridge } from '../platform/bridge';

export const NO_COPY_MESSAGE = 'No local or cloud copy of this file is available.';

export interface DocumentSourceOptions {
  fetchImpl?: typeof fetch;
}

async function fetchBytes(url: string, fetchImpl: typeof fetch): Promise<Uint8Array> {
  const res = await fetchImpl(url);
  if (!res.ok) throw new Error(`The file could not be downloaded (HTTP ${res.status}).`);
  return new Uint8Array(await res.arrayBuffer());
}

/** The URL of a media row's stored object, or null (no row, no object, or not signed). */
async function storedCopyUrl(mediaId: MediaKey | null | undefined): Promise<string | null> {
  const id = Number(mediaId);
  if (!Number.isInteger(id) || id <= 0) return null;
  const row = await getMediaById(id);
  return row?.storage_path ? getSignedUrl(row.storage_path) : null;
}

export async function loadDocumentBytes(
  filePath: string | null | undefined,
  mediaId: MediaKey | null | undefined,
  { fetchImpl = fetch }: DocumentSourceOptions = {},
): Promise<Uint8Array> {
  if (filePath && hasNativeBridge() && !isDirectUrl(filePath)) {
    const bytes = await readLocalBytes(filePath);
    if (bytes) return bytes;
  }
  const url = filePath || (await storedCopyUrl(mediaId));
  if (!url) throw new Error(NO_COPY_MESSAGE);
  return fetchBytes(url, fetchImpl);
}
