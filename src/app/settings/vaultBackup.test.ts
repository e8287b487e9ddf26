// Backing up and restoring the default vault on a real vault file in
// write-ahead-log mode (selvane-bridge-host): a backup holds every commit,
// also those still in the log; a restore replaces the file without the log
// of the replaced vault ever reaching it; bad files and cancelled dialogs
// leave everything as it was. The colour theme's sync row on the same vault.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { invoke } from '../../platform/bridge';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { chooseTheme, readTheme, THEME_KEY } from './theme';
import {
  BACKUP_SAVED, RESTORE_DONE, RESTORE_QUESTION, RESTORE_TITLE, backUpVault, backUpWithDialog, backupFileName, restoreVault, restoreWithDialog,
} from './vaultBackup';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
const storage = installMemoryStorage();

const configDir = () => join(bridge.host.home, '.config', 'com.selvane.app');
const vaultFile = () => join(configDir(), 'selvane.db');
const outside = (name: string) => {
  const dir = join(bridge.host.home, 'Backups');
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
};

const names = async () => (await db.rawQuery<{ name: string }>('SELECT name FROM subspecialties ORDER BY name')).map((r) => r.name);

/** The subspecialty names of a vault file, read through a connection of its own. */
async function namesIn(file: string): Promise<string[]> {
  const copy = `probe_${Math.random().toString(36).slice(2)}.db`;
  writeFileSync(join(configDir(), copy), readFileSync(file));
  const name = `sqlite:${copy}` as const;
  await invoke('plugin:sql|load', { db: name });
  try {
    return (await invoke('plugin:sql|select', { db: name, query: 'SELECT name FROM subspecialties ORDER BY name' })).map((r) => String(r.name));
  } finally {
    await invoke('plugin:sql|close', { db: name });
  }
}

beforeAll(async () => {
  db.setMigrationLoader(repoMigrationLoader());
  await db.initDB();
  db.setVaultPassphrase('device-secret');
});
beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  await db.rawExecute('DELETE FROM sync_outbox');
  for (const id of ['knee', 'hip', 'hand', 'spine']) await db.deleteSubspecialty(id).catch(() => undefined);
  await db.createSubspecialty({ id: 'knee', name: 'Knee' });
  await db.createSubspecialty({ id: 'hip', name: 'Hip' });
});
afterEach(() => vi.restoreAllMocks());

describe('the backup file name', () => {
  it.each([
    ['noon UTC', '2026-03-01T12:00:00Z', 'Selvane_Backup_2026-03-01.db'],
    ['23:30 in a zone five hours behind UTC', '2026-03-01T23:30:00-05:00', 'Selvane_Backup_2026-03-02.db'],
    ['the last second of the year, UTC', '2026-12-31T23:59:59Z', 'Selvane_Backup_2026-12-31.db'],
  ])('%s', (_case, at, expected) => {
    expect(backupFileName(new Date(at))).toBe(expected);
  });
});

describe('backing up', () => {
  it('is the default vault in write-ahead-log mode, so fresh commits sit in the log', async () => {
    expect(db.getActiveHandle().name).toBe(db.DEFAULT_VAULT);
    const [mode] = await db.rawQuery<{ journal_mode: string }>('PRAGMA journal_mode');
    expect(mode.journal_mode).toBe('wal');
  });

  it('copies every commit made so far, the ones still in the log too', async () => {
    await db.createSubspecialty({ id: 'hand', name: 'Hand' });
    const target = outside('now.db');
    await bridge.host.pickPath(target);
    await backUpVault(target);
    expect(await namesIn(target)).toEqual(['Hand', 'Hip', 'Knee']);
  });

  it('saves pending edits, offers the dated name with the backup filter, and reports success', async () => {
    const target = outside('dialog.db');
    await bridge.host.queueDialog(target);
    const saveAll = vi.fn(() => db.createSubspecialty({ id: 'spine', name: 'Spine' }).then(() => undefined));
    const result = await backUpWithDialog(saveAll, new Date('2026-05-04T08:00:00Z'));
    expect(result).toEqual({ type: 'ok', message: BACKUP_SAVED });
    const shown = (await bridge.host.dialogs()).at(-1)!;
    expect(JSON.stringify(shown)).toContain('Selvane_Backup_2026-05-04.db');
    expect(JSON.stringify(shown)).toContain('Selvane Backup');
    expect(await namesIn(target)).toEqual(['Hip', 'Knee', 'Spine']);
  });

  it('a cancelled save dialog writes nothing and reports nothing', async () => {
    await bridge.host.queueDialog(null);
    expect(await backUpWithDialog(async () => undefined)).toBeNull();
  });

  it('a failure is reported with its reason', async () => {
    const result = await backUpWithDialog(() => Promise.reject(new Error('disk full')));
    expect(result).toEqual({ type: 'error', message: 'Backup failed: disk full' });
    expect(console.error).toHaveBeenCalledWith('Backup failed:', expect.any(Error));
  });
});

