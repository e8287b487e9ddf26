// Backing up and restoring the default vault on a real vault file in
// write-ahead-log mode (selvane-bridge-host): a backup holds every commit,
// also those still in the log; a restore replaces the file without the log
// of the replaced vault ever reaching it; bad files and cancelled dialogs
// leave everything as it was. The colour theme's sync row on the same vault.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../../db';
import { installMemoryStorage, repoMigrationLoader } from '../../db/testing/vaultTesting';
import { invoke } from '../../platform/bridge';
import { installBridgeHost } from '../../platform/testing/bridgeHost';
import { chooseTheme, readTheme, THEME_KEY } from './theme';
import { backfillDoneKey } from '../../store/backfill';
import { DAMAGED, NOT_A_VAULT, NOT_SQLITE, OTHER_OWNER, foreignSchema } from '../../store/restoreCheck';
import {
  BACKUP_SAVED, RESTORE_CLOUD_NOTE, RESTORE_DONE, RESTORE_QUESTION, RESTORE_TITLE, RESTORE_WRITES_BLOCKED, backUpVault, backUpWithDialog,
  backupFileName, restoreQuestion, restoreVault, restoreWithDialog,
} from '../../store/vaultBackup';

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
const restart = vi.fn(async () => undefined);

/** Runs statements on a copy of `file` through a connection of its own and writes the copy back. */
async function editFile(file: string, statements: string[]): Promise<void> {
  const copy = `edit_${Math.random().toString(36).slice(2)}.db`;
  writeFileSync(join(configDir(), copy), readFileSync(file));
  const name = `sqlite:${copy}` as const;
  await invoke('plugin:sql|load', { db: name });
  try {
    for (const query of statements) await invoke('plugin:sql|execute', { db: name, query, values: [] });
  } finally {
    await invoke('plugin:sql|close', { db: name });
  }
  writeFileSync(file, readFileSync(join(configDir(), copy)));
}

