/**
 * Base64 copies of local files and stored objects, for the exports, the
 * vault transfer and the viewers. Local files are reached only inside the
 * desktop shell. The readers and writers never throw: they answer null (or,
 * for a media file, the reason it could not be read) and warn on failure;
 * only `readLocalBytes` and `downloadStoredBytes` reject, with the reason.
 */
import { BaseDirectory } from '../platform/commands';
import { hasNativeBridge, invoke } from '../platform/bridge';
import { getCloudClient } from './cloud';
import { pathInsideFolder, safeLocalFileName, safePathSegment } from './safeName';
import { MEDIA_BUCKET } from './storage';

const CHUNK = 32_768;

function messageOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/** Base64 of bytes, built in chunks so large files don't overflow the argument list. */
export function bytesToBase64(bytes: Uint8Array | ArrayBuffer): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += CHUNK) {
    binary += String.fromCharCode(...view.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** The decoded bytes of a Base64 text, or null (with a warning) when it is not Base64. */
export function base64ToBytes(text: string | null | undefined): Uint8Array | null {
  if (!text) return null;
  try {
    const binary = atob(text.replace(/\s+/g, ''));
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch (e) {
    console.warn('[DovelStorage] base64ToBytes failed:', messageOf(e));
    return null;
  }
}

/** Repairs a media path that lost the "/" before the media folder's name. */
export function repairMediaPath<T>(path: T): T {
  if (typeof path !== 'string') return path;
  const at = path.indexOf('selvane_media');
  if (at > 0 && path[at - 1] !== '/') return `${path.slice(0, at)}/${path.slice(at)}` as T;
  return path;
}

/** The bytes of a local file inside the shell, or null. */
export async function readLocalBytes(path: string | null | undefined): Promise<Uint8Array | null> {
  if (!path || !hasNativeBridge()) return null;
  const buf = await invoke('plugin:fs|read_file', { path: repairMediaPath(path) });
  return new Uint8Array(buf);
}

export async function readFileAsBase64(path: string | null | undefined): Promise<string | null> {
  if (!path || !hasNativeBridge()) return null;
  try {
    const bytes = await readLocalBytes(path);
    return bytes ? bytesToBase64(bytes) : null;
  } catch (e) {
    console.warn('[DovelStorage] readFileAsBase64 failed:', messageOf(e));
    return null;
  }
}

/**
 * The bytes of a stored object, fetched the way the cloud client reaches
 * storage (so no cross-origin address is ever drawn or read by the page).
 * Rejects with the service's reason.
 */
export async function downloadStoredBytes(storagePath: string): Promise<Blob> {
  const { data, error } = await getCloudClient().storage.from(MEDIA_BUCKET).download(storagePath);
  if (error) throw error;
  if (!data) throw new Error('The storage service answered without the file.');
  return data;
}

/** A media file's bytes as Base64, or why there are none (part of a sentence). */
export type MediaBytes = { data: string } | { data: null; reason: string };

/**
 * A media file's bytes as Base64: the local copy inside the desktop shell,
 * else (or when that is missing, empty or unreadable) the stored object,
 * downloaded through the cloud client; else the reason there are none.
 * With `shellOnly` nothing is read outside the shell.
 */
export async function readMediaBytes(
  media: { file_path?: string | null; storage_path?: string | null },
  { shellOnly = false }: { shellOnly?: boolean } = {},
): Promise<MediaBytes> {
  const inShell = hasNativeBridge();
  if (shellOnly && !inShell) return { data: null, reason: 'files are read only in the desktop app' };
  let localProblem = '';
  if (inShell && media.file_path) {
    try {
      const bytes = await readLocalBytes(media.file_path);
      if (bytes && bytes.length > 0) return { data: bytesToBase64(bytes) };
      localProblem = 'the local file is missing or empty';
    } catch (e) {
      localProblem = `the local file could not be read: ${messageOf(e)}`;
    }
  }
  if (!media.storage_path) return { data: null, reason: localProblem || 'there is no local file and no stored copy' };
  try {
    const bytes = new Uint8Array(await (await downloadStoredBytes(media.storage_path)).arrayBuffer());
    if (bytes.length > 0) return { data: bytesToBase64(bytes) };
    return { data: null, reason: 'the stored copy is empty' };
  } catch (e) {
    console.warn('[DovelStorage] a stored file could not be downloaded:', messageOf(e));
    return { data: null, reason: `the stored copy could not be downloaded: ${messageOf(e)}` };
  }
}

/** A media file as Base64 for a bundle (made and taken inside the shell only), or null when it cannot be read. */
export async function readMediaAsBase64(media: { file_path?: string | null; storage_path?: string | null }): Promise<string | null> {
  return (await readMediaBytes(media, { shellOnly: true })).data;
}

/**
 * Writes Base64 content to "<folder>/<file name>" under the app's local data
 * folder (made with its parents) and answers the absolute path. The folder's
 * segments and the file name come from elsewhere (bundles, other devices), so
 * both pass the safe-name rules and the final path is checked to lie inside
 * the folder.
 */
export async function saveBase64ToAppData(base64: string | null | undefined, folder: string, fileName: string): Promise<string | null> {
  if (!base64 || !folder || !hasNativeBridge()) return null;
  try {
    const bytes = base64ToBytes(base64);
    if (!bytes) return null;
    const relFolder = folder
      .split(/[\\/]+/)
      .filter((s) => s !== '')
      .map((s) => safePathSegment(s, 'files'))
      .join('/');
    const relPath = pathInsideFolder(relFolder, safeLocalFileName(fileName));
    const options = { baseDir: BaseDirectory.AppLocalData };
    await invoke('plugin:fs|mkdir', { path: relFolder, options: { ...options, recursive: true } });
    await invoke('plugin:fs|write_file', { path: relPath, data: bytes, options });
    const root = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
    return await invoke('plugin:path|join', { paths: [root, relPath] });
  } catch (e) {
    console.error('[DovelStorage] saveBase64ToAppData failed:', messageOf(e));
    return null;
  }
}
