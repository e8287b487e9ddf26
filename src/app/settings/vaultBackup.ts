/**
 * Backing up and restoring the device's default vault file ("selvane.db" in
 * the folder where the SQL family keeps its databases).
 *
 * The vault runs in write-ahead-log mode, so the file alone may lack the
 * newest commits: a backup first checkpoints the log into the file, with the
 * page's other vault calls held back until the copy is done. A restore
 * closes the connection (SQLite then folds and deletes its -wal and -shm
 * files), removes any left over from an earlier crash, puts the backup in
 * place and opens the connection again, so no log of the replaced vault is
 * ever replayed onto the restored one.
 */
import { DEFAULT_VAULT, withVaultHeld } from '../../db';
import { invoke } from '../../platform/bridge';
import { BaseDirectory, type DialogFilter } from '../../platform/commands';
import { confirmDialog } from '../../platform/files';

export const VAULT_FILE = 'selvane.db';
export const BACKUP_FILTER: DialogFilter = { name: 'Selvane Backup', extensions: ['db'] };
const SQLITE_HEADER = 'SQLite format 3\0';

export const RESTORE_TITLE = 'Restore Backup';
export const RESTORE_QUESTION =
  'Restoring will replace ALL current data in Selvane with the contents of the backup file. This cannot be undone. The app must be restarted afterward for changes to take effect.\n\nContinue?';
export const BACKUP_SAVED = 'Backup saved successfully.';
export const RESTORE_DONE = 'Restore complete. Quit and reopen Selvane now to load the restored data.';

export interface BackupResult {
  type: 'ok' | 'error';
  message: string;
}

/** "Selvane_Backup_<YYYY-MM-DD>.db", the date in UTC. */
export function backupFileName(now: Date = new Date()): string {
  return `Selvane_Backup_${now.toISOString().slice(0, 10)}.db`;
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : String(e));

async function inVaultFolder(name: string): Promise<string> {
  const folder = await invoke('plugin:path|resolve_directory', { directory: BaseDirectory.AppConfig });
  return invoke('plugin:path|join', { paths: [folder, name] });
}

export function vaultFilePath(): Promise<string> {
  return inVaultFolder(VAULT_FILE);
}

const notLoaded = (e: unknown) => messageOf(e).includes('not loaded');

async function checkpoint(): Promise<void> {
  const [row] = await invoke('plugin:sql|select', { db: DEFAULT_VAULT, query: 'PRAGMA wal_checkpoint(TRUNCATE)' });
  if (row && Number(row.busy) !== 0) throw new Error('The vault is busy right now; try again in a moment.');
}

/**
 * Folds the log into the vault file. A vault nobody has open is opened for
 * this and closed again. Answers whether the page had it open.
 */
async function checkpointVault(): Promise<boolean> {
  try {
    await checkpoint();
    return true;
  } catch (e) {
    if (!notLoaded(e)) throw e;
  }
  await invoke('plugin:sql|load', { db: DEFAULT_VAULT });
  try {
    await checkpoint();
  } finally {
    await invoke('plugin:sql|close', { db: DEFAULT_VAULT });
  }
  return false;
}

/** Copies the vault, with every commit made so far, to `target`. */
export async function backUpVault(target: string): Promise<void> {
  const file = await vaultFilePath();
  if (!(await invoke('plugin:fs|exists', { path: file }))) throw new Error('There is no vault on this device to back up yet.');
  await withVaultHeld(DEFAULT_VAULT, async () => {
    await checkpointVault();
    await invoke('plugin:fs|copy_file', { fromPath: file, toPath: target });
  });
}

async function isSqliteFile(path: string): Promise<boolean> {
  const bytes = new Uint8Array(await invoke('plugin:fs|read_file', { path }));
  return new TextDecoder().decode(bytes.subarray(0, SQLITE_HEADER.length)) === SQLITE_HEADER;
}

async function removeIfPresent(path: string): Promise<void> {
  if (await invoke('plugin:fs|exists', { path })) await invoke('plugin:fs|remove', { path });
}

/**
 * Replaces the vault file with the backup at `source`. The backup is first
 * copied beside the vault and checked, so an unreadable or foreign file
 * leaves the vault as it was.
 */
export async function restoreVault(source: string): Promise<void> {
  const file = await vaultFilePath();
  const staged = await inVaultFolder(`${VAULT_FILE}.restoring`);
  await invoke('plugin:fs|copy_file', { fromPath: source, toPath: staged });
  try {
    if (!(await isSqliteFile(staged))) throw new Error('The chosen file is not a Selvane backup (it is not a SQLite database).');
    await withVaultHeld(DEFAULT_VAULT, async () => {
      let wasOpen = false;
      try {
        await invoke('plugin:sql|close', { db: DEFAULT_VAULT });
        wasOpen = true;
      } catch (e) {
        if (!notLoaded(e)) throw e;
      }
      try {
        await removeIfPresent(`${file}-wal`);
        await removeIfPresent(`${file}-shm`);
        await invoke('plugin:fs|copy_file', { fromPath: staged, toPath: file });
      } finally {
        if (wasOpen) await invoke('plugin:sql|load', { db: DEFAULT_VAULT });
      }
    });
  } finally {
    await removeIfPresent(staged).catch(() => undefined);
  }
}

/**
 * "Back Up Now": pending edits are written first, then the user picks where
 * the copy goes. Null when the dialog was cancelled.
 */
export async function backUpWithDialog(saveAll: () => Promise<void>, now: Date = new Date()): Promise<BackupResult | null> {
  try {
    await saveAll();
    const target = await invoke('plugin:dialog|save', { options: { defaultPath: backupFileName(now), filters: [BACKUP_FILTER] } });
    if (!target) return null;
    await backUpVault(target);
    return { type: 'ok', message: BACKUP_SAVED };
  } catch (e) {
    console.error('Backup failed:', e);
    return { type: 'error', message: `Backup failed: ${messageOf(e)}` };
  }
}

/** "Restore From Backup…": asks first; null when declined or cancelled. */
export async function restoreWithDialog(onStart: () => void = () => undefined): Promise<BackupResult | null> {
  if (!(await confirmDialog(RESTORE_QUESTION, RESTORE_TITLE))) return null;
  onStart();
  try {
    const picked = await invoke('plugin:dialog|open', { options: { multiple: false, filters: [BACKUP_FILTER] } });
    const source = Array.isArray(picked) ? picked[0] : picked;
    if (!source) return null;
    await restoreVault(source);
    return { type: 'ok', message: RESTORE_DONE };
  } catch (e) {
    console.error('Restore failed:', e);
    return { type: 'error', message: `Restore failed: ${messageOf(e)}` };
  }
}
