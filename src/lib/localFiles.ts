/**
 * Which paths a note may treat as files of this device. Paths arrive from
 * other devices (synced pages, bundles, pasted HTML); only those that lie in
 * the app's own media folders are read or opened, so a record naming
 * "/usr/bin/env" or "~/.ssh/id_rsa" never reaches the file system.
 */
import { hasNativeBridge, invoke } from '../platform/bridge';
import { BaseDirectory } from '../platform/commands';
import { LOCAL_MEDIA_FOLDERS } from '../platform/files';
import { repairMediaPath } from './media';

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
 * True when no folder or file from the root down to the path is a symbolic
 * link: a link planted inside a media folder could otherwise lead a read
 * anywhere on the disk. Each step is looked up in its folder's listing, which
 * names links as links rather than following them.
 */
async function noLinksBelow(root: string, normal: string): Promise<boolean> {
  const steps = normal.slice(root.length + 1).split('/');
  let folder = root;
  for (const name of steps) {
    const entries = await invoke('plugin:fs|read_dir', { path: folder });
    const entry = entries.find((e) => e.name === name);
    if (!entry || entry.isSymlink) return false;
    folder = `${folder}/${name}`;
  }
  return true;
}

/**
 * The path, normalised, when it names an existing file whose real place is
 * inside this device's media folders (no symbolic link on the way); null for
 * anything else (and outside the shell). Every read of a path that came from
 * elsewhere (sync, a bundle, another member) goes through here.
 */
export async function ownLocalFile(path: string | null | undefined): Promise<string | null> {
  if (typeof path !== 'string' || !path || !hasNativeBridge()) return null;
  const repaired = String(repairMediaPath(path)).replace(/\\/g, '/');
  if (!repaired.startsWith('/') || repaired.includes('\0')) return null;
  try {
    const normal = normalizePath(repaired);
    const root = (await ownRoots()).map((r) => r.replace(/\/+$/, '')).find((r) => normal.startsWith(`${r}/`));
    if (!root) return null;
    return (await noLinksBelow(root, normal)) ? normal : null;
  } catch {
    return null;
  }
}

/** Forgets the folders (a test that changes the home). */
export function resetOwnRoots(): void {
  roots = null;
}
