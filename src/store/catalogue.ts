/**
 * Catalogue and selection actions: specialties, procedures and surgeons of
 * the open vault, and which procedure and operating surgeon are open.
 *
 * Every write follows the write rule (writeRule.ts): the vault first (a
 * refusal throws before the store changes and queues nothing), then the
 * store, then, signed in, the cloud change. Lists the store shows after a
 * write are read back inside the write, so they are what the vault holds;
 * a new procedure reads back its own row only and takes its place in the
 * list, and a reorder of procedures shows the order it writes at once and
 * puts back the vault's order when the write fails.
 */
import {
  batchUpdateProcedureSortOrder,
  batchUpdateSubspecialtySortOrder,
  createProcedure,
  createSubspecialty,
  createSurgeon,
  deleteProcedure as deleteProcedureRow,
  deleteSubspecialty as deleteSubspecialtyRow,
  deleteSurgeon as deleteSurgeonRow,
  getActiveScope,
  getProcedure,
  getProcedures,
  getSubspecialties,
  getSurgeonIdsWithContent,
  getSurgeons,
  isDesktopShell,
  moveProcedureToSubspecialty,
  renameProcedure as renameProcedureRow,
  renameSubspecialty as renameSubspecialtyRow,
  setPrimarySurgeonSpecialty as setPrimarySpecialtyRow,
  setSurgeonSubspecialties as setSurgeonSpecialtyRows,
  updateProcedureBodyPart,
  updateSurgeon as updateSurgeonRow,
  type Procedure,
  type SortOrderItem,
  type Subspecialty,
  type Surgeon,
  type SurgeonUpdate,
  type VaultScope,
} from '../db';
import { peekCloudProcedures } from '../lib/cloudPeek';
import { guessContentType, surgeonPhotoStoragePath, uploadToStorage } from '../lib/storage';
import { invoke } from '../platform/bridge';
import { removeStorage, scopedStorageKey, writeStorage } from './browserStorage';
import { newSubspecialtyId, procedureIdForName, surgeonIdForName } from './catalogueIds';
import { PREF_LAST_PROC_DELAY_KEY, PREF_LAST_SURGEON_DELAY_KEY } from './debounce';
import { failureText } from './environment';
import { emptyProcedure } from './load';
import { removeSampleParts, sampleParts } from './sampleCleanup';
import { applyWrite, queuePreference, runUnwaited, signedInUserId, type QueuedChange } from './writeRule';
import type { AppState, StoreGet, StoreSet, StoreSlice } from './types';

const TAG = '[Selvane]';

export interface CptChoice {
  code: string;
  name: string;
}

export interface NewProcedure {
  name: string;
  subspecialtyId: string;
  cptCodes?: CptChoice[];
}

export interface NewSurgeon {
  name: string;
  subspecialtyId?: string | null;
}

export interface SurgeonPhotoFile {
  bytes?: Uint8Array | ArrayBuffer | Blob | null;
  fileName?: string | null;
}

export interface CatalogueActions {
  addSubspecialty(name: string): Promise<string>;
  renameSubspecialty(id: string, name: string): Promise<void>;
  reorderSubspecialties(items: SortOrderItem[]): Promise<void>;
  deleteSubspecialty(id: string): Promise<void>;
  addProcedure(input: NewProcedure): Promise<string>;
  renameProcedure(id: string, name: string): Promise<void>;
  moveProcedure(id: string, subspecialtyId: string): Promise<void>;
  reorderProcedures(items: SortOrderItem[]): Promise<void>;
  setProcedureGroup(id: string, group: string): Promise<void>;
  deleteProcedure(id: string): Promise<void>;
  addSurgeon(input: NewSurgeon): Promise<string>;
  updateSurgeon(id: string, fields: SurgeonUpdate): Promise<void>;
  setSurgeonSubspecialties(id: string, subspecialtyIds: string[]): Promise<void>;
  setPrimarySurgeonSpecialty(id: string, subspecialtyId: string | null): Promise<void>;
  deleteSurgeon(id: string): Promise<void>;
  updateSurgeonPhoto(id: string, localPath: string, file?: SurgeonPhotoFile | null): Promise<void>;
  setSelectedProc(procId: string | null): Promise<void>;
  /** Resolves once the choice is remembered (its delayed push queued); the load runs on. */
  setSurgeon(surgeonId: string | null): Promise<void>;
}

