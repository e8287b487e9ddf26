// Vault files, scopes, the owner rule, peeks, the salt copy and the
// plaintext pass, on real SQLite through selvane-bridge-host.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeHost } from '../platform/testing/bridgeHost';
import * as db from './index';
import { installMemoryStorage, repoMigrationLoader } from './testing/vaultTesting';

installBridgeHost({ env: { SELVANE_SECRET_STORE: 'file' } });
const storage = installMemoryStorage();

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  db.setScopeReadOnly(false);
  db.setVaultPassphrase(null);
});

/** The muted console.warn, with the calls so far forgotten. */
const quiet = () => {
  const warn = vi.mocked(console.warn);
  warn.mockClear();
  return warn;
};
const owner = async (h: db.SqlHandle) =>
  (await h.select<{ value: string }>("SELECT value FROM _vault_meta WHERE key = 'owner_user_id'"))[0]?.value ?? null;

describe('before the first initDB', () => {
  it('refuses every access with "DB not initialized"', async () => {
    expect(() => db.getActiveHandle()).toThrow('DB not initialized');
    expect(() => db.getPersonalHandle()).toThrow('DB not initialized');
    await expect(db.rawQuery('SELECT 1')).rejects.toThrow('DB not initialized');
    await expect(db.rawExecute('SELECT 1')).rejects.toThrow('DB not initialized');
  });

  it('refuses a workspace scope without an id and opens nothing', async () => {
    await expect(db.initDB({ kind: 'workspace', workspaceId: null })).rejects.toThrow(
      'initDB: workspace scope requires a workspaceId',
    );
    expect(() => db.getActiveHandle()).toThrow('DB not initialized');
    expect(db.getActiveScope()).toEqual({ kind: 'personal', workspaceId: null });
  });

  it('outside the desktop shell only records the scope and answers empty values', async () => {
    const w = (globalThis as { window: { ipcBridge?: unknown; ipcBridgeAlias?: unknown } }).window;
    const saved = [w.ipcBridge, w.ipcBridgeAlias];
    delete w.ipcBridge;
    delete w.ipcBridgeAlias;
    try {
      await db.initDB({ kind: 'workspace', workspaceId: 'w1', userId: 'someone' });
      expect(db.getActiveScope()).toEqual({ kind: 'workspace', workspaceId: 'w1' });
      expect(await db.peekVaultProcedureNames({ kind: 'workspace', workspaceId: 'w1' })).toEqual([]);
      expect(await db.enqueueOutbox({ userId: 'u', entity: 'e', op: 'push', dedupeKey: 'k' })).toBe(null);
      expect(await db.getDueOutboxRows()).toEqual([]);
      expect(await db.getOutboxPendingCount()).toBe(0);
      await db.initDB();
    } finally {
      [w.ipcBridge, w.ipcBridgeAlias] = saved;
    }
  });
});

