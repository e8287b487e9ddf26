/**
 * Loads of the open vault into the store: the library lists, the open
 * procedure, the reloads after a pull and the pulls of the open scope.
 *
 * A procedure load is kept only when it is still wanted when its reads end:
 * it must be the latest load, the selection must still name its procedure
 * and surgeon, and the vault it read must still be open. Two quick selections
 * therefore never leave the first one's content under the second's ids. The
 * stored load carries its ids and the fields whose read failed
 * (`_procedureLoad`), so saves write only what was really read.
 */
import {
  getActiveScope,
  getAllNotePages,
  getAnnotatedImageIds,
  getCurrentUserId,
  getCustomSections,
  getImplants,
  getInstrumentsForProcedure,
  getMediaForProcedure,
  getNoteSections,
  getOverride,
  getPlanImageIds,
  getProcedures,
  getSharedContent,
  getSteps,
  getSubspecialties,
  getSurgeons,
} from '../db';
import { forceRetryNow } from '../lib/outbox';
import { retryPendingMediaUploads, retryPendingSurgeonPhotoUploads } from '../lib/media';
import { prepareSearchIndex } from '../lib/searchIndex';
import { pullAll, resetPullWatermark } from '../lib/sync';
import { scopedStorageKey, readStorage } from './browserStorage';
import { hasEdits, keepEditsThroughLoad, keptOnReload } from './edits';
import { browserOnline, failureText } from './environment';
import type { AppState, StoreGet, StoreSet, StoreSlice } from './types';

/** The open-procedure fields a load fills. */
export const PROCEDURE_FIELDS = [
  'sharedContent',
  'override',
  'steps',
  'instruments',
  'implants',
  'media',
  'annotatedImageIds',
  'planImageIds',
] as const;
export type ProcedureField = (typeof PROCEDURE_FIELDS)[number];

/** What the open-procedure fields were loaded for; `unread` names the fields whose read failed or was not made. */
export interface ProcedureLoad {
  procId: string;
  surgeonId: string | null;
  unread: ProcedureField[];
  /** The vault the fields were read from (kind, program and account), as `openVaultMark` gives it. */
  vault?: string;
}

const LIBRARY_FIELDS = ['subspecialties', 'procedures', 'surgeons', 'customSections', 'noteSections', 'notePages'] as const;
type LibraryField = (typeof LIBRARY_FIELDS)[number];

const LIBRARY_READS: Record<LibraryField, [string, () => Promise<unknown[]>]> = {
  subspecialties: ['getSubspecialties', () => getSubspecialties()],
  procedures: ['getProcedures', () => getProcedures()],
  surgeons: ['getSurgeons', () => getSurgeons()],
  customSections: ['getCustomSections', () => getCustomSections()],
  noteSections: ['getNoteSections', () => getNoteSections()],
  notePages: ['getAllNotePages', () => getAllNotePages()],
};

/** Reads the given library lists together; a failed read answers undefined after `onFailure`. */
async function readLibrary<F extends LibraryField>(
  fields: readonly F[],
  onFailure: (field: F, reader: string, e: unknown) => void,
): Promise<Partial<Pick<AppState, F>>> {
  const settled = await Promise.allSettled(fields.map((f) => LIBRARY_READS[f][1]()));
  const out: Partial<Record<F, unknown[]>> = {};
  settled.forEach((r, k) => {
    const field = fields[k];
    if (r.status === 'fulfilled') out[field] = r.value;
    else onFailure(field, LIBRARY_READS[field][0], r.reason);
  });
  return out as Partial<Pick<AppState, F>>;
}

/** Names the open vault: a load that read another vault is not stored. */
/** The vault open now: kind, program and account. */
export function openVaultMark(): string {
  try {
    const s = getActiveScope();
    return `${s.kind}:${s.workspaceId ?? ''}:${getCurrentUserId() ?? ''}`;
  } catch {
    return '';
  }
}

/** The open-procedure fields with nothing open. */
export function emptyProcedure(): Pick<AppState, ProcedureField> {
  return {
    sharedContent: null,
    override: null,
    steps: [],
    instruments: [],
    implants: [],
    media: [],
    annotatedImageIds: [],
    planImageIds: [],
  };
}

let loadSerial = 0;
let latestVisibleLoad = 0;