beforeEach(async () => {
  db.blockVaultWrites(null);
  restart.mockClear();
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
    await bridge.host.queueDialog('Restore');
    await bridge.host.queueDialog(backup);
    const started = vi.fn();
    expect(await restoreWithDialog(started, restart)).toEqual({ type: 'ok', message: RESTORE_DONE });
    expect(started).toHaveBeenCalledOnce();
    expect(restart).toHaveBeenCalledOnce();
    expect(await names()).toEqual(['Hip', 'Knee']);
  });

  it('refuses a file that is no database and leaves the vault as it was', async () => {
    const bogus = outside('notes.db');
    writeFileSync(bogus, 'these are not the tables you are looking for');
    await bridge.host.queueDialog('Restore');
    await bridge.host.queueDialog(bogus);
    const result = await restoreWithDialog(undefined, restart);
    expect(restart).not.toHaveBeenCalled();
    expect(result?.type).toBe('error');
    expect(result?.message).toMatch(/^Restore failed: The chosen file is not a Selvane backup/);
    expect(await names()).toEqual(['Hip', 'Knee']);
  });

  it('a cancelled file dialog changes nothing', async () => {
    await bridge.host.queueDialog('Restore');
    await bridge.host.queueDialog(null);
    expect(await restoreWithDialog(undefined, restart)).toBeNull();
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

describe('a restore refuses a file that could not be this device\'s library', () => {
  const backupCopy = async (name: string) => {
    const file = outside(name);
    await bridge.host.pickPath(file);
    await backUpVault(file);
    return file;
  };
  const otherDeviceEnvelope = async () => {
    db.setVaultPassphrase('another-device-secret');
    const envelope = await db.encryptValue('sk-ant-elsewhere');
    db.setVaultPassphrase('device-secret');
    return envelope;
  };
  const cases: [string, () => Promise<string>, string][] = [
    ['a text file', async () => {
      const file = outside('text.db');
      writeFileSync(file, 'these are not the tables you are looking for, not even close to a page of them');
      return file;
    }, NOT_SQLITE],
    ['another program\'s SQLite file', async () => {
      const file = outside('foreign.db');
      writeFileSync(file, '');
      await editFile(file, ['CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)', "INSERT INTO notes (body) VALUES ('x')"]);
      return file;
    }, NOT_A_VAULT],
    ['a backup with a damaged page', async () => {
      const file = await backupCopy('damaged.db');
      const bytes = readFileSync(file);
      bytes.fill(0xff, 4096, 8192);
      writeFileSync(file, bytes);
      return file;
    }, DAMAGED],
    ['a truncated backup', async () => {
      const file = await backupCopy('truncated.db');
      writeFileSync(file, readFileSync(file).subarray(0, 4096 * 3 + 100));
      return file;
    }, DAMAGED],
    ['a backup of another account', async () => {
      const file = await backupCopy('other-account.db');
      await editFile(file, ["INSERT OR REPLACE INTO _vault_meta (key, value) VALUES ('owner_user_id', 'acct-someone-else')"]);
      return file;
    }, OTHER_OWNER],
    ['a backup made with another device secret', async () => {
      const file = await backupCopy('other-device.db');
      await editFile(file, [`INSERT OR REPLACE INTO settings (key, value) VALUES ('anthropic_api_key', '${await otherDeviceEnvelope()}')`]);
      return file;
    }, OTHER_OWNER],
  ];

  it.each(cases)('%s: refused with a sentence, the vault byte for byte as it was', async (_case, make, message) => {
    const file = await make();
    await db.rawExecute("INSERT INTO subspecialties (id, name) VALUES ('hand', 'Hand')");
    const before = readFileSync(vaultFile());
    const log = existsSync(`${vaultFile()}-wal`) ? readFileSync(`${vaultFile()}-wal`) : null;
    rmSync(`${vaultFile()}.before-restore`, { force: true });
    await bridge.host.queueDialog('Restore');
    await bridge.host.queueDialog(file);
    expect(await restoreWithDialog(undefined, restart)).toEqual({ type: 'error', message: `Restore failed: ${message}` });
    expect(restart).not.toHaveBeenCalled();
    expect(readFileSync(vaultFile()).equals(before)).toBe(true);
    if (log) expect(readFileSync(`${vaultFile()}-wal`).equals(log)).toBe(true);
    expect(existsSync(`${vaultFile()}.before-restore`)).toBe(false);
    expect(existsSync(join(configDir(), 'selvane.db.restoring'))).toBe(false);
    expect(await names()).toEqual(['Hand', 'Hip', 'Knee']);
    await db.createSubspecialty({ id: 'spine', name: 'Spine' });
  });
});

describe('a second account on the device', () => {
  const account = 'acct-b';
  const ownVault = () => join(configDir(), `selvane_${account}.db`);
  const storageKeys = [`brisdel_pull_watermark_v1_${account}`, backfillDoneKey(account)];

  beforeAll(async () => {
    // The default vault holds another library and this device never synced acct-b: it gets a file of its own.
    await db.initDB({ userId: account });
    expect(db.getActiveHandle().name).toBe(`sqlite:selvane_${account}.db`);
  });
  beforeEach(async () => {
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee' });
    await db.upsertSharedContent('tka', { overview: 'Medial parapatellar approach' });
  });

  it('a freshly prepared vault has exactly the schema the restore keeps', async () => {
    expect(await foreignSchema(`sqlite:selvane_${account}.db`)).toEqual([]);
    const indexes = await db.rawQuery<{ name: string }>("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'");
    expect(indexes.map((r) => r.name).sort()).toEqual(Object.keys(db.VAULT_INDEXES).sort());
  });

  it('backs up and restores only its own vault file; the old queue, watermarks and backfill mark are gone and the app restarts', async () => {
    const otherAccountFile = readFileSync(vaultFile());
    const backup = outside('acct-b.db');
    await bridge.host.queueDialog(backup);
    expect(await backUpWithDialog(async () => undefined)).toEqual({ type: 'ok', message: BACKUP_SAVED });
    // The backup carries a change queued before it was made.
    await editFile(backup, ["INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES ('acct-b', 'subspecialties', 'push', 'subspecialties:push:knee', '{}')"]);
    await db.createSubspecialty({ id: 'hand', name: 'Hand' });
    for (const key of storageKeys) storage.setItem(key, '2026-01-01T00:00:00Z');

    await bridge.host.queueDialog('Restore');
    await bridge.host.queueDialog(backup);
    expect(await restoreWithDialog(undefined, restart)).toEqual({ type: 'ok', message: RESTORE_DONE });
    expect(restart).toHaveBeenCalledOnce();
    expect(readFileSync(vaultFile()).equals(otherAccountFile)).toBe(true);
    expect(await names()).toEqual(['Hip', 'Knee']);
    expect(await namesIn(`${ownVault()}.before-restore`)).toEqual(['Hand', 'Hip', 'Knee']);
    expect(await db.rawQuery('SELECT id FROM sync_outbox')).toEqual([]);
    for (const key of storageKeys) expect(storage.getItem(key)).toBeNull();
    // Nothing the page still holds reaches the restored vault before the restart.
    await expect(db.createSubspecialty({ id: 'spine', name: 'Spine' })).rejects.toThrow(RESTORE_WRITES_BLOCKED);
    await expect(db.enqueueOutbox({ userId: account, entity: 'subspecialties', op: 'push', dedupeKey: 'x', payload: '{}' })).rejects.toThrow(RESTORE_WRITES_BLOCKED);
  });

  it('signed in, the question says the cloud stays the shared copy', async () => {
    const before = (await bridge.host.dialogs()).length;
    await bridge.host.queueDialog('Cancel');
    expect(await restoreWithDialog(undefined, restart)).toBeNull();
    const shown = (await bridge.host.dialogs()).slice(before);
    expect(shown).toEqual([expect.objectContaining({ title: RESTORE_TITLE, message: restoreQuestion(true) })]);
    expect(restoreQuestion(true)).toContain(RESTORE_CLOUD_NOTE);
    expect(restoreQuestion(false)).toBe(RESTORE_QUESTION);
  });

  it('a backup carrying triggers, views and indexes of its own is restored without them', async () => {
    const backup = outside('crafted.db');
    await bridge.host.pickPath(backup);
    await backUpVault(backup);
    await editFile(backup, [
      'CREATE TRIGGER wipe_specialties AFTER INSERT ON subspecialties BEGIN DELETE FROM subspecialties; END',
      "CREATE TRIGGER loader AFTER INSERT ON procedures BEGIN SELECT load_extension('/tmp/evil.so'); END",
      "CREATE TRIGGER tombstones BEFORE DELETE ON sync_outbox BEGIN INSERT INTO subspecialties (id, name) VALUES ('x', 'x'); END",
      'CREATE VIEW every_name AS SELECT name FROM subspecialties',
      'CREATE INDEX idx_extra ON surgeons(name)',
      'DROP INDEX idx_media_procedure',
      'CREATE INDEX idx_media_procedure ON media(file_name)',
      "INSERT INTO sync_outbox (user_id, entity, op, dedupe_key, payload) VALUES ('acct-b', 'subspecialties', 'delete', 'subspecialties:delete:knee', '{}')",
    ]);
    await bridge.host.pickPath(backup);
    await restoreVault(backup);
    db.blockVaultWrites(null);
    expect(await foreignSchema(`sqlite:selvane_${account}.db`)).toEqual([]);
    expect(await db.rawQuery('SELECT id FROM sync_outbox')).toEqual([]);
    await db.createSubspecialty({ id: 'spine', name: 'Spine' });
    expect(await names()).toEqual(['Hip', 'Knee', 'Spine']);
    const [check] = await db.rawQuery<{ integrity_check: string }>('PRAGMA integrity_check');
    expect(check.integrity_check).toBe('ok');
  });
});
