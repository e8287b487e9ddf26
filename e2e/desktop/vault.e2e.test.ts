// The vault on disk: the app opens (and on its first run creates and
// migrates) the default vault at start, a later run re-opens it without
// applying anything again, and sensitive fields never reach the file in the
// clear. Values are written between the runs by the vault's own code in Node,
// through the same native SQL and secret families (selvane-bridge-host) on the
// app's home.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor, type TempHome } from '../harness';
import { DatabaseErrorPage, SignInPage } from '../pages';
import { startCloud } from '../../cloud/tests/helpers/cloud';
import * as db from '../../src/db';
import { installMemoryStorage, repoMigrationLoader } from '../../src/db/testing/vaultTesting';
import { startBridgeHost } from '../../src/platform/testing/bridgeHost';

const vaultFolder = (home: TempHome) => join(home.env.XDG_CONFIG_HOME, 'com.selvane.app');

async function select<T>(app: SelvaneApp, query: string): Promise<T[]> {
  const out = await app.invoke('plugin:sql|select', { db: 'sqlite:selvane.db', query, values: [] });
  if (!out.ok) throw new Error(`select failed: ${String(out.error)}`);
  return out.value as T[];
}

/** The page's console lines of the migration runner, once the vault reported its scope. */
async function migrationLog(app: SelvaneApp): Promise<string[]> {
  await waitFor('the vault scope log line', async () =>
    app.consoleMessages().includes('LOG [Selvane] DB scope: personal') ? true : undefined,
  );
  return app.consoleMessages().filter((m) => m.includes('[migration]'));
}

/** The vault's schema objects with their pages: a migration applied again would rebuild or add some. */
const schemaSnapshot = (app: SelvaneApp) => select(app, 'SELECT type, name, rootpage, sql FROM sqlite_master ORDER BY type, name');

/** One run of the app on `home`, with its page console on; hands the app to `inspect`, then closes it. */
async function run<T>(home: TempHome, inspect: (app: SelvaneApp) => Promise<T>): Promise<T> {
  const app = await SelvaneApp.launch({ home, env: { SELVANE_WEB_CONSOLE: '1' } });
  try {
    return await inspect(app);
  } finally {
    await app.close();
  }
}

// Texts that must never appear in the vault's files: each goes into a field the vault seals.
const SECRETS = {
  overview: 'OVERVIEW-c0ffee-in-the-clear',
  step: 'STEP-c0ffee-in-the-clear',
  implant: 'IMPLANT-c0ffee-in-the-clear',
  note: 'NOTE-c0ffee-in-the-clear',
  apiKey: 'sk-ant-c0ffee-in-the-clear',
};

/** Writes one value into every sealed table through the repositories, as the signed-in account. */
async function writeSensitiveValues(home: TempHome): Promise<{ overviewOnDisk: string }> {
  const host = await startBridgeHost({ home: home.dir, env: { SELVANE_SECRET_STORE: 'file' } });
  const g = globalThis as { window?: { ipcBridge?: unknown } };
  g.window = globalThis as typeof g.window;
  g.window!.ipcBridge = host;
  try {
    installMemoryStorage(); // the web view's storage stays behind; the vault's salt copy is what counts
    const loader = repoMigrationLoader();
    db.setMigrationLoader(loader);
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
    await db.initDB();
    expect(log).toHaveBeenCalledWith('[Selvane] DB scope: personal');
    log.mockRestore();
    expect(loader.fetched).toEqual([]); // the app's first run prepared the file
    await db.unlockVaultFor('acct-e2e');
    await db.createSubspecialty({ id: 'knee', name: 'Knee', sortOrder: 1 });
    await db.createProcedure({ id: 'tka', subspecialtyId: 'knee', name: 'Total Knee Arthroplasty' });
    await db.createSurgeon({ id: 'dr_a', name: 'Dr. A' });
    await db.upsertSharedContent('tka', { overview: SECRETS.overview });
    await db.upsertSteps('tka', 'dr_a', [{ step_text: SECRETS.step, is_critical: 1 }]);
    await db.addImplant('tka', 'dr_a', { implant_name: SECRETS.implant, size: '5', detail: '' });
    await db.createNoteSection({ id: 'ns', name: 'Notes' });
    await db.createNotePage({ id: 'np', sectionId: 'ns', title: 'Page' });
    await db.updateNotePage('np', { content: { text: SECRETS.note } });
    await db.setSetting('anthropic_api_key', SECRETS.apiKey);
    expect((await db.getSharedContent('tka'))?.overview).toBe(SECRETS.overview);
    const [row] = await db.rawQuery<{ overview: string }>("SELECT overview FROM procedure_shared WHERE procedure_id = 'tka'");
    return { overviewOnDisk: row.overview };
  } finally {
    delete g.window!.ipcBridge;
    delete g.window;
    await host.stop();
  }
}