declare module './types' {
   
  interface StoreActions extends CatalogueActions {}
}

/** Nothing open: no selection and the open-procedure fields empty. */
const NOTHING_OPEN: Partial<AppState> = { selectedProcId: null, ...emptyProcedure(), _procedureLoad: null };

const sameText = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

function requireName(name: unknown, what: string): string {
  const text = typeof name === 'string' ? name.trim() : '';
  if (!text) throw new Error(`The ${what} needs a name.`);
  return text;
}

const push = (entity: string, payload: { userId: string } & Record<string, unknown>): QueuedChange => ({ entity, op: 'push', payload });
const remove = (entity: string, userId: string, id: string): QueuedChange => ({ entity, op: 'delete', payload: { userId, id } });

/** The rows whose ids are listed, in the list's order, as read back. */
function pick<T extends { id: string }>(rows: readonly T[], ids: readonly string[]): T[] {
  const byId = new Map(rows.map((r) => [r.id, r]));
  return ids.map((id) => byId.get(id)).filter((r): r is T => r !== undefined);
}

/**
 * The procedures with the listed sort orders applied, in the vault's order:
 * by their specialty's sort order, then their own (ties keep their places).
 * Items that are not a row of the list or carry no numeric order change nothing.
 */
export function withSortOrders(procedures: readonly Procedure[], subspecialties: readonly Subspecialty[], items: readonly SortOrderItem[]): Procedure[] {
  const next = new Map<string, number>();
  for (const item of Array.isArray(items) ? items : []) {
    if (item && typeof item.id === 'string' && Number.isFinite(item.sortOrder)) next.set(item.id, item.sortOrder);
  }
  const subOrder = new Map(subspecialties.map((s) => [s.id, s.sort_order]));
  const rows = procedures.map((p) => {
    const order = next.get(p.id);
    return order === undefined || order === p.sort_order ? p : { ...p, sort_order: order };
  });
  const key = (p: Procedure): [number, number] => [subOrder.get(p.subspecialty_id) ?? 0, p.sort_order ?? 0];
  return rows
    .map((p, at) => ({ p, at, k: key(p) }))
    .sort((a, b) => a.k[0] - b.k[0] || a.k[1] - b.k[1] || a.at - b.at)
    .map((x) => x.p);
}

/**
 * The list with a new row placed where the vault lists it: among its
 * specialty's procedures after those of a lower or equal sort order, or, as
 * its specialty's first, before the procedures of the later specialties.
 * A row of an id already listed replaces it.
 */
export function withProcedureAdded(procedures: readonly Procedure[], subspecialties: readonly Subspecialty[], row: Procedure): Procedure[] {
  const rest = procedures.filter((p) => p.id !== row.id);
  const order = row.sort_order ?? 0;
  let at = -1;
  let firstOfSpecialty = -1;
  rest.forEach((p, i) => {
    if (p.subspecialty_id !== row.subspecialty_id) return;
    if (firstOfSpecialty < 0) firstOfSpecialty = i;
    if ((p.sort_order ?? 0) <= order) at = i + 1;
  });
  if (at < 0) at = firstOfSpecialty;
  if (at < 0) {
    const subOrder = new Map(subspecialties.map((s) => [s.id, s.sort_order]));
    const mine = subOrder.get(row.subspecialty_id) ?? 0;
    const later = rest.findIndex((p) => (subOrder.get(p.subspecialty_id) ?? 0) > mine);
    at = later < 0 ? rest.length : later;
  }
  return [...rest.slice(0, at), row, ...rest.slice(at)];
}

/** The surgeons allowed for a specialty: those limited to it and those limited to nothing. */
export function allowedSurgeons(surgeons: readonly Surgeon[], subspecialtyId: string): Surgeon[] {
  return surgeons.filter((s) => (s.subspecialty_ids ?? []).length === 0 || s.subspecialty_ids.includes(subspecialtyId));
}

function openScope(get: StoreGet): VaultScope {
  const { activeScope, activeWorkspaceId } = get();
  return { kind: activeScope, workspaceId: activeWorkspaceId };
}

