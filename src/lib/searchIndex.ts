/**
 * The global search's index of the open vault: its searchable rows,
 * decrypted, kept in this page's memory only (never written anywhere), so a
 * search reads nothing from the vault.
 *
 * It is built once per open vault (read whole, as a search used to read it)
 * and then kept current row by row: temporary triggers on the vault's
 * connection note the procedure of every row that is written or deleted in
 * the searched tables (a number in a temporary table, no text), whoever
 * writes it — an action, the pull, a cascade. The write rule and the pull
 * call `noteSearchWrites` after they write; the index then reads again only
 * the noted procedures' rows (media and custom sections are few and read
 * whole). A search first takes up whatever was noted since, so it always
 * answers for what the vault holds.
 *
 * Once built, its texts are cut into words in idle time, a slice at a time,
 * so the first search after the library loads finds them cut.
 *
 * Another open vault gets its own index. The index of the vault switched
 * away from is kept (the last two of them), so a switch back reads only what
 * was written meanwhile: the vault's connection stays open, and its triggers
 * go on noting every write made through it while it is not the open one.
 * Before a kept index answers again, its catch-up checks that the change log
 * it reads is still the one its build started on that connection (a token in
 * a temporary table); a connection opened again has none, and the index is
 * built anew. Kept indexes are forgotten at sign-out, when another account
 * opens a vault, when the vault key changes, and when another index is built
 * on the same connection. Outside the desktop shell the vault is the page's
 * own memory, and a search reads it directly.
 */
import {
  getAllCustomSectionEvidence,
  getAllCustomSectionVideoLinks,
  getAllEvidenceLibrary,
  getAllImplantsForSearch,
  getAllInstrumentsForSearch,
  getAllMediaForSearch,
  getAllOverridesForSearch,
  getAllProcedureShared,
  getAllSteps,
  getAllVideoLibrary,
  getActiveHandle,
  getActiveScope,
  getCurrentUserId,
  isDesktopShell,
  vaultAccountGeneration,
  vaultKeyGeneration,
} from '../db';
import type { SqlHandle } from '../db/handle';
import { cutKeptRows, groupByProcedure, type GlobalSearchReads, type ProcedureSearchRows, type SearchRows } from './globalSearch';

const TAG = '[Selvane]';
const LOG = 'temp.search_touched';
/** One row: the token of the index whose build started the change log on this connection. */
const OWNER = 'temp.search_owner';
/** How many indexes of vaults switched away from are kept. */
const KEPT_LIMIT = 2;

/** Per searched table: the procedure a row belongs to. Media and custom sections are noted as the whole library (null). */
const TOUCH_KEYS: Readonly<Record<string, string | null>> = {
  procedures: 'id',
  procedure_shared: 'procedure_id',
  procedure_overrides: 'procedure_id',
  procedure_steps: 'procedure_id',
  implants: 'procedure_id',
  procedure_instruments: 'procedure_id',
  media: null,
  custom_sections: null,
};

function triggerStatements(): string[] {
  const out = [`CREATE TEMP TABLE IF NOT EXISTS search_touched (n INTEGER PRIMARY KEY AUTOINCREMENT, procedure_id TEXT)`];
  // A trigger names its tables unqualified; the temporary table is found first.
  const note = (values: string) => `INSERT INTO search_touched (procedure_id) VALUES ${values};`;
  for (const [table, key] of Object.entries(TOUCH_KEYS)) {
    const of = (row: 'NEW' | 'OLD') => (key ? `(${row}.${key})` : '(NULL)');
    const body: Record<string, string> = {
      INSERT: note(of('NEW')),
      UPDATE: note(`${of('OLD')}, ${of('NEW')}`),
      DELETE: note(of('OLD')),
    };
    for (const [event, action] of Object.entries(body)) {
      out.push(`CREATE TEMP TRIGGER IF NOT EXISTS search_touch_${table}_${event.toLowerCase()} AFTER ${event} ON main.${table} BEGIN ${action} END`);
    }
  }
  // An instrument's own texts are searched through every procedure that lists it.
  const listing = (row: 'NEW' | 'OLD') =>
    `INSERT INTO search_touched (procedure_id) SELECT procedure_id FROM procedure_instruments WHERE instrument_id = ${row}.id;`;
  out.push(`CREATE TEMP TRIGGER IF NOT EXISTS search_touch_instruments_update AFTER UPDATE ON main.instruments BEGIN ${listing('OLD')} ${listing('NEW')} END`);
  out.push(`CREATE TEMP TRIGGER IF NOT EXISTS search_touch_instruments_delete AFTER DELETE ON main.instruments BEGIN ${listing('OLD')} END`);
  return out;
}

