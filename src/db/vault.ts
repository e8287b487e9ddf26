/**
 * Vault files, scopes and handles.
 *
 * Files (connection names for plugin:sql|load):
 *   "sqlite:selvane.db"              the device's default personal vault
 *   "sqlite:selvane_<account>.db"    the personal vault of an account that doesn't own the default one
 *   "sqlite:ws_<workspace>.db"       a workspace (program) vault
 * Ids are cleaned to letters, digits and "-".
 *
 * Two handles: the active vault of the current scope (every library table) and
 * the personal vault of the current account (settings and OR sessions, in
 * both scopes). `initDB` is all-or-nothing: the new handles are opened and
 * prepared first, and handles, scope and account change together only once
 * every step succeeded.
 */
import { rememberDeviceSalt, deviceSalt, setVaultSalts } from './crypto';
import { openVault, settled, type SqlHandle } from './handle';
import { prepareDatabase } from './migrate';
import { errorText, isDesktopShell } from './native';
import { browserStorageKeys } from './storage';

export interface VaultScope {
  kind: 'personal' | 'workspace';
  workspaceId: string | null;
}

export interface ScopeRequest {
  kind?: string | null;
  workspaceId?: string | null;
  userId?: string | null;
}

export interface VaultPeek {
  exists: boolean;
  procId: string | null;
  surgeons: string[];
  steps: number;
  media: string[];
}

export const DEFAULT_VAULT = 'sqlite:selvane.db';
export const NOT_INITIALIZED = 'DB not initialized';
export const WORKSPACE_ID_REQUIRED = 'initDB: workspace scope requires a workspaceId';
export const FOREIGN_VAULT_WARNING =
  '[Selvane] Existing local vault belongs to a different account — starting a separate vault for this sign-in.';

export function cleanVaultId(id: unknown): string {
  return String(id).replace(/[^a-zA-Z0-9-]/g, '');
}

function cleanOrFail(id: unknown, what: string): string {
  const clean = cleanVaultId(id);
  if (!clean) throw new Error(`The ${what} id "${String(id)}" has no letters or digits to name a vault file.`);
  return clean;
}

export function accountVaultName(accountId: unknown): string {
  return `sqlite:selvane_${cleanOrFail(accountId, 'account')}.db`;
}

export function workspaceVaultName(workspaceId: unknown): string {
  return `sqlite:ws_${cleanOrFail(workspaceId, 'workspace')}.db`;
}

interface State {
  active: SqlHandle | null;
  personal: SqlHandle | null;
  scope: VaultScope;
  userId: string | null;
}

const state: State = { active: null, personal: null, scope: { kind: 'personal', workspaceId: null }, userId: null };

/** The vault of the current scope; fails with "DB not initialized" before the first initDB. */
export function getActiveHandle(): SqlHandle {
  if (!state.active) throw new Error(NOT_INITIALIZED);
  return state.active;
}

/** The account's personal vault (the active one when none is open). */
export function getPersonalHandle(): SqlHandle {
  const h = state.personal ?? state.active;
  if (!h) throw new Error(NOT_INITIALIZED);
  return h;
}

/** A copy of the current scope. */
export function getActiveScope(): VaultScope {
  return { ...state.scope };
}

/** The account the handles were opened for (null: nobody signed in). */
export function getCurrentUserId(): string | null {
  return state.userId;
}

let accountChanges = 0;

/**
 * A number that changes whenever vaults are opened for another account than
 * the last ones (even when it changes back), so what was read for one
 * account is never taken for what the next one may see.
 */
export function vaultAccountGeneration(): number {
  return accountChanges;
}

function normaliseScope(req: ScopeRequest | undefined): VaultScope {
  const kind = req?.kind === 'workspace' ? 'workspace' : 'personal';
  return { kind, workspaceId: kind === 'workspace' ? (req?.workspaceId ?? null) : null };
}

async function readOwner(handle: SqlHandle): Promise<string | null> {
  try {
    const rows = await handle.select<{ value: string | null }>(
      "SELECT value FROM _vault_meta WHERE key = 'owner_user_id'",
    );
    return rows[0]?.value ?? null;
  } catch {
    return null;
  }
}

