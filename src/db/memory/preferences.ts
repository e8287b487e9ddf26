/** Browser-mode surgeon preferences, steps, case carts and implants. */
import type { CartRepo, PreferencesRepo } from '../repo/contracts';
import { overrideJsonValues } from '../repo/preferences';
import { newItemUid } from '../itemUid';
import { normaliseSteps } from '../repo/stepInput';
import type { Implant, Instrument, OverrideSearchRow, ProcedureOverride } from '../types';
import { OVERRIDE_SEARCH_TEXT_FIELDS } from '../types';
import { copy, memoryVault, nextMemoryId, pairKey, splitPairKey } from './vault';

const INSTRUMENT_FIELDS = ['name', 'category', 'vendor', 'notes'] as const;
const IMPLANT_FIELDS = ['implant_name', 'size', 'detail', 'sort_order'] as const;
/** The entries of a map whose key is "<procId>__<surgeon>", with the surgeon id. */
function entriesOf<T>(map: Map<string, T>, procId: string): Array<[surgeonId: string, value: T]> {
  const prefix = `${procId}__`;
  const out: Array<[string, T]> = [];
  for (const [key, value] of map) if (key.startsWith(prefix)) out.push([key.slice(prefix.length), value]);
  return out;
}

function assignFields(target: object, fields: object | null | undefined, allowed: readonly string[]): void {
  if (!fields) return;
  for (const f of allowed) {
    const value = (fields as Record<string, unknown>)[f];
    if (value !== undefined) (target as Record<string, unknown>)[f] = value;
  }
}

export const memoryPreferences: PreferencesRepo = {
  async getOverride(procId, surgeonId) {
    const entry = memoryVault().overrides.get(pairKey(procId, surgeonId));
    return entry ? (copy(entry) as unknown as ProcedureOverride) : null;
  },
  async upsertOverride(procId, surgeonId, fields) {
    // Merges the given fields over the entry; the vault resets every field not given.
    const v = memoryVault();
    const key = pairKey(procId, surgeonId);
    const entry = v.overrides.get(key) ?? {};
    const given = (fields ?? {}) as Record<string, unknown>;
    const json = overrideJsonValues(given);
    for (const [k, value] of Object.entries(given)) {
      if (value === undefined) continue;
      entry[k] = k in json ? copy(json[k as keyof typeof json]) : copy(value);
    }
    v.overrides.set(key, entry);
  },
  async getAllOverridesForProcedure(procId) {
    return entriesOf(memoryVault().overrides, procId).map(
      ([surgeon_id, e]) => ({ ...copy(e), procedure_id: procId, surgeon_id }) as unknown as ProcedureOverride,
    );
  },
  async getSurgeonIdsWithContent(procId) {
    const v = memoryVault();
    const ids = entriesOf(v.overrides, procId).map(([id]) => id);
    for (const [id, list] of entriesOf(v.steps, procId)) if (list.length > 0 && !ids.includes(id)) ids.push(id);
    return ids;
  },
  async getSteps(procId, surgeonId) {
    return copy(memoryVault().steps.get(pairKey(procId, surgeonId)) ?? []);
  },
  async upsertSteps(procId, surgeonId, steps) {
    const list = normaliseSteps(steps);
    memoryVault().steps.set(pairKey(procId, surgeonId), list);
  },
  async getAllStepsForProcedure(procId) {
    return entriesOf(memoryVault().steps, procId).flatMap(([surgeon_id, list]) =>
      list.map((s) => ({ ...copy(s), procedure_id: procId, surgeon_id })),
    );
  },
  async getAllSteps() {
    const out = [];
    for (const [key, list] of memoryVault().steps) {
      const { procedureId, surgeonId } = splitPairKey(key);
      for (const s of list) {
        out.push({ procedure_id: procedureId, surgeon_id: surgeonId, step_number: s.step_number, step_text: s.step_text ?? '', is_critical: s.is_critical ?? 0 });
      }
    }
    return out;
  },
  async getAllOverridesForSearch() {
    const out: OverrideSearchRow[] = [];
    for (const [key, e] of memoryVault().overrides) {
      const { procedureId, surgeonId } = splitPairKey(key);
      const row: Record<string, unknown> = { procedure_id: procedureId, surgeon_id: surgeonId };
      for (const f of OVERRIDE_SEARCH_TEXT_FIELDS) row[f] = typeof e[f] === 'string' ? e[f] : '';
      row.postop = e.postop && typeof e.postop === 'object' ? copy(e.postop) : {};
      row.pearls = Array.isArray(e.pearls) ? copy(e.pearls) : [];
      row.custom_cpt = Array.isArray(e.custom_cpt) ? copy(e.custom_cpt) : [];
      out.push(row as unknown as OverrideSearchRow);
    }
    return out;
  },
};

