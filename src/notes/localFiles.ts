/**
 * Which paths a note may treat as files of this device. Paths arrive from
 * other devices (synced pages, bundles, pasted HTML); only those that lie in
 * the app's own media folders are read or opened, so a record naming
 * "/usr/bin/env" or "~/.ssh/id_rsa" never reaches the file system.
 */
import { hasNativeBridge, invoke } from '../platform/bridge';
import { BaseDirectory } from '../platform/commands';
import { LOCAL_MEDIA_FOLDERS } from '../platform/files';
import { repairMediaPath } from '../lib/media';

export const OWN_MEDIA_FOLDERS = LOCAL_MEDIA_FOLDERS;

/** "." and ".." resolved and repeated slashes dropped, as plain text (no file system is asked). */
export function normalizePath(path: string): string {
  const parts: string[] = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}

let roots: Promise<string[]> | null = null;

function ownRoots(): Promise<string[]> {
  roots ??= (async () => {
    const base = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppLocalData });
    const folders = await Promise.all(OWN_MEDIA_FOLDERS.map((f) => invoke('plugin:path|join', { paths: [base, f] })));
    return folders.map(normalizePath);
  })().catch((e: unknown) => {
    roots = null;
    throw e;
  });
  return roots;
}

/**
 * The path, normalised, when it names a file inside this device's media
 * folders; null for anything else (and outside the shell).
 */
export async function ownLocalFile(path: string | null | undefined): Promise<string | null> {
  if (typeof path !== 'string' || !path || !hasNativeBridge()) return null;
  const repaired = String(repairMediaPath(path)).replace(/\\/g, '/');
  if (!repaired.startsWith('/') || repaired.includes('\0')) return null;
  try {
    const normal = normalizePath(repaired);
    const inside = (await ownRoots()).some((root) => normal.startsWith(`${root.replace(/\/+$/, '')}/`));
    return inside ? normal : null;
  } catch {
    return null;
  }
}

/** Forgets the folders (a test that changes the home). */
export function resetOwnRoots(): void {
  roots = null;
}
