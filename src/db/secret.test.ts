// The device's vault secrets through the native secret family (file store:
// the tests never touch a real keyring), and what reaches the disk.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import * as db from './index';
import { installMemoryStorage, repoMigrationLoader } from './testing/vaultTesting';

const bridge = installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
installMemoryStorage();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  db.setMigrationLoader(repoMigrationLoader());
});
afterEach(() => {
  vi.restoreAllMocks();
  db.setVaultPassphrase(null);
});

const configDir = () => join(bridge.host.home, '.config', 'com.selvane.app');

describe('vault secrets', () => {
  it('makes one random 256-bit secret per account, kept in a file only the user can read', async () => {
    const a = await db.getVaultSecret('acct-a');
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(await db.getVaultSecret('acct-a')).toBe(a);
    const b = await db.getVaultSecret('acct-b');
    expect(b).not.toBe(a);
    const file = join(configDir(), 'vault-secrets.json');
    expect(statSync(file).mode & 0o777).toBe(0o600);
  });

  it('refuses an unusable account id with a clear text', async () => {
    await expect(db.getVaultSecret('')).rejects.toThrow('A vault secret needs an account id.');
    await expect(bridge.host.invoke('plugin:secret|get_or_create', { account: 'a\nb' })).rejects.toBe(
      'invalid args `account` for command `get_or_create`: control characters are not allowed',
    );
    await expect(bridge.host.invoke('plugin:secret|get_or_create', { account: 7 })).rejects.toBe(
      'invalid args `account` for command `get_or_create`: expected a string',
    );
  });

  it('unlocks the vault with the account secret, so a later sign-in reads what an earlier one wrote', async () => {
    await db.unlockVaultFor('acct-a');
    expect(db.hasVaultKey()).toBe(true);
    const sealed = await db.encryptValue('Prone on a Jackson table');
    await db.unlockVaultFor(null);
    expect(db.hasVaultKey()).toBe(false);
    expect(await db.decryptValue(sealed)).toBe(db.LOCKED_PLACEHOLDER);
    await db.unlockVaultFor('acct-b');
    expect(await db.decryptValue(sealed)).toBe(db.UNVERIFIED_PLACEHOLDER);
    await db.unlockVaultFor('acct-a');
    expect(await db.decryptValue(sealed)).toBe('Prone on a Jackson table');
  });
});

describe('on disk', () => {
  it('holds sealed fields and the secret nowhere in the clear', async () => {
    await db.initDB({ userId: 'acct-disk' });
    await db.unlockVaultFor('acct-disk');
    const secret = await db.getVaultSecret('acct-disk');
    const text = 'Beach chair, arm holder, interscalene block';
    await db.rawExecute("INSERT INTO subspecialties (id, name) VALUES ('shoulder', 'Shoulder & Elbow')");
    await db.rawExecute("INSERT INTO procedures (id, subspecialty_id, name) VALUES ('tsa', 'shoulder', 'TSA')");
    const sealed = await db.encryptFields({ procedure_id: 'tsa', overview: text }, db.SHARED_ENC_FIELDS);
    await db.rawExecute('INSERT INTO procedure_shared (procedure_id, overview) VALUES (?, ?)', [
      sealed.procedure_id,
      sealed.overview,
    ]);
    const [row] = await db.rawQuery<{ overview: string }>("SELECT overview FROM procedure_shared WHERE procedure_id = 'tsa'");
    expect(await db.decryptValue(row.overview)).toBe(text);

    const files = ['selvane.db', 'selvane.db-wal'].map((f) => join(configDir(), f)).filter(existsSync);
    expect(files.length).toBeGreaterThan(0);
    for (const f of files) {
      const bytes = readFileSync(f);
      expect(bytes.includes(Buffer.from(text))).toBe(false);
      expect(bytes.includes(Buffer.from(secret))).toBe(false);
    }
  });
});