describe('owner rule and scopes', () => {
  it('lets the first account claim the default vault and reopen it later', async () => {
    await db.initDB({ userId: 'acct-1' });
    const h = db.getActiveHandle();
    expect(h.name).toBe('sqlite:selvane.db');
    expect(db.getPersonalHandle()).toBe(h);
    expect(await owner(h)).toBe('acct-1');
    await db.switchUser('acct-1');
    expect(db.getActiveHandle()).toBe(h); // nothing reopened
    await db.initDB({ kind: 'personal', userId: 'acct-1' });
    expect(db.getActiveHandle().name).toBe('sqlite:selvane.db');
  });

  it('gives another account a vault of its own, claimed for it', async () => {
    await db.switchUser('acct-2');
    const h = db.getActiveHandle();
    expect(h.name).toBe('sqlite:selvane_acct-2.db');
    expect(await owner(h)).toBe('acct-2');
    expect(db.getCurrentUserId()).toBe('acct-2');
  });

  it('leaves an unowned default vault with data alone unless this device synced the account', async () => {
    const def = await db.openVault('sqlite:selvane.db');
    await def.execute("DELETE FROM _vault_meta WHERE key = 'owner_user_id'");
    await def.execute("INSERT INTO subspecialties (id, name) VALUES ('spine', 'Spine')");
    const warn = quiet();
    await db.initDB({ userId: 'acct-3' });
    expect(db.getActiveHandle().name).toBe('sqlite:selvane_acct-3.db');
    expect(warn).toHaveBeenCalledWith(db.FOREIGN_VAULT_WARNING);
    expect(await owner(def)).toBe(null);

    storage.setItem('brisdel_full_backfill_v6_acct-4', '1');
    await db.initDB({ userId: 'acct-4' });
    expect(db.getActiveHandle().name).toBe('sqlite:selvane.db');
    expect(await owner(def)).toBe('acct-4');
  });

  it('strips an account id to letters, digits and "-" in the file name but stores it whole', async () => {
    await db.initDB({ userId: 'dr.o’neil+2@x-y' });
    const h = db.getActiveHandle();
    expect(h.name).toBe('sqlite:selvane_droneil2x-y.db');
    expect(await owner(h)).toBe('dr.o’neil+2@x-y');
    await expect(db.initDB({ userId: '@@@' })).rejects.toThrow('has no letters or digits');
    expect(db.getActiveHandle()).toBe(h);
  });

  it('keeps the personal vault across workspaces, where settings land', async () => {
    await db.initDB({ userId: 'acct-4' });
    const personal = db.getActiveHandle();
    const log = vi.mocked(console.log);
    expect(log).toHaveBeenLastCalledWith('[Selvane] DB scope: personal');
    await db.initDB({ kind: 'workspace', workspaceId: 'ws-1', userId: 'acct-4' });
    expect(log).toHaveBeenLastCalledWith('[Selvane] DB scope: workspace (ws-1)');
    expect(db.getActiveScope()).toEqual({ kind: 'workspace', workspaceId: 'ws-1' });
    expect(db.getActiveHandle().name).toBe('sqlite:ws_ws-1.db');
    expect(db.getPersonalHandle().name).toBe(personal.name);
    const kept = db.getPersonalHandle();
    await db.initDB({ kind: 'workspace', workspaceId: 'ws-2', userId: 'acct-4' });
    expect(db.getPersonalHandle()).toBe(kept);
    await kept.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('workspace_sharing_consent_at', 'now')");
    expect(await db.rawQuery('SELECT key FROM settings')).toEqual([]);
    await db.initDB({ userId: 'acct-4' });
    expect(await db.rawQuery('SELECT value FROM settings')).toEqual([{ value: 'now' }]);
    // The scope is a copy.
    const scope = db.getActiveScope();
    scope.kind = 'workspace';
    expect(db.getActiveScope().kind).toBe('personal');
  });

  it('keeps the previous scope fully in use when a step of initDB fails', async () => {
    await db.initDB({ kind: 'workspace', workspaceId: 'ws-2', userId: 'acct-4' });
    const before = { active: db.getActiveHandle(), personal: db.getPersonalHandle(), scope: db.getActiveScope() };
    db.setMigrationLoader(async () => {
      throw new Error('The vault update could not be loaded (HTTP 503).');
    });
    try {
      await expect(db.initDB({ kind: 'workspace', workspaceId: 'ws-broken', userId: 'acct-9' })).rejects.toThrow('HTTP 503');
    } finally {
      db.setMigrationLoader(repoMigrationLoader());
    }
    expect(db.getActiveHandle()).toBe(before.active);
    expect(db.getPersonalHandle()).toBe(before.personal);
    expect(db.getActiveScope()).toEqual(before.scope);
    expect(db.getCurrentUserId()).toBe('acct-4');
  });
});