/** How many procedures one read names at most (bound values per statement). */
const READ_CHUNK = 400;

type ProcedureReads = Pick<GlobalSearchReads, 'shared' | 'steps' | 'evidenceLibrary' | 'videoLibrary' | 'overrides' | 'implants' | 'instruments'>;

/** The rows kept per procedure: the whole library's, or only those of `ids`. */
async function readProcedureRows(ids: readonly string[] | undefined): Promise<ProcedureReads> {
  const [shared, steps, evidenceLibrary, videoLibrary, overrides, implants, instruments] = await Promise.all([
    getAllProcedureShared(ids),
    getAllSteps(ids),
    getAllEvidenceLibrary(ids),
    getAllVideoLibrary(ids),
    getAllOverridesForSearch(ids),
    getAllImplantsForSearch(ids),
    getAllInstrumentsForSearch(ids),
  ]);
  return { shared, steps, evidenceLibrary, videoLibrary, overrides, implants, instruments };
}

async function readProcedures(ids: readonly string[] | undefined): Promise<Map<string, ProcedureSearchRows>> {
  return groupByProcedure(await readProcedureRows(ids));
}

async function readLibraryWide(): Promise<Pick<SearchRows, 'media' | 'customEvidence' | 'customVideos'>> {
  const [media, customEvidence, customVideos] = await Promise.all([
    getAllMediaForSearch(),
    getAllCustomSectionEvidence(),
    getAllCustomSectionVideoLinks(),
  ]);
  return { media, customEvidence, customVideos };
}

/** Every searchable row of the open vault, read afresh (a search without the index). */
export async function readGlobalSearchInputs(): Promise<GlobalSearchReads> {
  const [rows, wide] = await Promise.all([readProcedureRows(undefined), readLibraryWide()]);
  return { ...rows, ...wide };
}

interface OpenVault {
  handle: SqlHandle;
  mark: string;
  /** The account generation of the vault module: another account opened vaults since, if it differs. */
  accounts: number;
  keys: number;
}

/** The open vault, as an index is kept for it. */
function openVault(): OpenVault {
  const scope = getActiveScope();
  const account = getCurrentUserId();
  return {
    handle: getActiveHandle(),
    mark: `${scope.kind}:${scope.workspaceId ?? ''}:${account ?? ''}`,
    accounts: vaultAccountGeneration(),
    keys: vaultKeyGeneration(),
  };
}

function openVaultOrNull(): OpenVault | null {
  try {
    return openVault();
  } catch {
    return null;
  }
}

function randomToken(): string {
  return Array.from(globalThis.crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16).padStart(2, '0')).join('');
}

class SearchIndex implements SearchRows {
  readonly kept = true;
  byProcedure = new Map<string, ProcedureSearchRows>();
  media: SearchRows['media'] = [];
  customEvidence: SearchRows['customEvidence'] = [];
  customVideos: SearchRows['customVideos'] = [];
  /** The last noted change taken up. */
  private seen = 0;
  /** Catch-ups run one after another. */
  private chain: Promise<void> = Promise.resolve();
  dropped = false;
  /** Set when the build could not read its own vault (another one was opened first): never answers. */
  unsound = false;
  readonly mark: string;
  /** The account and vault key generations the texts were read under. */
  readonly accounts: number;
  readonly keys: number;
  private readonly token = randomToken();

  constructor(
    public handle: SqlHandle,
    vault: OpenVault,
  ) {
    this.mark = vault.mark;
    this.accounts = vault.accounts;
    this.keys = vault.keys;
  }