async function countRows(handle: SqlHandle, table: 'subspecialties' | 'procedures' | 'surgeons'): Promise<number> {
  try {
    const rows = await handle.select<{ n: number }>(`SELECT COUNT(*) AS n FROM ${table}`);
    return Number(rows[0]?.n ?? 0);
  } catch {
    return 0;
  }
}

function deviceSyncedAccount(accountId: string): boolean {
  return browserStorageKeys().some(
    (k) =>
      k.includes(accountId) && (k.startsWith('brisdel_pull_watermark_') || k.startsWith('brisdel_full_backfill_')),
  );
}

async function ensureMetaTable(handle: SqlHandle): Promise<void> {
  await handle.execute('CREATE TABLE IF NOT EXISTS _vault_meta (key TEXT PRIMARY KEY, value TEXT)');
}

async function claim(handle: SqlHandle, accountId: string): Promise<void> {
  await ensureMetaTable(handle);
  await handle.execute("INSERT OR REPLACE INTO _vault_meta (key, value) VALUES ('owner_user_id', ?)", [accountId]);
}

/** The owner rule: which file is the personal vault of an account (claiming it). */
async function choosePersonalVault(accountId: string | null): Promise<SqlHandle> {
  const fallback = await openVault(DEFAULT_VAULT);
  if (!accountId) return fallback;
  const owner = await readOwner(fallback);
  if (owner === accountId) return fallback;
  if (owner === null) {
    const counts = await Promise.all([
      countRows(fallback, 'subspecialties'),
      countRows(fallback, 'procedures'),
      countRows(fallback, 'surgeons'),
    ]);
    if (counts.every((n) => n === 0) || deviceSyncedAccount(accountId)) {
      await claim(fallback, accountId);
      return fallback;
    }
    console.warn(FOREIGN_VAULT_WARNING);
  }
  const own = await openVault(accountVaultName(accountId));
  await claim(own, accountId);
  return own;
}

async function readSaltCopy(handle: SqlHandle): Promise<string | null> {
  const rows = await handle.select<{ value: string | null }>("SELECT value FROM _vault_meta WHERE key = 'vault_salt'");
  return rows[0]?.value || null;
}

/**
 * Each vault keeps a copy of the salt its envelopes were made with, so that
 * clearing the web view's storage doesn't make them unreadable. Answers the
 * salts to use: the active vault's first.
 */
async function resolveSalts(handles: SqlHandle[]): Promise<string[]> {
  // Each vault's table and copy are asked for together, every vault at once.
  const copies: (string | null)[] = await settled(
    handles.map(async (h) => (await settled([ensureMetaTable(h), readSaltCopy(h)] as const))[1]),
  );
  const known = copies.find((s): s is string => s !== null) ?? null;
  const device = known ? null : deviceSalt();
  const primary = copies[0] ?? known ?? device!;
  rememberDeviceSalt(primary);
  const missing = copies.flatMap((copy, k) => (copy === null ? [k] : []));
  await settled(missing.map((k) => handles[k].execute("INSERT OR IGNORE INTO _vault_meta (key, value) VALUES ('vault_salt', ?)", [primary])));
  for (const k of missing) copies[k] = primary;
  return [...copies.filter((s): s is string => s !== null), deviceSalt()];
}

/**
 * Opens the vault(s) of a scope for an account. Without an argument: the
 * personal scope of nobody. Outside the desktop shell only the scope and the
 * account are recorded. On failure the previous scope stays fully in use.
 */