function pairList<T>(map: Map<string, T[]>, procId: string, surgeonId: string): T[] {
  const key = pairKey(procId, surgeonId);
  let list = map.get(key);
  if (!list) {
    list = [];
    map.set(key, list);
  }
  return list;
}

export const memoryCart: CartRepo = {
  async getInstrumentsForProcedure(procId, surgeonId) {
    return copy(memoryVault().instruments.get(pairKey(procId, surgeonId)) ?? []);
  },
  async addInstrumentToProcedure(procId, surgeonId, name, category = '') {
    if (typeof name !== 'string') throw new Error('The instrument name is missing.');
    const item: Instrument = { id: nextMemoryId(), uid: newItemUid(), name, category: category ?? '', is_custom: 1 };
    pairList(memoryVault().instruments, procId, surgeonId).push(item);
  },
  async updateInstrumentInProcedure(instrumentId, fields) {
    for (const list of memoryVault().instruments.values()) {
      for (const item of list) if (item.id === Number(instrumentId)) assignFields(item, fields, INSTRUMENT_FIELDS);
    }
  },
  async deleteInstrumentFromProcedure(procId, surgeonId, instrumentId) {
    const v = memoryVault();
    const key = pairKey(procId, surgeonId);
    const list = v.instruments.get(key);
    if (list) v.instruments.set(key, list.filter((i) => i.id !== Number(instrumentId)));
  },
  async getAllInstrumentsForProcedure(procId) {
    return entriesOf(memoryVault().instruments, procId).flatMap(([surgeon_id, list]) =>
      list.map((i) => ({ name: i.name, category: i.category ?? '', is_custom: i.is_custom ?? 0, surgeon_id, sort_order: i.sort_order ?? 0 })),
    );
  },
  async getAllInstrumentsForSearch() {
    const out = [];
    for (const [key, list] of memoryVault().instruments) {
      const { procedureId, surgeonId } = splitPairKey(key);
      for (const i of list) {
        out.push({
          procedure_id: procedureId,
          surgeon_id: surgeonId,
          instrument_id: i.id,
          name: i.name ?? '',
          category: i.category ?? '',
          vendor: i.vendor ?? '',
          notes: i.notes ?? '',
        });
      }
    }
    return out;
  },
  async getImplants(procId, surgeonId) {
    return copy(memoryVault().implants.get(pairKey(procId, surgeonId)) ?? []);
  },
  async addImplant(procId, surgeonId, implant) {
    if (!implant || typeof implant.implant_name !== 'string') throw new Error('An implant needs a name.');
    const item: Implant = { id: nextMemoryId(), uid: newItemUid(), implant_name: implant.implant_name, size: implant.size ?? null, detail: implant.detail ?? null };
    pairList(memoryVault().implants, procId, surgeonId).push(item);
  },
  async updateImplant(implantId, fields) {
    for (const list of memoryVault().implants.values()) {
      for (const item of list) if (item.id === Number(implantId)) assignFields(item, fields, IMPLANT_FIELDS);
    }
  },
  async deleteImplant(implantId) {
    const v = memoryVault();
    for (const [key, list] of v.implants) v.implants.set(key, list.filter((i) => i.id !== Number(implantId)));
  },
  async getAllImplantsForProcedure(procId) {
    return entriesOf(memoryVault().implants, procId).flatMap(([surgeon_id, list]) =>
      list.map((i) => ({ ...copy(i), procedure_id: procId, surgeon_id })),
    );
  },
  async getAllImplantsForSearch() {
    const out: Implant[] = [];
    for (const [key, list] of memoryVault().implants) {
      const { procedureId, surgeonId } = splitPairKey(key);
      for (const i of list) {
        out.push({ id: i.id, procedure_id: procedureId, surgeon_id: surgeonId, implant_name: i.implant_name ?? '', size: i.size ?? '', detail: i.detail ?? '' });
      }
    }
    return out;
  },
};