  /** Whether `vault` is the one this index holds (the handle object may be a newer one of the same connection). */
  holds(vault: OpenVault): boolean {
    return this.handle.name === vault.handle.name && this.mark === vault.mark && this.accounts === vault.accounts && this.keys === vault.keys;
  }

  /**
   * Whether reads sent now reach this index's vault. The repositories read
   * the open vault, and a read's connection is fixed when it is sent, so the
   * reads of a build or a catch-up are sent in the same turn as this check.
   */
  private isOpen(): boolean {
    const vault = openVaultOrNull();
    return vault !== null && this.holds(vault);
  }

  async build(): Promise<void> {
    // The triggers go first: a write made while the whole library is read is noted and read again.
    // One call: the table, every trigger, clearing what an earlier index of this
    // connection left noted (that is read whole below), and this index's token.
    await this.handle.execute(
      [
        ...triggerStatements(),
        `DELETE FROM ${LOG}`,
        `CREATE TEMP TABLE IF NOT EXISTS search_owner (token TEXT)`,
        `DELETE FROM ${OWNER}`,
        `INSERT INTO ${OWNER} (token) VALUES ('${this.token}')`,
      ].join(';\n'),
    );
    if (!this.isOpen()) {
      this.unsound = true;
      return;
    }
    const [byProcedure, wide] = await Promise.all([readProcedures(undefined), readLibraryWide()]);
    // Texts decrypted while the key changed may read otherwise now.
    if (vaultKeyGeneration() !== this.keys) this.unsound = true;
    this.byProcedure = byProcedure;
    Object.assign(this, wide);
  }

  /** Takes up the changes noted since the last catch-up. */
  catchUp(): Promise<void> {
    const run = this.chain.then(() => this.takeUpNoted());
    this.chain = run.catch(() => undefined);
    return run;
  }

  private async takeUpNoted(): Promise<void> {
    if (this.dropped) return;
    if (this.unsound) throw new Error('the index was built while another vault was opened');
    // The owner row (n null) sorts first.
    const log = await this.handle.select<{ n: number | null; procedure_id: string | null; owner: string | null }>(
      `SELECT NULL AS n, NULL AS procedure_id, token AS owner FROM ${OWNER}
       UNION ALL SELECT n, procedure_id, NULL FROM ${LOG} WHERE n > ? ORDER BY n`,
      [this.seen],
    );
    // Another connection, or another index's log on this one: what was written meanwhile is not all noted here.
    if (log[0]?.n !== null || log[0]?.owner !== this.token) throw new Error('the change log of the vault is not this index\'s');
    const noted = log.slice(1) as { n: number; procedure_id: string | null }[];
    if (noted.length === 0) return;
    // A vault switched away from keeps its noted rows until it is open again.
    if (this.dropped || !this.isOpen()) return;
    const last = Number(noted[noted.length - 1].n);
    const ids = [...new Set(noted.flatMap((r) => (r.procedure_id == null ? [] : [String(r.procedure_id)])))];
    const wide = noted.some((r) => r.procedure_id == null);
    const reads: Promise<unknown>[] = [];
    const fresh = new Map<string, ProcedureSearchRows>();
    for (let k = 0; k < ids.length; k += READ_CHUNK) {
      reads.push(readProcedures(ids.slice(k, k + READ_CHUNK)).then((m) => m.forEach((rows, id) => fresh.set(id, rows))));
    }
    let libraryWide: Awaited<ReturnType<typeof readLibraryWide>> | null = null;
    if (wide) reads.push(readLibraryWide().then((r) => (libraryWide = r)));
    await Promise.all(reads);
    if (this.dropped || vaultKeyGeneration() !== this.keys) return;
    for (const id of ids) {
      const rows = fresh.get(id);
      if (rows) this.byProcedure.set(id, rows);
      else this.byProcedure.delete(id);
    }
    if (libraryWide) Object.assign(this, libraryWide);
    this.seen = last;
    await this.handle.execute(`DELETE FROM ${LOG} WHERE n <= ?`, [last]);
  }
}

interface Entry {
  index: SearchIndex;
  ready: Promise<SearchIndex>;
  cut: Promise<void>;
}