export async function initDB(req?: ScopeRequest): Promise<void> {
  const scope = normaliseScope(req);
  const userId = req?.userId ?? null;
  if (!isDesktopShell()) {
    state.scope = scope;
    state.userId = userId;
    return;
  }
  if (scope.kind === 'workspace' && !scope.workspaceId) throw new Error(WORKSPACE_ID_REQUIRED);
  try {
    const active =
      scope.kind === 'workspace'
        ? await openVault(workspaceVaultName(scope.workspaceId))
        : await choosePersonalVault(userId);
    let personal = active;
    if (scope.kind === 'workspace') {
      if (!state.personal || userId !== state.userId) {
        personal = await choosePersonalVault(userId);
        await prepareDatabase(personal);
      } else {
        personal = state.personal;
      }
    }
    await prepareDatabase(active);
    const salts = await resolveSalts(personal === active ? [active] : [active, personal]);
    if (userId !== state.userId) accountChanges++;
    state.active = active;
    state.personal = personal;
    state.scope = scope;
    state.userId = userId;
    setVaultSalts(salts);
  } catch (e) {
    throw e instanceof Error ? e : new Error(errorText(e));
  }
  console.log(`[Selvane] DB scope: ${scope.kind}${scope.kind === 'workspace' ? ` (${scope.workspaceId})` : ''}`);
}

/** Opens the personal scope of another account; nothing when it is already open for it. */
export async function switchUser(userId: string | null | undefined): Promise<void> {
  const id = userId ?? null;
  if (id === state.userId && state.active) return;
  await initDB({ kind: 'personal', userId: id });
}

const EMPTY_PEEK: VaultPeek = { exists: false, procId: null, surgeons: [], steps: 0, media: [] };

/** The vault a peek reads: never prepared or claimed. */
async function peekHandle(req: ScopeRequest): Promise<SqlHandle> {
  const scope = normaliseScope(req);
  if (scope.kind === 'workspace') {
    if (!scope.workspaceId) throw new Error(WORKSPACE_ID_REQUIRED);
    return openVault(workspaceVaultName(scope.workspaceId));
  }
  const userId = req.userId ?? null;
  if (userId === state.userId && (state.personal || state.active)) return getPersonalHandle();
  if (!userId) return openVault(DEFAULT_VAULT);
  return openVault(accountVaultName(userId));
}

/** The names of every procedure of another scope's vault (empty names dropped); never rejects. */
export async function peekVaultProcedureNames(req: ScopeRequest): Promise<string[]> {
  if (!isDesktopShell()) return [];
  try {
    const h = await peekHandle(req);
    const rows = await h.select<{ name: string | null }>('SELECT name FROM procedures');
    return rows.map((r) => r.name ?? '').filter((n) => n.length > 0);
  } catch (e) {
    console.warn('[Selvane] peekVaultProcedureNames failed:', errorText(e));
    return [];
  }
}

/** What another scope's vault holds of one procedure, found by name in any letter case; never rejects. */
export async function peekVault(req: ScopeRequest, procedureName: string): Promise<VaultPeek> {
  if (!isDesktopShell()) return { ...EMPTY_PEEK };
  try {
    const h = await peekHandle(req);
    const found = await h.select<{ id: string }>('SELECT id FROM procedures WHERE lower(name) = lower(?) LIMIT 1', [
      procedureName,
    ]);
    if (found.length === 0) return { ...EMPTY_PEEK };
    const procId = found[0].id;
    const [surgeons, steps, media] = await Promise.all([
      h.select<{ name: string | null }>(
        `SELECT DISTINCT s.name AS name FROM surgeons s WHERE s.id IN (
           SELECT surgeon_id FROM procedure_overrides WHERE procedure_id = ?
           UNION SELECT surgeon_id FROM procedure_steps WHERE procedure_id = ?)`,
        [procId, procId],
      ),
      h.select<{ n: number }>('SELECT COUNT(*) AS n FROM procedure_steps WHERE procedure_id = ?', [procId]),
      h.select<{ file_name: string | null }>('SELECT file_name FROM media WHERE procedure_id = ?', [procId]),
    ]);
    return {
      exists: true,
      procId,
      surgeons: surgeons.map((r) => r.name ?? '').filter((n) => n.length > 0),
      steps: Number(steps[0]?.n ?? 0),
      media: media.map((r) => r.file_name ?? '').filter((n) => n.length > 0),
    };
  } catch (e) {
    console.warn('[Selvane] peekVault failed (treating as empty):', errorText(e));
    return { ...EMPTY_PEEK };
  }
}
