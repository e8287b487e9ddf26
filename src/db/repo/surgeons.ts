/** The surgeon directory: `surgeons` and the junction `surgeon_subspecialties`. */
import type { PendingSurgeonPhoto, Surgeon } from '../types';
import { vault } from './access';
import type { SurgeonsRepo } from './contracts';
import { nameValue, pickAssignments, requireText } from './sql';

export const SURGEON_UPDATABLE = ['name', 'role', 'subspecialty_id', 'primary_specialty_id', 'photo_path', 'photo_storage_path'] as const;

/** Per-surgeon tables of the active vault that a surgeon deletion clears first. */
const SURGEON_CHILD_TABLES = [
  'surgeon_subspecialties',
  'procedure_overrides',
  'procedure_steps',
  'procedure_instruments',
  'implants',
  'media',
] as const;

export const sqlSurgeons: SurgeonsRepo = {
  async getSurgeons() {
    const db = vault().active;
    const [surgeons, links] = await Promise.all([
      db.select<Omit<Surgeon, 'subspecialty_ids'>>('SELECT * FROM surgeons ORDER BY name'),
      db.select<{ surgeon_id: string; subspecialty_id: string }>(
        'SELECT surgeon_id, subspecialty_id FROM surgeon_subspecialties ORDER BY rowid',
      ),
    ]);
    const bySurgeon = new Map<string, string[]>();
    for (const link of links) {
      const list = bySurgeon.get(link.surgeon_id);
      if (list) list.push(link.subspecialty_id);
      else bySurgeon.set(link.surgeon_id, [link.subspecialty_id]);
    }
    return surgeons.map((s) => ({
      ...s,
      primary_specialty_id: s.primary_specialty_id ?? null,
      subspecialty_ids: bySurgeon.get(s.id) ?? [],
    }));
  },

  async createSurgeon({ id, name, role = 'surgeon', subspecialtyId = null }) {
    requireText(id, 'surgeon id');
    const text = nameValue(name, 'surgeon name');
    const sub = subspecialtyId || null;
    await vault().transaction(async (tx) => {
      await tx.execute('INSERT INTO surgeons (id, name, role, subspecialty_id) VALUES (?, ?, ?, ?)', [id, text, role || 'surgeon', sub]);
      if (sub) {
        await tx.execute('INSERT OR IGNORE INTO surgeon_subspecialties (surgeon_id, subspecialty_id) VALUES (?, ?)', [id, sub]);
      }
    });
  },

  async updateSurgeon(surgeonId, fields) {
    const { columns, values } = pickAssignments(fields, SURGEON_UPDATABLE);
    if (columns.length === 0) return;
    if (columns.includes('name')) nameValue((fields as { name?: unknown }).name, 'surgeon name');
    await vault().active.execute(`UPDATE surgeons SET ${columns.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [
      ...values,
      surgeonId,
    ]);
  },

  async setSurgeonSubspecialties(surgeonId, subIds) {
    if (!Array.isArray(subIds)) throw new Error("The surgeon's specialties must be a list.");
    const ids = subIds.filter((id): id is string => typeof id === 'string' && id !== '');
    await vault().transaction(async (tx) => {
      await tx.execute('DELETE FROM surgeon_subspecialties WHERE surgeon_id = ?', [surgeonId]);
      for (const subId of ids) {
        await tx.execute('INSERT OR IGNORE INTO surgeon_subspecialties (surgeon_id, subspecialty_id) VALUES (?, ?)', [surgeonId, subId]);
      }
    });
  },

  async setPrimarySurgeonSpecialty(surgeonId, subId) {
    await vault().active.execute('UPDATE surgeons SET primary_specialty_id = ? WHERE id = ?', [subId || null, surgeonId]);
  },

  async deleteSurgeon(surgeonId) {
    const access = vault();
    await access.transaction(async (tx) => {
      for (const table of SURGEON_CHILD_TABLES) {
        await tx.execute(`DELETE FROM ${table} WHERE surgeon_id = ?`, [surgeonId]);
      }
      // OR sessions belong to the personal library. Only in the personal scope
      // is this surgeon the personal vault's own; inside a program the personal
      // vault's sessions of a same-id surgeon are left alone.
      if (access.personalIsActive()) {
        await tx.execute('DELETE FROM or_sessions WHERE surgeon_id = ?', [surgeonId]);
      }
      await tx.execute('DELETE FROM surgeons WHERE id = ?', [surgeonId]);
    });
  },

  async getPendingSurgeonPhotos() {
    return vault().active.select<PendingSurgeonPhoto>(
      `SELECT id, name, photo_path FROM surgeons
        WHERE photo_path IS NOT NULL AND photo_path != ''
          AND (photo_storage_path IS NULL OR photo_storage_path = '')`,
    );
  },
};