describe('restoring', () => {
  it('puts the backup in place; the page keeps working on the restored data, with no log of the old vault replayed', async () => {
    const backup = outside('restore-me.db');
    await bridge.host.pickPath(backup);
    await backUpVault(backup);
    // Commits after the backup, left in the log of the vault being replaced.
    await db.createSubspecialty({ id: 'hand', name: 'Hand' });
    await db.deleteSubspecialty('knee');
    await bridge.host.pickPath(backup);
    await restoreVault(backup);
    expect(await names()).toEqual(['Hip', 'Knee']);
    const [check] = await db.rawQuery<{ integrity_check: string }>('PRAGMA integrity_check');
    expect(check.integrity_check).toBe('ok');
    expect(existsSync(join(configDir(), 'selvane.db.restoring'))).toBe(false);
  });

  it('removes a stale log left beside the vault by an earlier crash', async () => {
    const backup = outside('plain.db');
    await bridge.host.pickPath(backup);
    await backUpVault(backup);
    await invoke('plugin:sql|close', { db: db.DEFAULT_VAULT });
    writeFileSync(`${vaultFile()}-wal`, 'left over');
    writeFileSync(`${vaultFile()}-shm`, 'left over');
    await invoke('plugin:sql|load', { db: db.DEFAULT_VAULT }).catch(() => undefined);
    await bridge.host.pickPath(backup);
    await restoreVault(backup);
    expect(await names()).toEqual(['Hip', 'Knee']);
  });

  it('asks first; declining opens no file dialog', async () => {
    const before = (await bridge.host.dialogs()).length;
    await bridge.host.queueDialog('Cancel');
    expect(await restoreWithDialog()).toBeNull();
    const shown = (await bridge.host.dialogs()).slice(before);
    expect(shown).toHaveLength(1);
    expect(shown[0]).toMatchObject({ title: RESTORE_TITLE, message: RESTORE_QUESTION });
  });

  it('after the question, a chosen backup replaces the data and says to restart', async () => {
    const backup = outside('chosen.db');
    await bridge.host.pickPath(backup);
    await backUpVault(backup);
    await db.createSubspecialty({ id: 'hand', name: 'Hand' });
    await bridge.host.queueDialog('Ok');
    await bridge.host.queueDialog(backup);
    const started = vi.fn();
    expect(await restoreWithDialog(started)).toEqual({ type: 'ok', message: RESTORE_DONE });
    expect(started).toHaveBeenCalledOnce();
    expect(await names()).toEqual(['Hip', 'Knee']);
  });

  it('refuses a file that is no database and leaves the vault as it was', async () => {
    const bogus = outside('notes.db');
    writeFileSync(bogus, 'these are not the tables you are looking for');
    await bridge.host.queueDialog('Ok');
    await bridge.host.queueDialog(bogus);
    const result = await restoreWithDialog();
    expect(result?.type).toBe('error');
    expect(result?.message).toMatch(/^Restore failed: The chosen file is not a Selvane backup/);
    expect(await names()).toEqual(['Hip', 'Knee']);
  });

  it('a cancelled file dialog changes nothing', async () => {
    await bridge.host.queueDialog('Ok');
    await bridge.host.queueDialog(null);
    expect(await restoreWithDialog()).toBeNull();
    expect(await names()).toEqual(['Hip', 'Knee']);
  });
});

describe('the colour theme', () => {
  const queued = () => db.rawQuery<{ entity: string; payload: string }>('SELECT entity, payload FROM sync_outbox');

  it.each([
    ['signed in: stored, set on the document and queued for sync', 'acct-theme', 1],
    ['signed out: stored and set, nothing queued', null, 0],
  ])('%s', async (_case, account, rows) => {
    const root = { setAttribute: vi.fn() };
    vi.stubGlobal('document', { documentElement: root });
    try {
      await chooseTheme('dark', account);
      expect(storage.getItem(THEME_KEY)).toBe('dark');
      expect(readTheme()).toBe('dark');
      expect(root.setAttribute).toHaveBeenCalledWith('data-theme', 'dark');
      const out = await queued();
      expect(out).toHaveLength(rows);
      if (rows) expect([out[0].entity, JSON.parse(out[0].payload)]).toEqual(['preferences', { userId: 'acct-theme', key: THEME_KEY, value: 'dark' }]);
    } finally {
      vi.unstubAllGlobals();
      storage.removeItem(THEME_KEY);
    }
  });
});
