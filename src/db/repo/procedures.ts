/** Specialties and the procedures filed under them, on the active vault. */
import type { Procedure, SortOrderItem, Subspecialty } from '../types';
import type { Statements } from './access';
import { vault } from './access';
import type { ProceduresRepo } from './contracts';
import { listText, nameValue, placeholders, requireText } from './sql';

/** Tables that record OR runs of a procedure; `history_log` only exists in vaults carried over from an earlier library. */
const SESSION_TABLES = ['or_sessions', 'history_log'] as const;

/** Per-procedure tables a specialty deletion clears, in this order, before the procedure rows go. */
const PROCEDURE_CHILD_TABLES = [
  'procedure_steps',
  'procedure_overrides',
  'procedure_instruments',
  'implants',
  'procedure_shared',
  'media',
] as const;

async function removeSessionRows(tx: Statements, procIds: string[]): Promise<void> {
  if (procIds.length === 0) return;
  let present: string[];
  try {
    const rows = await tx.select<{ name: string }>(
      `SELECT name FROM sqlite_master WHERE type = 'table' AND name IN (${placeholders(SESSION_TABLES.length)})`,
      [...SESSION_TABLES],
    );
    present = rows.map((r) => r.name);
  } catch {
    present = [];
  }
  for (const table of SESSION_TABLES) {
    if (!present.includes(table)) continue;
    await tx.execute(`DELETE FROM ${table} WHERE procedure_id IN (${placeholders(procIds.length)})`, procIds);
  }
}

/** Rows per UPDATE: two bound values each, well under SQLite's limit of bound values per statement. */
const SORT_ORDER_CHUNK = 5000;

/**
 * Sets `sort_order` of each listed row in one transaction, by one UPDATE … FROM
 * (VALUES …) statement (one per SORT_ORDER_CHUNK rows). An id listed twice
 * gets its last sort order, as when the items are written one after another.
 */
async function updateSortOrders(table: 'subspecialties' | 'procedures', items: SortOrderItem[], what: string): Promise<void> {
  if (!Array.isArray(items)) throw new Error(`The ${what} order must be a list.`);
  for (const item of items) {
    if (!item || typeof item.id !== 'string' || !Number.isFinite(item.sortOrder)) {
      throw new Error(`Every ${what} in the new order needs an id and a numeric sort order.`);
    }
  }
  const last = new Map(items.map(({ id, sortOrder }) => [id, sortOrder]));
  if (last.size === 0) return;
  const pairs = [...last];
  await vault().transaction(async (tx) => {
    for (let at = 0; at < pairs.length; at += SORT_ORDER_CHUNK) {
      const chunk = pairs.slice(at, at + SORT_ORDER_CHUNK);
      await tx.execute(
        `UPDATE ${table} SET sort_order = v.column2 FROM (VALUES ${chunk.map(() => '(?, ?)').join(', ')}) AS v WHERE ${table}.id = v.column1`,
        chunk.flat(),
      );
    }
  });
}

export const sqlProcedures: ProceduresRepo = {
  async getSubspecialties() {
    return vault().active.select<Subspecialty>('SELECT * FROM subspecialties ORDER BY sort_order');
  },

  async createSubspecialty({ id, name, sortOrder }) {
    await vault().active.execute('INSERT INTO subspecialties (id, name, sort_order) VALUES (?, ?, ?)', [
      requireText(id, 'specialty id'),
      nameValue(name, 'specialty name'),
      sortOrder ?? 0,
    ]);
  },

  async renameSubspecialty(subId, name) {
    await vault().active.execute('UPDATE subspecialties SET name = ? WHERE id = ?', [nameValue(name, 'specialty name'), subId]);
  },

  async batchUpdateSubspecialtySortOrder(items) {
    await updateSortOrders('subspecialties', items, 'specialty');
  },

  async deleteSubspecialty(subId) {
    // One transaction: a refusal or failure at any step leaves the specialty whole.
    await vault().transaction(async (tx) => {
      await tx.execute('UPDATE surgeons SET subspecialty_id = NULL WHERE subspecialty_id = ?', [subId]);
      await tx.execute('UPDATE surgeons SET primary_specialty_id = NULL WHERE primary_specialty_id = ?', [subId]);
      await tx.execute('DELETE FROM surgeon_subspecialties WHERE subspecialty_id = ?', [subId]);
      const procs = await tx.select<{ id: string }>('SELECT id FROM procedures WHERE subspecialty_id = ?', [subId]);
      const procIds = procs.map((p) => p.id);
      if (procIds.length > 0) {
        const inList = placeholders(procIds.length);
        for (const table of PROCEDURE_CHILD_TABLES) {
          await tx.execute(`DELETE FROM ${table} WHERE procedure_id IN (${inList})`, procIds);
        }
      }
      await removeSessionRows(tx, procIds);
      await tx.execute('DELETE FROM procedures WHERE subspecialty_id = ?', [subId]);
      await tx.execute('DELETE FROM subspecialties WHERE id = ?', [subId]);
    });
  },

  async getProcedures() {
    return vault().active.select<Procedure>(
      `SELECT p.*, s.name AS subspecialty_name
         FROM procedures p
         JOIN subspecialties s ON s.id = p.subspecialty_id
        ORDER BY s.sort_order, p.sort_order`,
    );
  },

  async getProcedure(procId) {
    const rows = await vault().active.select<Procedure>(
      `SELECT p.*, s.name AS subspecialty_name
         FROM procedures p
         JOIN subspecialties s ON s.id = p.subspecialty_id
        WHERE p.id = ?`,
      [procId],
    );
    return rows[0] ?? null;
  },

  async createProcedure({ id, subspecialtyId, name, cptCodes }) {
    await vault().active.execute('INSERT INTO procedures (id, subspecialty_id, name, cpt_codes) VALUES (?, ?, ?, ?)', [
      requireText(id, 'procedure id'),
      requireText(subspecialtyId, 'specialty of the procedure'),
      nameValue(name, 'procedure name'),
      listText(cptCodes, 'list of CPT codes'),
    ]);
  },

  async renameProcedure(procId, name) {
    await vault().active.execute("UPDATE procedures SET name = ?, updated_at = datetime('now') WHERE id = ?", [
      nameValue(name, 'procedure name'),
      procId,
    ]);
  },

  async updateProcedureBodyPart(procId, bodyPart) {
    await vault().active.execute('UPDATE procedures SET body_part = ? WHERE id = ?', [bodyPart ?? '', procId]);
  },

  async moveProcedureToSubspecialty(procId, newSubId) {
    // One statement, so the new sort order is read and written atomically.
    await vault().active.execute(
      `UPDATE procedures
          SET subspecialty_id = ?,
              sort_order = (SELECT COALESCE(MAX(sort_order), 0) + 10 FROM procedures WHERE subspecialty_id = ?)
        WHERE id = ?`,
      [requireText(newSubId, 'new specialty'), newSubId, procId],
    );
  },

  async batchUpdateProcedureSortOrder(items) {
    await updateSortOrders('procedures', items, 'procedure');
  },

  async deleteProcedure(procId) {
    await vault().transaction(async (tx) => {
      await removeSessionRows(tx, [procId]);
      await tx.execute('DELETE FROM procedures WHERE id = ?', [procId]);
    });
  },
};