export interface LoadActions {
  _loadScopeData(opts?: { silent?: boolean }): Promise<void>;
  loadProcedureData(procId: string | null, surgeonId: string | null, opts?: { silent?: boolean }): Promise<void>;
  refreshCatalog(): Promise<void>;
  reloadAfterSync(): Promise<void>;
  refreshFromCloud(): Promise<void>;
  _runScopedPull(accountId: string | null | undefined, forceRetry?: boolean): Promise<void>;
  _pullForScope(accountId: string | null | undefined): void;
}

declare module './types' {
   
  interface StoreActions extends LoadActions {}
}

async function readProcedure(procId: string, surgeonId: string | null) {
  type Read = [ProcedureField, string, () => Promise<unknown>];
  const bySurgeon = (name: string, field: ProcedureField, read: (s: string) => Promise<unknown>): Read => [
    field,
    name,
    // Without an operating surgeon there is nothing of theirs to read: the field stays unread.
    () => (surgeonId ? read(surgeonId) : Promise.reject(NO_SURGEON)),
  ];
  const reads: Read[] = [
    ['sharedContent', 'getSharedContent', () => getSharedContent(procId)],
    bySurgeon('getOverride', 'override', (s) => getOverride(procId, s)),
    bySurgeon('getSteps', 'steps', (s) => getSteps(procId, s)),
    bySurgeon('getInstrumentsForProcedure', 'instruments', (s) => getInstrumentsForProcedure(procId, s)),
    bySurgeon('getImplants', 'implants', (s) => getImplants(procId, s)),
    ['media', 'getMediaForProcedure', () => getMediaForProcedure(procId, null, surgeonId)],
    ['annotatedImageIds', 'getAnnotatedImageIds', () => getAnnotatedImageIds(procId)],
    ['planImageIds', 'getPlanImageIds', () => getPlanImageIds(procId)],
  ];
  const settled = await Promise.allSettled(reads.map(([, , read]) => read()));
  const fields: Record<string, unknown> = emptyProcedure();
  const unread: ProcedureField[] = [];
  settled.forEach((r, k) => {
    const [field, name] = reads[k];
    if (r.status === 'fulfilled') {
      fields[field] = r.value ?? (field === 'sharedContent' || field === 'override' ? null : []);
      return;
    }
    unread.push(field);
    if (r.reason !== NO_SURGEON) console.error(`[Selvane] ${name} failed:`, failureText(r.reason));
  });
  return { fields: fields as Pick<AppState, ProcedureField>, unread };
}
const NO_SURGEON = Symbol('no surgeon');

function txaOf(override: AppState['override']): AppState['txaData'] {
  const o = (override ?? {}) as Record<string, unknown>;
  return { used: Boolean(o.txa_used), preDose: Boolean(o.txa_predose), endDose: Boolean(o.txa_enddose) };
}

function sameScope(get: StoreGet, scope: AppState['activeScope'], programId: string | null): boolean {
  const s = get();
  return s.activeScope === scope && s.activeWorkspaceId === programId;
}

