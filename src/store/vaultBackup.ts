/**
 * Backing up and restoring the personal vault that is open (the owner rule's
 * file: "selvane.db" or "selvane_<account>.db", in the folder where the SQL
 * family keeps its databases). Another account's file is never touched; in a
 * program the backup holds the personal library.
 *
 * The vault runs in write-ahead-log mode, so the file alone may lack the
 * newest commits: a backup first checkpoints the log into the file, with the
 * page's other vault calls held back until the copy is done.
 *
 * A restore stages the chosen file beside the vault and checks the staged
 * copy (restoreCheck.ts) before anything is replaced: a refused file leaves
 * the vault byte for byte as it was. An accepted one replaces the vault under
 * a closed connection (its -wal and -shm files removed, so no log of the
 * replaced vault is replayed onto it), the replaced vault is kept as
 * "<vault file>.before-restore" (one generation), this account's pull
 * watermarks and full-backfill mark are forgotten, every later vault write of
 * the page is refused and the app restarts, so nothing of the state the page
 * held reaches the restored library.
 */
import { blockVaultWrites, getCurrentUserId, getActiveScope, getPersonalHandle, withVaultHeld } from '../db';
import { getBrowserStorage } from '../db/storage';
import { pullWatermarkKey } from '../lib/pull/watermark';
import { invoke } from '../platform/bridge';
import { BaseDirectory, type DbName, type DialogFilter } from '../platform/commands';
import { confirmDialog } from '../platform/files';
import { backfillDoneKey } from './backfill';
import { checkStagedBackup, clearStagedBackup } from './restoreCheck';

export const BACKUP_FILTER: DialogFilter = { name: 'Selvane Backup', extensions: ['db'] };

export const RESTORE_TITLE = 'Restore Backup';
export const RESTORE_QUESTION =
  'Restoring will replace ALL current data in Selvane with the contents of the backup file. This cannot be undone. The app must be restarted afterward for changes to take effect.\n\nContinue?';
export const RESTORE_CLOUD_NOTE =
  'You are signed in, so the cloud stays the shared copy: whatever the cloud holds newer replaces the restored rows at the next pull, and edits that exist only in the backup stay on this device until you edit them again.';
export const BACKUP_SAVED = 'Backup saved successfully.';
export const BACKUP_PERSONAL_ONLY = 'It holds your personal library; program libraries are kept in the cloud.';
export const RESTORE_DONE = 'Restore complete. Selvane restarts now to load the restored data.';
export const RESTORE_REOPEN = 'Restore complete. Quit and reopen Selvane now to load the restored data.';
export const RESTORE_WRITES_BLOCKED = 'The library was replaced by a restored backup; Selvane is restarting, so nothing more is saved.';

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

/** The open personal vault: its connection name and its file's path. */
export async function personalVault(): Promise<{ db: DbName; file: string; fileName: string }> {
  const db = getPersonalHandle().name as DbName;
  const fileName = db.slice('sqlite:'.length);
  return { db, file: await inVaultFolder(fileName), fileName };
}

const notLoaded = (e: unknown) => messageOf(e).includes('not loaded');

async function checkpoint(db: DbName): Promise<void> {
  const [row] = await invoke('plugin:sql|select', { db, query: 'PRAGMA wal_checkpoint(TRUNCATE)' });
  if (row && Number(row.busy) !== 0) throw new Error('The vault is busy right now; try again in a moment.');
}

/** Copies the open personal vault, with every commit made so far, to `target`. */
export async function backUpVault(target: string): Promise<void> {
  const { db, file } = await personalVault();
  if (!(await invoke('plugin:fs|exists', { path: file }))) throw new Error('There is no vault on this device to back up yet.');
  await withVaultHeld(db, async () => {
    await checkpoint(db);
    await invoke('plugin:fs|copy_file', { fromPath: file, toPath: target });
  });
}

async function removeIfPresent(path: string): Promise<void> {
  if (await invoke('plugin:fs|exists', { path })) await invoke('plugin:fs|remove', { path });
}

async function removeWithLog(path: string): Promise<void> {
  await removeIfPresent(`${path}-wal`);
  await removeIfPresent(`${path}-shm`);
  await removeIfPresent(path);
}

async function closeIfOpen(db: DbName): Promise<void> {
  try {
    await invoke('plugin:sql|close', { db });
  } catch (e) {
    if (!notLoaded(e)) throw e;
  }
}

