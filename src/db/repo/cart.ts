/** A surgeon's case cart (`instruments`, `procedure_instruments`) and implants (`implants`). */
import type { Implant, Instrument, InstrumentSearchRow, ProcedureInstrumentRow } from '../types';
import { newItemUid } from '../itemUid';
import { vault } from './access';
import type { CartRepo } from './contracts';
import { decryptRows, encryptFields, IMPLANT_ENC_FIELDS } from './crypt';
import { nameValue, pickAssignments, procedureFilter, requireRowId } from './sql';

export const INSTRUMENT_UPDATABLE = ['name', 'category', 'vendor', 'notes'] as const;
export const IMPLANT_UPDATABLE = ['implant_name', 'size', 'detail', 'sort_order'] as const;

export const sqlCart: CartRepo = {
  async getInstrumentsForProcedure(procId, surgeonId) {
    // Entries of equal sort order keep the order they were added in (junction id).
    return vault().active.select<Instrument>(
      `SELECT i.*, pi.sort_order, pi.uid
         FROM procedure_instruments pi JOIN instruments i ON i.id = pi.instrument_id
        WHERE pi.procedure_id = ? AND pi.surgeon_id = ?
        ORDER BY pi.sort_order, pi.id`,
      [procId, surgeonId],
    );
  },

  async addInstrumentToProcedure(procId, surgeonId, name, category = '') {
    const text = nameValue(name, 'instrument name');
    await vault().transaction(async (tx) => {
      const found = await tx.select<{ id: number }>('SELECT id FROM instruments WHERE name = ? ORDER BY id LIMIT 1', [text]);
      let instrumentId = found[0]?.id;
      if (instrumentId === undefined) {
        const res = await tx.execute('INSERT INTO instruments (name, category, is_custom) VALUES (?, ?, 1)', [text, category ?? '']);
        if (!res.lastInsertId) throw new Error('The new instrument got no id from the vault.');
        instrumentId = res.lastInsertId;
      }
      await tx.execute('INSERT OR IGNORE INTO procedure_instruments (procedure_id, surgeon_id, instrument_id, uid) VALUES (?, ?, ?, ?)', [
        procId,
        surgeonId,
        instrumentId,
        newItemUid(),
      ]);
    });
  },

  async updateInstrumentInProcedure(instrumentId, fields) {
    const id = requireRowId(instrumentId, 'instrument id');
    const { columns, values } = pickAssignments(fields, INSTRUMENT_UPDATABLE);
    if (columns.length === 0) return;
    if (columns.includes('name')) nameValue((fields as { name?: unknown }).name, 'instrument name');
    await vault().active.execute(`UPDATE instruments SET ${columns.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`, [...values, id]);
  },

  async deleteInstrumentFromProcedure(procId, surgeonId, instrumentId) {
    await vault().active.execute('DELETE FROM procedure_instruments WHERE procedure_id = ? AND surgeon_id = ? AND instrument_id = ?', [
      procId,
      surgeonId,
      requireRowId(instrumentId, 'instrument id'),
    ]);
  },

  async getAllInstrumentsForProcedure(procId) {
    return vault().active.select<ProcedureInstrumentRow>(
      `SELECT i.name, i.category, i.is_custom, pi.surgeon_id, pi.sort_order
         FROM procedure_instruments pi JOIN instruments i ON i.id = pi.instrument_id
        WHERE pi.procedure_id = ?
        ORDER BY pi.surgeon_id, pi.sort_order, pi.id`,
      [procId],
    );
  },

  async getAllInstrumentsForSearch(procedureIds) {
    const only = procedureFilter('pi.procedure_id', procedureIds);
    return vault().active.select<InstrumentSearchRow>(
      `SELECT pi.procedure_id, pi.surgeon_id, pi.instrument_id, i.name, i.category, i.vendor, i.notes
         FROM procedure_instruments pi JOIN instruments i ON i.id = pi.instrument_id${only.where} ORDER BY pi.rowid`,
      only.values,
    );
  },

  async getImplants(procId, surgeonId) {
    const rows = await vault().active.select<Implant>(
      'SELECT * FROM implants WHERE procedure_id = ? AND surgeon_id = ? ORDER BY sort_order, id',
      [procId, surgeonId],
    );
    return decryptRows(rows, IMPLANT_ENC_FIELDS);
  },

  async addImplant(procId, surgeonId, implant) {
    const input = implant ?? ({} as Partial<Implant>);
    // An absent name reaches the engine as NULL and fails on its NOT NULL constraint.
    const enc = (await encryptFields(
      { implant_name: input.implant_name ?? null, size: input.size ?? null, detail: input.detail ?? null },
      IMPLANT_ENC_FIELDS,
    )) as { implant_name: string | null; size: string | null; detail: string | null };
    await vault().active.execute('INSERT INTO implants (procedure_id, surgeon_id, implant_name, size, detail, uid) VALUES (?, ?, ?, ?, ?, ?)', [
      procId,
      surgeonId,
      enc.implant_name,
      enc.size,
      enc.detail,
      newItemUid(),
    ]);
  },

  async updateImplant(implantId, fields) {
    const id = requireRowId(implantId, 'implant id');
    const picked = pickAssignments(fields, IMPLANT_UPDATABLE);
    if (picked.columns.length === 0) return;
    const plain = Object.fromEntries(picked.columns.map((c, i) => [c, picked.values[i]]));
    const enc = (await encryptFields(plain, IMPLANT_ENC_FIELDS)) as Record<string, unknown>;
    await vault().active.execute(
      `UPDATE implants SET ${picked.columns.map((c) => `${c} = ?`).join(', ')} WHERE id = ?`,
      [...picked.columns.map((c) => enc[c] ?? null), id],
    );
  },

  async deleteImplant(implantId) {
    await vault().active.execute('DELETE FROM implants WHERE id = ?', [requireRowId(implantId, 'implant id')]);
  },

  async getAllImplantsForProcedure(procId) {
    const rows = await vault().active.select<Implant>(
      'SELECT * FROM implants WHERE procedure_id = ? ORDER BY surgeon_id, sort_order, id',
      [procId],
    );
    return decryptRows(rows, IMPLANT_ENC_FIELDS);
  },

  async getAllImplantsForSearch(procedureIds) {
    const only = procedureFilter('procedure_id', procedureIds);
    const rows = await vault().active.select<Implant>(
      `SELECT id, procedure_id, surgeon_id, implant_name, size, detail FROM implants${only.where} ORDER BY rowid`,
      only.values,
    );
    return decryptRows(rows, IMPLANT_ENC_FIELDS);
  },
};