describe('peeks', () => {
  it('describe a procedure of another vault found by name in any letter case', async () => {
    await db.initDB({ kind: 'workspace', workspaceId: 'peek-src', userId: 'acct-4' });
    for (const sql of [
      "INSERT INTO subspecialties (id, name) VALUES ('arthroplasty', 'Arthroplasty')",
      "INSERT INTO procedures (id, subspecialty_id, name) VALUES ('tka', 'arthroplasty', 'Total Knee Arthroplasty'), ('blank', 'arthroplasty', '')",
      "INSERT INTO surgeons (id, name) VALUES ('s1', 'Dr. Kestrin'), ('s2', 'Dr. Faddon'), ('s3', 'Dr. Velmore')",
      "INSERT INTO procedure_overrides (procedure_id, surgeon_id) VALUES ('tka', 's1')",
      "INSERT INTO procedure_steps (procedure_id, surgeon_id, step_number, step_text) VALUES ('tka', 's1', 1, 'a'), ('tka', 's2', 1, 'b')",
      "INSERT INTO media (procedure_id, file_name, file_path, media_type) VALUES ('tka', 'knee.png', '/x/knee.png', 'image')",
    ]) {
      await db.rawExecute(sql);
    }
    await db.initDB({ userId: 'acct-4' });
    const scope = { kind: 'workspace', workspaceId: 'peek-src' };
    expect(await db.peekVaultProcedureNames(scope)).toEqual(['Total Knee Arthroplasty']);
    const peek = await db.peekVault(scope, 'total KNEE arthroplasty');
    expect({ ...peek, surgeons: [...peek.surgeons].sort() }).toEqual({
      exists: true,
      procId: 'tka',
      surgeons: ['Dr. Faddon', 'Dr. Kestrin'],
      steps: 2,
      media: ['knee.png'],
    });
    const empty = { exists: false, procId: null, surgeons: [], steps: 0, media: [] };
    expect(await db.peekVault(scope, 'Unknown')).toEqual(empty);
    const warn = quiet();
    expect(await db.peekVault({ kind: 'workspace', workspaceId: 'never-made' }, 'Total Knee Arthroplasty')).toEqual(empty);
    expect(await db.peekVaultProcedureNames({ kind: 'workspace', workspaceId: 'never-made' })).toEqual([]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      '[Selvane] peekVault failed (treating as empty):',
      '[Selvane] peekVaultProcedureNames failed:',
    ]);
    // Peeks neither prepare nor claim the file.
    const never = await db.openVault('sqlite:ws_never-made.db');
    expect(await never.select("SELECT name FROM sqlite_master WHERE type = 'table'")).toEqual([]);
  });
});

describe('salt copy', () => {
  it('reads envelopes after the browser storage was cleared', async () => {
    await db.initDB({ kind: 'workspace', workspaceId: 'salty', userId: 'acct-4' });
    const salt = storage.getItem(db.SALT_STORAGE_KEY);
    expect(salt).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(await db.rawQuery("SELECT value FROM _vault_meta WHERE key = 'vault_salt'")).toEqual([{ value: salt }]);
    db.setVaultPassphrase('device-secret');
    const envelope = (await db.encryptValue('Lateral decubitus')) as string;

    // A new page whose storage was cleared: fresh modules, no salt in storage.
    storage.clear();
    vi.resetModules();
    const next = await import('./index');
    next.setMigrationLoader(repoMigrationLoader());
    await next.initDB({ kind: 'workspace', workspaceId: 'salty', userId: 'acct-4' });
    next.setVaultPassphrase('device-secret');
    expect(await next.decryptValue(envelope)).toBe('Lateral decubitus');
    expect(storage.getItem(db.SALT_STORAGE_KEY)).toBe(salt);
  });
});

