/** Browser-mode specialties, procedures, surgeons and shared content. */
import type { ProceduresRepo, SharedRepo, SurgeonsRepo } from '../repo/contracts';
import type { SharedContent, SharedContentInput, Surgeon } from '../types';
import { copy, memoryVault } from './vault';

const SURGEON_FIELDS = ['name', 'role', 'subspecialty_id', 'primary_specialty_id', 'photo_path', 'photo_storage_path'] as const;
const SHARED_FIELDS = [
  'overview',
  'indications',
  'contraindications',
  'anatomy',
  'general_notes',
  'evidence',
  'evidence_notes',
  'video_links',
] as const;

function refuseDuplicate(list: { id: string }[], id: string, what: string): void {
  if (list.some((r) => r.id === id)) throw new Error(`A ${what} with the id ${id} already exists.`);
}

export const memoryProcedures: ProceduresRepo = {
  async getSubspecialties() {
    return copy(memoryVault().subspecialties);
  },
  async createSubspecialty({ id, name, sortOrder }) {
    const v = memoryVault();
    refuseDuplicate(v.subspecialties, id, 'specialty');
    v.subspecialties.push({ id, name, sort_order: sortOrder ?? 0 });
  },
  async renameSubspecialty(subId, name) {
    const sub = memoryVault().subspecialties.find((s) => s.id === subId);
    if (sub) sub.name = name;
  },
  async batchUpdateSubspecialtySortOrder() {},
  async deleteSubspecialty(subId) {
    const v = memoryVault();
    v.subspecialties = v.subspecialties.filter((s) => s.id !== subId);
    v.procedures = v.procedures.filter((p) => p.subspecialty_id !== subId);
  },
  async getProcedures() {
    return copy(memoryVault().procedures);
  },
  async getProcedure(procId) {
    const p = memoryVault().procedures.find((r) => r.id === procId);
    return p ? copy(p) : null;
  },
  async createProcedure({ id, subspecialtyId, name, cptCodes = [] }) {
    const v = memoryVault();
    refuseDuplicate(v.procedures, id, 'procedure');
    const subName = v.subspecialties.find((s) => s.id === subspecialtyId)?.name ?? '';
    v.procedures.push({ id, subspecialty_id: subspecialtyId, name, cpt_codes: JSON.stringify(cptCodes ?? []), subspecialty_name: subName });
  },
  async renameProcedure(procId, name) {
    const p = memoryVault().procedures.find((r) => r.id === procId);
    if (p) p.name = name;
  },
  async updateProcedureBodyPart(procId, bodyPart) {
    const p = memoryVault().procedures.find((r) => r.id === procId);
    if (p) p.body_part = bodyPart;
  },
  async moveProcedureToSubspecialty(procId, newSubId) {
    const p = memoryVault().procedures.find((r) => r.id === procId);
    if (p) p.subspecialty_id = newSubId;
  },
  async batchUpdateProcedureSortOrder() {},
  async deleteProcedure(procId) {
    const v = memoryVault();
    v.procedures = v.procedures.filter((p) => p.id !== procId);
  },
};

function sharedRecord(procId: string, full: boolean): SharedContent | null {
  const entry = memoryVault().shared.get(procId);
  if (!entry) return null;
  const out = copy(entry) as SharedContent;
  out.procedure_id = procId;
  out.evidence = Array.isArray(entry.evidence) ? copy(entry.evidence) : [];
  out.video_links = Array.isArray(entry.video_links) ? copy(entry.video_links) : [];
  if (full) out.evidence_notes = entry.evidence_notes || '';
  return out;
}

export const memoryShared: SharedRepo = {
  async getSharedContent(procId) {
    return sharedRecord(procId, false);
  },
  async getSharedContentFull(procId) {
    return sharedRecord(procId, true);
  },
  async upsertSharedContent(procId, fields) {
    // Merges the given fields over the entry; the vault replaces the whole row instead.
    const v = memoryVault();
    const entry = v.shared.get(procId) ?? {};
    const input = (fields ?? {}) as SharedContentInput;
    for (const f of ['evidence', 'video_links'] as const) {
      if (input[f] !== undefined && input[f] !== null && !Array.isArray(input[f])) {
        throw new Error(f === 'evidence' ? 'The evidence list must be a list.' : 'The list of video links must be a list.');
      }
    }
    for (const f of SHARED_FIELDS) {
      if (input[f] !== undefined) (entry as Record<string, unknown>)[f] = copy(input[f]);
    }
    v.shared.set(procId, entry);
  },
  async getAllProcedureShared() {
    return [...memoryVault().shared].map(([procedure_id, e]) => ({
      procedure_id,
      overview: e.overview ?? '',
      indications: e.indications ?? '',
      contraindications: e.contraindications ?? '',
      anatomy: e.anatomy ?? '',
      general_notes: e.general_notes ?? '',
    }));
  },
  async getAllEvidenceLibrary() {
    return [...memoryVault().shared].map(([procedure_id, e]) => ({
      procedure_id,
      evidence: Array.isArray(e.evidence) ? copy(e.evidence) : [],
      evidence_notes: e.evidence_notes ?? '',
      procedure_name: null,
      subspecialty_id: null,
    }));
  },
  async getAllVideoLibrary() {
    return [...memoryVault().shared].map(([procedure_id, e]) => ({
      procedure_id,
      video_links: Array.isArray(e.video_links) ? copy(e.video_links) : [],
      procedure_name: null,
      subspecialty_id: null,
    }));
  },
};

export const memorySurgeons: SurgeonsRepo = {
  async getSurgeons() {
    return copy(memoryVault().surgeons);
  },
  async createSurgeon({ id, name, role = 'surgeon', subspecialtyId = null }) {
    const v = memoryVault();
    refuseDuplicate(v.surgeons, id, 'surgeon');
    v.surgeons.push({
      id,
      name,
      role: role || 'surgeon',
      subspecialty_id: subspecialtyId || null,
      primary_specialty_id: null,
      subspecialty_ids: subspecialtyId ? [subspecialtyId] : [],
    });
  },
  async updateSurgeon(surgeonId, fields) {
    const s = memoryVault().surgeons.find((r) => r.id === surgeonId);
    if (!s || !fields) return;
    for (const f of SURGEON_FIELDS) {
      const value = (fields as Record<string, unknown>)[f];
      if (value !== undefined) (s as unknown as Record<string, unknown>)[f] = value;
    }
  },
  async setSurgeonSubspecialties(surgeonId, subIds) {
    const s = memoryVault().surgeons.find((r) => r.id === surgeonId);
    if (s) s.subspecialty_ids = [...new Set((subIds ?? []).filter((id) => typeof id === 'string' && id !== ''))];
  },
  async setPrimarySurgeonSpecialty(surgeonId, subId) {
    const s = memoryVault().surgeons.find((r) => r.id === surgeonId);
    if (s) s.primary_specialty_id = subId || null;
  },
  async deleteSurgeon(surgeonId) {
    const v = memoryVault();
    v.surgeons = v.surgeons.filter((s: Surgeon) => s.id !== surgeonId);
    // The key must end with the surgeon's id: "dr_k" must not take "dr_kestrin"'s entries.
    const suffix = `__${surgeonId}`;
    for (const map of [v.overrides, v.steps, v.instruments, v.implants] as Map<string, unknown>[]) {
      for (const key of [...map.keys()]) if (key.endsWith(suffix)) map.delete(key);
    }
  },
  async getPendingSurgeonPhotos() {
    return [];
  },
};