function forgetPullState(accountId: string | null): void {
  if (!accountId) return;
  const storage = getBrowserStorage();
  for (const key of [pullWatermarkKey(accountId, { kind: 'personal', workspaceId: null }), backfillDoneKey(accountId)]) {
    try {
      storage?.removeItem(key);
    } catch {
      // storage refused: the next pull may be incremental, never harmful to the vault
    }
  }
}

/**
 * Replaces the open personal vault with the backup at `source` once the
 * staged copy passed every check; rejects with the refusal's sentence and
 * the vault untouched otherwise. Afterwards every vault write is refused
 * until the app restarts.
 */
export async function restoreVault(source: string): Promise<void> {
  const { db, file, fileName } = await personalVault();
  const accountId = getCurrentUserId();
  const stagedDb = `sqlite:${fileName}.restoring` as DbName;
  const staged = await inVaultFolder(`${fileName}.restoring`);
  await closeIfOpen(stagedDb);
  await removeWithLog(staged);
  await invoke('plugin:fs|copy_file', { fromPath: source, toPath: staged });
  try {
    try {
      await checkStagedBackup(stagedDb, accountId);
      const dropped = await clearStagedBackup(stagedDb);
      if (dropped.length > 0) console.warn(`[Selvane] restore: dropped what the vault's migrations do not make: ${dropped.join(', ')}`);
    } finally {
      await closeIfOpen(stagedDb);
    }
    await withVaultHeld(db, async () => {
      await closeIfOpen(db);
      try {
        await removeIfPresent(`${file}-wal`);
        await removeIfPresent(`${file}-shm`);
        await removeIfPresent(`${file}.before-restore`);
        await invoke('plugin:fs|copy_file', { fromPath: file, toPath: `${file}.before-restore` });
        try {
          await invoke('plugin:fs|copy_file', { fromPath: staged, toPath: file });
        } catch (e) {
          await invoke('plugin:fs|copy_file', { fromPath: `${file}.before-restore`, toPath: file }).catch(() => undefined);
          throw e;
        }
        blockVaultWrites(RESTORE_WRITES_BLOCKED);
      } finally {
        // Reads go on until the restart; writes are refused.
        await invoke('plugin:sql|load', { db });
      }
    });
    forgetPullState(accountId);
  } finally {
    await removeWithLog(staged).catch(() => undefined);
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
    const inProgram = getActiveScope().kind === 'workspace';
    return { type: 'ok', message: inProgram ? `${BACKUP_SAVED} ${BACKUP_PERSONAL_ONLY}` : BACKUP_SAVED };
  } catch (e) {
    console.error('Backup failed:', e);
    return { type: 'error', message: `Backup failed: ${messageOf(e)}` };
  }
}

/** The restore question; signed in, it says that the cloud stays the shared copy. */
export function restoreQuestion(signedIn: boolean): string {
  if (!signedIn) return RESTORE_QUESTION;
  const [warning, ask] = RESTORE_QUESTION.split('\n\n');
  return `${warning}\n\n${RESTORE_CLOUD_NOTE}\n\n${ask}`;
}

const restartApp = async (): Promise<void> => {
  await invoke('plugin:process|restart');
};

/**
 * "Restore From Backup…": asks first; null when declined or cancelled. A
 * restored vault restarts the app at once (`restart`); a restart that fails
 * leaves the result line saying to reopen Selvane.
 */
export async function restoreWithDialog(
  onStart: () => void = () => undefined,
  restart: () => Promise<void> = restartApp,
): Promise<BackupResult | null> {
  if (!(await confirmDialog(restoreQuestion(getCurrentUserId() !== null), { action: 'Restore', title: RESTORE_TITLE }))) return null;
  onStart();
  try {
    const picked = await invoke('plugin:dialog|open', { options: { multiple: false, filters: [BACKUP_FILTER] } });
    const source = Array.isArray(picked) ? picked[0] : picked;
    if (!source) return null;
    await restoreVault(source);
  } catch (e) {
    console.error('Restore failed:', e);
    return { type: 'error', message: `Restore failed: ${messageOf(e)}` };
  }
  try {
    await restart();
  } catch (e) {
    console.error('Restore failed:', e);
    return { type: 'ok', message: RESTORE_REOPEN };
  }
  return { type: 'ok', message: RESTORE_DONE };
}