describe('encryptExistingPlaintextData', () => {
  it('encrypts plaintext of the listed fields and leaves everything else byte-identical', async () => {
    await db.initDB({ kind: 'workspace', workspaceId: 'pass', userId: 'acct-4' });
    db.setVaultPassphrase('device-secret');
    const env = (await db.encryptValue('already sealed')) as string;
    db.setVaultPassphrase(null);
    for (const [sql, values] of [
      ["INSERT INTO subspecialties (id, name) VALUES ('s', 'S')", []],
      ["INSERT INTO procedures (id, subspecialty_id, name) VALUES ('p1', 's', 'P1'), ('p2', 's', 'P2')", []],
      ["INSERT INTO surgeons (id, name) VALUES ('d', 'D')", []],
      ["INSERT INTO procedure_shared (procedure_id, overview, anatomy, evidence) VALUES ('p1', 'plain overview', ?, '[{\"t\":1}]')", [env]],
      ["INSERT INTO procedure_shared (procedure_id, overview, evidence_notes) VALUES ('p2', ?, '')", [env]],
      ["INSERT INTO procedure_overrides (procedure_id, surgeon_id, setup, pearls, postop, glove_size) VALUES ('p1', 'd', 'Supine', '[]', '{\"PT\":\"day 1\"}', '7.5')", []],
      ["INSERT INTO procedure_steps (procedure_id, surgeon_id, step_number, step_text, comment) VALUES ('p1', 'd', 1, 'Incise', NULL)", []],
      ["INSERT INTO implants (procedure_id, surgeon_id, implant_name, size, detail) VALUES ('p1', 'd', ?, '', NULL)", [env]],
      ["INSERT INTO note_sections (id, name) VALUES ('n', 'N')", []],
      ["INSERT INTO note_pages (id, section_id, content) VALUES ('pg1', 'n', '{}'), ('pg2', 'n', '{\"doc\":1}')", []],
    ] as const) {
      await db.rawExecute(sql, [...values]);
    }
    const personal = db.getPersonalHandle();
    await personal.execute(
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('anthropic_api_key', 'sk-plain'), ('oe_email', 'me@x.example'), ('gemini_api_key', '')",
    );
    const dump = async () => ({
      shared: await db.rawQuery('SELECT * FROM procedure_shared ORDER BY id'),
      overrides: await db.rawQuery('SELECT * FROM procedure_overrides ORDER BY id'),
      steps: await db.rawQuery('SELECT * FROM procedure_steps ORDER BY id'),
      implants: await db.rawQuery('SELECT * FROM implants ORDER BY id'),
      pages: await db.rawQuery('SELECT * FROM note_pages ORDER BY id'),
      settings: await personal.select('SELECT * FROM settings ORDER BY key'),
    });
    const before = await dump();

    await db.encryptExistingPlaintextData(); // no key: nothing happens
    expect(await dump()).toEqual(before);

    db.setVaultPassphrase('device-secret');
    await db.encryptExistingPlaintextData();
    const after = await dump();
    const sealed = (v: unknown) => typeof v === 'string' && v.startsWith('kzenc1:');
    const changed = (b: Record<string, unknown>[], a: Record<string, unknown>[], fields: string[]) =>
      b.map((row, k) => {
        for (const [col, v] of Object.entries(row)) {
          if (fields.includes(col) && a[k][col] !== v) {
            expect(sealed(a[k][col])).toBe(true);
          } else {
            expect(a[k][col]).toEqual(v);
          }
        }
      });
    changed(before.shared, after.shared, ['overview']);
    changed(before.overrides, after.overrides, ['setup', 'postop']);
    changed(before.steps, after.steps, ['step_text']);
    changed(before.pages, after.pages, ['content']);
    expect(after.shared[1]).toEqual(before.shared[1]); // only envelopes and empties
    expect(after.implants).toEqual(before.implants);
    expect(after.pages[0]).toEqual(before.pages[0]);
    expect(after.overrides[0].pearls).toBe('[]');
    expect(await db.decryptValue(after.shared[0].overview)).toBe('plain overview');
    expect(await db.decryptValue(after.overrides[0].postop)).toBe('{"PT":"day 1"}');
    const settings = Object.fromEntries((after.settings as { key: string; value: string }[]).map((s) => [s.key, s.value]));
    expect(sealed(settings.anthropic_api_key)).toBe(true);
    expect(settings.oe_email).toBe('me@x.example');
    expect(settings.gemini_api_key).toBe('');

    // A value written while the pass runs is never put back to the one it read.
    db.setVaultPassphrase(null);
    await db.rawExecute("UPDATE procedure_steps SET step_text = 'read by the pass'");
    db.setVaultPassphrase('device-secret');
    const handle = db.getActiveHandle();
    const realSelect = handle.select.bind(handle);
    const spy = vi.spyOn(handle, 'select').mockImplementation(async (sql, values) => {
      const rows = await realSelect(sql, values);
      // The user's edit lands between the pass's read and its rewrite.
      if (/FROM procedure_steps/.test(sql)) await db.rawExecute("UPDATE procedure_steps SET step_text = 'newer edit'");
      return rows as never;
    });
    await db.encryptExistingPlaintextData();
    spy.mockRestore();
    expect(await db.rawQuery('SELECT step_text FROM procedure_steps')).toEqual([{ step_text: 'newer edit' }]);

    // In a read-only scope the pass is refused like any guarded write.
    await db.rawExecute("UPDATE procedure_steps SET comment = 'new plain note'");
    db.setScopeReadOnly(true);
    await expect(db.encryptExistingPlaintextData()).rejects.toThrow(db.READ_ONLY_MESSAGE);
  });
});