describe('the vault file', () => {
  let home: TempHome | undefined;
  afterEach(() => home?.remove());

  test('is created and migrated on the first run, re-opened unchanged on the next, and holds nothing sensitive in the clear', async () => {
    home = makeTempHome();
    const h = home;

    const first = await run(h, async (app) => {
      await new SignInPage(app).waitUntilShown();
      return {
        log: await migrationLog(app),
        schema: await schemaSnapshot(app),
        migrations: await select<{ name: string; applied_at: string }>(app, 'SELECT name, applied_at FROM _migrations ORDER BY name'),
        salt: await select(app, "SELECT value FROM _vault_meta WHERE key = 'vault_salt'"),
      };
    });
    expect(existsSync(join(vaultFolder(h), 'selvane.db'))).toBe(true);
    expect(first.migrations.map((m) => m.name)).toEqual([...db.allMigrations].sort());
    // A fresh vault: only the trauma catalogue's 60 inserts fail (no trauma specialty), each warned.
    expect(first.log).toHaveLength(60);
    expect(new Set(first.log)).toEqual(
      new Set(['WARN [migration] 013_trauma_body_parts.sql statement failed (may be harmless): FOREIGN KEY constraint failed']),
    );
    expect(first.salt).toHaveLength(1);

    const { overviewOnDisk } = await writeSensitiveValues(h);
    expect(db.isEncryptedValue(overviewOnDisk)).toBe(true);

    // Every file of the vault (with its write-ahead log, if one is left).
    const files = readdirSync(vaultFolder(h)).filter((f) => f.startsWith('selvane.db'));
    const bytes = Buffer.concat(files.map((f) => readFileSync(join(vaultFolder(h), f))));
    expect(bytes.includes('kzenc1:')).toBe(true);
    expect(bytes.includes('Total Knee Arthroplasty')).toBe(true); // names are stored plain: the scan does see the data
    for (const [field, text] of Object.entries(SECRETS)) expect(bytes.includes(text), field).toBe(false);

    const second = await run(h, async (app) => {
      await new SignInPage(app).waitUntilShown();
      return {
        log: await migrationLog(app),
        schema: await schemaSnapshot(app),
        migrations: await select(app, 'SELECT name, applied_at FROM _migrations ORDER BY name'),
        overview: await select<{ overview: string }>(app, "SELECT overview FROM procedure_shared WHERE procedure_id = 'tka'"),
      };
    });
    // Nothing applied again: no statement ran (and failed) a second time, no table was rebuilt.
    expect(second.log).toEqual([]);
    expect(second.schema).toEqual(first.schema);
    expect(second.migrations).toEqual(first.migrations);
    // The value written between the runs is still there, sealed, and opens with the account's key.
    expect(second.overview).toEqual([{ overview: overviewOnDisk }]);
    expect(await db.decryptValue(second.overview[0].overview)).toBe(SECRETS.overview);
  });

  test('that cannot be opened shows the database error screen once signed in (sign-in comes first)', async () => {
    home = makeTempHome();
    // A file where the vault folder should be: no vault file can be made in it.
    mkdirSync(join(home.env.XDG_CONFIG_HOME), { recursive: true });
    writeFileSync(vaultFolder(home), 'not a folder');
    const cloud = await startCloud();
    try {
      const account = await cloud.account('vault');
      cloud.sql(`update profiles set name = 'Ana Roe', role = 'Fellow', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${account.id}'`);
      const app = await SelvaneApp.launch({ home, env: { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey } });
      try {
        const signIn = await new SignInPage(app).waitUntilShown();
        await signIn.signIn(account.email, account.password);
        const screen = await new DatabaseErrorPage(app).waitUntilShown();
        const shown = await screen.contents();
        expect(shown.title).toBe('Database failed to load');
        expect(shown.error.trim()).not.toBe('');
        expect(shown.buttons).toEqual(['Retry']);
      } finally {
        await app.close();
      }
    } finally {
      await cloud.stop();
    }
  });

});