let current: Entry | null = null;
/** Indexes of vaults switched away from, the latest last. */
let kept: Entry[] = [];

/** Waits for the page to be idle (a turn of the event loop where there is no idle callback); false once the index is dropped. */
function idleTurn(index: SearchIndex): Promise<boolean> {
  return new Promise((resolve) => {
    const go = () => resolve(!index.dropped);
    if (typeof requestIdleCallback === 'function') requestIdleCallback(go, { timeout: 200 });
    else setTimeout(go, 0);
  });
}

function forget(entry: Entry): void {
  entry.index.dropped = true;
  if (current === entry) current = null;
  kept = kept.filter((e) => e !== entry);
}

function drop(): void {
  if (current) forget(current);
}

/** Every index, the open vault's and the kept ones. */
function dropAll(): void {
  drop();
  for (const entry of kept) entry.index.dropped = true;
  kept = [];
}

/** The open vault's index goes to the kept ones (the oldest beyond the limit is forgotten). */
function leave(entry: Entry): void {
  current = null;
  if (entry.index.unsound) {
    forget(entry);
    return;
  }
  kept.push(entry);
  while (kept.length > KEPT_LIMIT) forget(kept[0]);
}

/**
 * The index of the open vault: the current one, a kept one of this vault,
 * or one built now. Null outside the desktop shell or with no vault open.
 */
export function openSearchIndex(): Promise<SearchIndex> | null {
  if (!isDesktopShell()) return null;
  const vault = openVaultOrNull();
  if (!vault) {
    dropAll();
    return null;
  }
  if (current && !current.index.unsound && current.index.holds(vault)) return current.ready;
  if (current) leave(current);
  // What can never answer again: another account's, another key's, another index's log on this connection.
  for (const entry of [...kept]) {
    const other = entry.index;
    const sameConnection = other.handle.name === vault.handle.name;
    if (other.unsound || other.accounts !== vault.accounts || other.keys !== vault.keys || (sameConnection && other.mark !== vault.mark)) {
      forget(entry);
    }
  }
  const back = kept.find((e) => e.index.holds(vault));
  if (back) {
    kept = kept.filter((e) => e !== back);
    back.index.handle = vault.handle;
    current = back;
    return back.ready;
  }
  const index = new SearchIndex(vault.handle, vault);
  const ready = index.build().then(() => index);
  const cut = ready.then((built) => cutKeptRows(built, () => idleTurn(built))).catch(() => undefined);
  const entry = { index, ready, cut };
  current = entry;
  // A failed build is forgotten, so the next search builds again.
  ready.catch((e: unknown) => {
    forget(entry);
    console.warn(TAG, 'search index could not be built:', e instanceof Error ? e.message : String(e));
  });
  return ready;
}

/**
 * The searchable rows of the open vault as they are now, from the index;
 * null where there is no index (a search then reads the vault itself).
 * A catch-up that fails (the connection was opened again without the
 * triggers) drops the index and builds a new one.
 */
export async function currentSearchRows(): Promise<SearchRows | null> {
  const ready = openSearchIndex();
  if (!ready) return null;
  const index = await ready;
  try {
    await index.catchUp();
    return index;
  } catch (e) {
    console.warn(TAG, 'search index rebuilt after a failed catch-up:', e instanceof Error ? e.message : String(e));
    if (current?.index === index) drop();
    const again = openSearchIndex();
    return again ? await again : null;
  }
}

/**
 * The index of the open vault built and its texts cut into words, as after
 * the library loads; nothing outside the desktop shell.
 */
export async function prepareSearchIndex(): Promise<void> {
  const ready = openSearchIndex();
  if (!ready) return;
  await ready;
  await current?.cut;
}

/** Told after a write or a pull: the index takes up the noted rows now, not at the next search. */
export function noteSearchWrites(): void {
  const entry = current;
  if (!entry) return;
  void entry.ready.then((index) => index.catchUp()).catch(() => undefined);
}

/** Forgets every index, the open vault's and the kept ones (a sign-out, a closed vault, tests). */
export function dropSearchIndex(): void {
  dropAll();
}