/** Marks the vault open now; a background step that finds another open leaves its work to a later retry. */
function vaultMark(): string {
  try {
    const s = getActiveScope();
    return `${s.kind}:${s.workspaceId ?? ''}`;
  } catch {
    return '';
  }
}

function loadUnwaited(get: StoreGet, procId: string | null, surgeonId: string | null): void {
  if (!procId) return;
  get()
    .loadProcedureData(procId, surgeonId)
    .catch((e: unknown) => console.error(TAG, 'loadProcedureData failed:', failureText(e)));
}

function remember(key: 'dovel_last_proc' | 'dovel_last_surgeon', value: string | null): void {
  const scoped = scopedStorageKey(key);
  if (value === null) removeStorage(scoped);
  else writeStorage(scoped, value);
}

let selectionSerial = 0;

function makeCatalogueActions(set: StoreSet, get: StoreGet): CatalogueActions {
  /** The surgeon to operate for a procedure (see `setSelectedProc`). */
  async function surgeonFor(procId: string): Promise<string | null> {
    const { procedures, surgeons, activeSurgeonId } = get();
    const proc = procedures.find((p) => p.id === procId);
    if (!proc) return activeSurgeonId;
    const allowed = allowedSurgeons(surgeons, proc.subspecialty_id);
    if (allowed.length === 0 || allowed.some((s) => s.id === activeSurgeonId)) return activeSurgeonId;
    let withContent: string[] = [];
    try {
      withContent = await getSurgeonIdsWithContent(procId);
    } catch {
      // no answer counts as nobody having content
    }
    return (allowed.find((s) => withContent.includes(s.id)) ?? allowed[0]).id;
  }

  /** After the open procedure went: the first remaining one for the operating surgeon, or nothing open. */
  function reopenAfterRemoval(remaining: readonly Procedure[]): void {
    const first = remaining[0];
    if (!first) {
      set({ ...NOTHING_OPEN });
      return;
    }
    set({ selectedProcId: first.id });
    loadUnwaited(get, first.id, get().activeSurgeonId);
  }

  /** After a failed reorder: the vault's order again, or, when it cannot be read, the listed rows' sort orders from `before`. */
  async function restoreProcedureOrder(items: readonly SortOrderItem[], before: readonly Procedure[]): Promise<void> {
    try {
      set({ procedures: await getProcedures() });
    } catch (e) {
      console.warn(TAG, 'reading the procedures back after a failed reorder failed:', failureText(e));
      const ids = new Set(items.map((i) => i.id));
      const old = before.filter((p) => ids.has(p.id)).map((p) => ({ id: p.id, sortOrder: p.sort_order ?? 0 }));
      set((s) => ({ procedures: withSortOrders(s.procedures, s.subspecialties, old) }));
    }
  }

  async function readSurgeonsAfter(write: () => Promise<unknown>): Promise<Surgeon[]> {
    await write();
    return getSurgeons();
  }

  const surgeonsUpdate = (surgeons: Surgeon[]) => set({ surgeons });

  return {
    async addSubspecialty(rawName) {
      const name = requireName(rawName, 'specialty');
      const existing = await getSubspecialties();
      if (existing.some((s) => sameText(s.name, name))) throw new Error(`"${name}" already exists.`);
      const row: Subspecialty = { id: newSubspecialtyId(), name, sort_order: existing.length + 1 };
      await applyWrite(get, {
        write: () => createSubspecialty({ id: row.id, name, sortOrder: row.sort_order }),
        update: () => set((s) => ({ subspecialties: [...s.subspecialties, row] })),
        changes: (userId) => push('subspecialties', { userId, row }),
      });
      return row.id;
    },

    async renameSubspecialty(id, rawName) {
      const name = requireName(rawName, 'specialty');
      const before = get().subspecialties.find((s) => s.id === id);
      await applyWrite(get, {
        write: () => renameSubspecialtyRow(id, name),
        update: () => set((s) => ({ subspecialties: s.subspecialties.map((x) => (x.id === id ? { ...x, name } : x)) })),
        changes: (userId) => (before ? push('subspecialties', { userId, row: { ...before, name } }) : null),
      });
    },

    async reorderSubspecialties(items) {
      await applyWrite(get, {
        write: async () => {
          await batchUpdateSubspecialtySortOrder(items);
          // The loaded procedures follow their specialties' order, so they are read again too.
          return { subspecialties: await getSubspecialties(), procedures: await getProcedures() };
        },
        update: (lists) => set(lists),
        changes: (userId, { subspecialties }) =>
          pick(subspecialties, items.map((i) => i.id)).map((row) => push('subspecialties', { userId, row })),
      });
    },

    async deleteSubspecialty(id) {
      const s = get();
      const name = s.subspecialties.find((x) => x.id === id)?.name ?? id;
      const local = (await getProcedures()).filter((p) => p.subspecialty_id === id).map((p) => p.id);
      for (const p of s.procedures) if (p.subspecialty_id === id && !local.includes(p.id)) local.push(p.id);
      let cloud: string[] = [];
      if (signedInUserId(get)) {
        try {
          cloud = (await peekCloudProcedures(openScope(get), id)).map((p) => p.id);
        } catch {
          // the cloud's own copy is then unknown: only the local procedures go
        }
      }
      const union = [...new Set([...local, ...cloud])];
      if (cloud.some((c) => !local.includes(c))) {
        console.warn(TAG, 'specialty delete: cloud has procedure(s) under it that this device does not — tombstoning those too.');
      }
      await applyWrite(get, {
        write: () => deleteSubspecialtyRow(id),
        update: () => {
          const n = union.length;
          get()._logWorkspaceActivity({
            entity: 'specialty',
            entityId: id,
            action: 'deleted',
            detail: `${name} (${n} procedure${n === 1 ? '' : 's'})`,
          });
          const now = get();
          const remaining = now.procedures.filter((p) => p.subspecialty_id !== id);
          const openWent = now.selectedProcId !== null && union.includes(now.selectedProcId);
          set({ subspecialties: now.subspecialties.filter((x) => x.id !== id), procedures: remaining });
          if (!openWent) return;
          if (remaining.length > 0) void get().setSelectedProc(remaining[0].id);
          else set({ ...NOTHING_OPEN });
        },
        changes: (userId) => [...union.map((pid) => remove('procedures', userId, pid)), remove('subspecialties', userId, id)],
      });
    },

    async addProcedure({ name: rawName, subspecialtyId, cptCodes = [] }) {
      const name = requireName(rawName, 'procedure');
      if (typeof subspecialtyId !== 'string' || !subspecialtyId) throw new Error('Choose a specialty for the procedure.');
      const id = procedureIdForName(name);
      const clash = await getProcedure(id);
      if (clash) throw new Error(`A procedure named "${clash.name}" already exists.`);
      const codes = (cptCodes ?? []).map((c) => c.code).filter((c) => typeof c === 'string' && c !== '');
      await applyWrite(get, {
        write: async () => {
          await createProcedure({ id, subspecialtyId, name, cptCodes: codes });
          // Only the new row is read back; the rest of the list is what the store already shows.
          return getProcedure(id);
        },
        update: (row) => {
          if (row) set((s) => ({ procedures: withProcedureAdded(s.procedures, s.subspecialties, row) }));
        },
        changes: (userId, row) => (row ? push('procedures', { userId, row }) : null),
      });
      await get().setSelectedProc(id);
      return id;
    },

    async renameProcedure(id, rawName) {
      const name = requireName(rawName, 'procedure');
      const before = get().procedures.find((p) => p.id === id);
      await applyWrite(get, {
        write: () => renameProcedureRow(id, name),
        update: () => set((s) => ({ procedures: s.procedures.map((p) => (p.id === id ? { ...p, name } : p)) })),
        changes: (userId) => (before ? push('procedures', { userId, row: { ...before, name } }) : null),
      });
    },

    async moveProcedure(id, subspecialtyId) {
      await applyWrite(get, {
        write: async () => {
          await moveProcedureToSubspecialty(id, subspecialtyId);
          return getProcedures();
        },
        update: (procedures) => set({ procedures }),
        changes: (userId, rows) => pick(rows, [id]).map((row) => push('procedures', { userId, row })),
      });
    },

    async reorderProcedures(items) {
      // Shown at once in the order written; a failed write puts back the vault's order.
      const before = get().procedures;
      const shown = withSortOrders(before, get().subspecialties, items);
      set({ procedures: shown });
      try {
        await applyWrite(get, {
          write: () => batchUpdateProcedureSortOrder(items),
          changes: (userId) => pick(shown, items.map((i) => i.id)).map((row) => push('procedures', { userId, row })),
        });
      } catch (e) {
        await restoreProcedureOrder(items, before);
        throw new Error(`The new order could not be saved; the list shows the saved order again. (${failureText(e)})`, { cause: e });
      }
    },

    async setProcedureGroup(id, group) {
      const bodyPart = typeof group === 'string' ? group.trim() : '';
      const before = get().procedures.find((p) => p.id === id);
      await applyWrite(get, {
        write: () => updateProcedureBodyPart(id, bodyPart),
        update: () => set((s) => ({ procedures: s.procedures.map((p) => (p.id === id ? { ...p, body_part: bodyPart } : p)) })),
        changes: (userId) => (before ? push('procedures', { userId, row: { ...before, body_part: bodyPart } }) : null),
      });
    },

    async deleteProcedure(id) {
      const name = get().procedures.find((p) => p.id === id)?.name ?? id;
      const sample = await sampleParts(id);
      await applyWrite(get, {
        write: () => deleteProcedureRow(id),
        update: () => {
          get()._logWorkspaceActivity({ entity: 'procedure', entityId: id, action: 'deleted', detail: name });
          const wasOpen = get().selectedProcId === id;
          const remaining = get().procedures.filter((p) => p.id !== id);
          set({ procedures: remaining });
          if (wasOpen) reopenAfterRemoval(remaining);
        },
        changes: (userId) => remove('procedures', userId, id),
      });
      if (sample) await removeSampleParts(get, sample, openScope(get), signedInUserId(get) !== null);
    },

    async addSurgeon({ name: rawName, subspecialtyId = null }) {
      const name = requireName(rawName, 'surgeon');
      const id = surgeonIdForName(name);
      const clash = (await getSurgeons()).find((s) => s.id === id);
      if (clash) throw new Error(`A surgeon named "${clash.name}" already exists.`);
      const sub = subspecialtyId || null;
      await applyWrite(get, {
        write: () =>
          readSurgeonsAfter(async () => {
            await createSurgeon({ id, name, subspecialtyId: sub });
            if (sub) await setPrimarySpecialtyRow(id, sub);
          }),
        update: (surgeons) => {
          // The open procedure keeps its operating surgeon; the new one operates only when none does.
          const operating = get().activeSurgeonId;
          if (operating && surgeons.some((s) => s.id === operating)) {
            set({ surgeons });
            return;
          }
          set({ surgeons, activeSurgeonId: id });
          loadUnwaited(get, get().selectedProcId, id);
        },
        changes: (userId) => [
          push('surgeons', { userId, row: { id, name, role: 'surgeon', primary_specialty_id: sub } }),
          ...(sub ? [push('surgeon_subspecialties', { userId, surgeonId: id, subspecialtyIds: [sub] })] : []),
        ],
      });
      return id;
    },

    async updateSurgeon(id, fields) {
      await applyWrite(get, {
        write: () => readSurgeonsAfter(() => updateSurgeonRow(id, fields)),
        update: surgeonsUpdate,
        changes: (userId, rows) => pick(rows, [id]).map((row) => push('surgeons', { userId, row })),
      });
    },

    async setSurgeonSubspecialties(id, subspecialtyIds) {
      const ids = Array.isArray(subspecialtyIds) ? subspecialtyIds.filter((s) => typeof s === 'string' && s !== '') : [];
      await applyWrite(get, {
        write: () => readSurgeonsAfter(() => setSurgeonSpecialtyRows(id, ids)),
        update: surgeonsUpdate,
        changes: (userId) => push('surgeon_subspecialties', { userId, surgeonId: id, subspecialtyIds: ids }),
      });
    },

    async setPrimarySurgeonSpecialty(id, subspecialtyId) {
      await applyWrite(get, {
        write: () => readSurgeonsAfter(() => setPrimarySpecialtyRow(id, subspecialtyId || null)),
        update: surgeonsUpdate,
        changes: (userId, rows) => pick(rows, [id]).map((row) => push('surgeons', { userId, row })),
      });
    },

    async deleteSurgeon(id) {
      const name = get().surgeons.find((s) => s.id === id)?.name ?? id;
      await applyWrite(get, {
        write: () => deleteSurgeonRow(id),
        update: () => {
          get()._logWorkspaceActivity({ entity: 'surgeon', entityId: id, action: 'deleted', detail: name });
          const wasOperating = get().activeSurgeonId === id;
          const remaining = get().surgeons.filter((s) => s.id !== id);
          set({ surgeons: remaining });
          if (!wasOperating) return;
          if (remaining.length > 0) void get().setSurgeon(remaining[0].id);
          else set({ activeSurgeonId: null });
        },
        changes: (userId) => remove('surgeons', userId, id),
      });
    },

    async updateSurgeonPhoto(id, localPath, file) {
      await applyWrite(get, {
        write: () => readSurgeonsAfter(() => updateSurgeonRow(id, { photo_path: localPath })),
        update: surgeonsUpdate,
      });
      const userId = signedInUserId(get);
      if (!userId || !file?.bytes) return;
      const bytes = file.bytes;
      const fileName = file.fileName || 'photo.jpg';
      const started = vaultMark();
      runUnwaited(
        'surgeon photo upload',
        (async () => {
          let stored: string | null = null;
          try {
            stored = await uploadToStorage(surgeonPhotoStoragePath(userId, id, fileName), bytes, guessContentType(fileName));
          } catch {
            // stays local: the pending-photo retry uploads it later
          }
          // Another vault is open now: its surgeon of this id is not the one uploaded.
          if (!stored || vaultMark() !== started) return;
          const storagePath = stored;
          const row = { id: `surgeon_photo_${id}`, surgeon_id: id, context: 'surgeon_photo', storage_path: storagePath, file_name: fileName, media_type: 'image' };
          await applyWrite(get, {
            write: () => updateSurgeonRow(id, { photo_storage_path: storagePath, photo_path: null }),
            update: () =>
              set((s) => ({
                surgeons: s.surgeons.map((x) => (x.id === id ? { ...x, photo_storage_path: storagePath, photo_path: null } : x)),
              })),
            changes: (uid) => push('media', { userId: uid, row }),
          });
          if (isDesktopShell() && localPath) await invoke('plugin:fs|remove', { path: localPath }).catch(() => undefined);
        })(),
      );
    },

    async setSelectedProc(procId) {
      const serial = ++selectionSerial;
      if (!procId) {
        set({ ...NOTHING_OPEN, activeNav: 'procedures', mobileNavOpen: false, checkedSteps: {} });
        remember('dovel_last_proc', null);
        await queuePreference(get, 'dovel_last_proc', null, PREF_LAST_PROC_DELAY_KEY);
        return;
      }
      const surgeonId = await surgeonFor(procId);
      // A later selection made while this one looked up content wins.
      if (serial !== selectionSerial) return;
      set({
        selectedProcId: procId,
        activeSurgeonId: surgeonId,
        activeTab: 'Overview',
        checkedSteps: {},
        activeNav: 'procedures',
        mobileNavOpen: false,
      });
      loadUnwaited(get, procId, surgeonId);
      remember('dovel_last_proc', procId);
      remember('dovel_last_surgeon', surgeonId);
      // In turn, so a quicker later selection cannot be overtaken by this one's rows.
      await queuePreference(get, 'dovel_last_proc', procId, PREF_LAST_PROC_DELAY_KEY);
      await queuePreference(get, 'dovel_last_surgeon', surgeonId, PREF_LAST_SURGEON_DELAY_KEY);
    },

    async setSurgeon(surgeonId) {
      set({ activeSurgeonId: surgeonId, checkedSteps: {} });
      loadUnwaited(get, get().selectedProcId, surgeonId);
      remember('dovel_last_surgeon', surgeonId);
      await queuePreference(get, 'dovel_last_surgeon', surgeonId, PREF_LAST_SURGEON_DELAY_KEY);
    },
  };
}

export const catalogueActions: StoreSlice<CatalogueActions> = (set, get) => makeCatalogueActions(set, get);