function makeLoadActions(set: StoreSet, get: StoreGet): LoadActions {
  return {
    async _loadScopeData({ silent = false } = {}) {
      const lists = await readLibrary(LIBRARY_FIELDS, (_field, reader, e) =>
        console.error(`[Selvane] ${reader} failed:`, failureText(e)),
      );
      const library = Object.fromEntries(LIBRARY_FIELDS.map((f) => [f, lists[f] ?? []])) as Pick<AppState, LibraryField>;
      const procIds = new Set(library.procedures.map((p) => p.id));
      const surgeonIds = new Set(library.surgeons.map((s) => s.id));
      const lastProc = readStorage(scopedStorageKey('dovel_last_proc'));
      const lastSurgeon = readStorage(scopedStorageKey('dovel_last_surgeon'));
      const procId = lastProc !== null && procIds.has(lastProc) ? lastProc : (library.procedures[0]?.id ?? null);
      const surgeonId = lastSurgeon !== null && surgeonIds.has(lastSurgeon) ? lastSurgeon : (library.surgeons[0]?.id ?? null);
      // Without a procedure to open, nothing of the previous vault's open procedure may stay.
      const cleared = procId ? {} : { ...emptyProcedure(), _procedureLoad: null };
      set({ ...library, selectedProcId: procId, activeSurgeonId: surgeonId, ...cleared });
      if (procId) {
        try {
          await get().loadProcedureData(procId, surgeonId, { silent });
        } catch (e) {
          console.error('[Selvane] loadProcedureData failed:', failureText(e));
          if (!silent) set({ loading: false });
        }
      }
      // Once the first screen has its reads: the search index reads the whole library and, in idle time, cuts it into words.
      void prepareSearchIndex().catch(() => undefined);
    },

    async loadProcedureData(procId, surgeonId, { silent = false } = {}) {
      if (!procId) return;
      const token = ++loadSerial;
      if (!silent) {
        latestVisibleLoad = token;
        set({ loading: true });
      }
      const vault = openVaultMark();
      const start = get();
      const { fields, unread } = await readProcedure(procId, surgeonId);
      const s = get();
      const wanted = token === loadSerial && s.selectedProcId === procId && s.activeSurgeonId === surgeonId && openVaultMark() === vault;
      const settle = !silent && token === latestVisibleLoad ? { loading: false } : {};
      if (!wanted) {
        set(settle);
        return;
      }
      // A background reload of the open pair never replaces text typed and not yet saved:
      // those fields stay as the page holds them, and its next save writes and pushes them.
      const samePair = start.selectedProcId === procId && start.activeSurgeonId === surgeonId;
      const typed = silent && samePair && (s.isDirty || hasEdits() || s.override !== start.override || s.sharedContent !== start.sharedContent);
      // The fields the page edited keep the page's text; the others show what the reload read.
      const loaded = typed
        ? {
            ...fields,
            override: keptOnReload('override', fields.override, s.override, start.override),
            sharedContent: keptOnReload('sharedContent', fields.sharedContent, s.sharedContent, start.sharedContent),
          }
        : fields;
      if (typed) keepEditsThroughLoad();
      set({ ...loaded, txaData: typed ? s.txaData : txaOf(fields.override), _procedureLoad: { procId, surgeonId, unread, vault }, ...settle });
    },

    async refreshCatalog() {
      const lists = await readLibrary(['subspecialties', 'procedures', 'surgeons'] as const, (field, _reader, e) =>
        console.error(`[Selvane] catalog refresh of ${field} failed:`, failureText(e)),
      );
      set(lists);
    },

    async reloadAfterSync() {
      const { selectedProcId, activeSurgeonId } = get();
      const lists = await readLibrary(LIBRARY_FIELDS, (field, _reader, e) =>
        console.error(`[DovelSync] reload of ${field} failed:`, failureText(e)),
      );
      set(lists);
      if (selectedProcId) {
        await get()
          .loadProcedureData(selectedProcId, activeSurgeonId, { silent: true })
          .catch(() => undefined);
      }
      console.log('[DovelSync] store reloaded after pull');
    },

    async refreshFromCloud() {
      const accountId = get().authUser?.id;
      if (!accountId) return;
      resetPullWatermark(accountId);
      await pullAll(accountId);
      await get().reloadAfterSync();
      void forceRetryNow().catch(() => undefined);
      const reload = () => get().reloadAfterSync();
      void retryPendingMediaUploads(accountId, { onUploaded: reload }).catch(() => undefined);
      void retryPendingSurgeonPhotoUploads(accountId, { onUploaded: reload }).catch(() => undefined);
    },

    async _runScopedPull(accountId, forceRetry = false) {
      if (!accountId || !browserOnline() || get()._scopePullInFlight) return;
      const { activeScope, activeWorkspaceId } = get();
      set({ _scopePullInFlight: true });
      try {
        await pullAll(accountId);
        // The pull ran in the vault that was open when it began; another one is open now.
        if (!sameScope(get, activeScope, activeWorkspaceId)) return;
        await get().reloadAfterSync();
        if (forceRetry) await forceRetryNow();
      } catch (e) {
        console.warn('[Selvane] scoped pull failed:', failureText(e));
      } finally {
        set({ _scopePullInFlight: false });
      }
    },

    _pullForScope(accountId) {
      void get()._runScopedPull(accountId, true);
    },
  };
}

export const loadActions: StoreSlice<LoadActions> = (set, get) => makeLoadActions(set, get);
