/**
 * The list stages: a surgeon's specialty pairs, and per procedure and surgeon
 * the steps, implants and instruments. A list is applied whole: the cloud's
 * live rows replace the local list, and a list the cloud holds only as
 * tombstones (cleared on another device) empties the local one. A list
 * with a local change still waiting, or one this device changed later than
 * any of its cloud rows was written (a save pushed while the pull read), is
 * left as it is here.
 */
import { IMPLANT_ENC_FIELDS, STEP_ENC_FIELDS } from '../../db/crypto';
import {
  pendingKeyOf,
  isTombstone,
  reconcileLists,
  reconcilePairs,
  type ListGroup,
  type RemotePair,
  type VaultWrite,
} from '../reconcile';
import { activeVault, contentKey, encryptPulledRow, inBatches, type LocalTx } from './local';
import { readAllByOffset } from './paging';
import { readStage, scopedCloudTable, type StageContext } from './stages';

export async function pullSurgeonSubspecialties(ctx: StageContext): Promise<void> {
  const pairs = (await readAllByOffset(ctx.source, {
    table: scopedCloudTable(ctx.scope, 'sync_surgeon_subspecialties'),
    ownerColumn: ctx.ownerColumn,
    owner: ctx.owner,
    order: ['surgeon_id', 'subspecialty_id'],
    pageSize: ctx.pageSize,
  })) as unknown as RemotePair[];
  // Every live cloud surgeon: one whose pairs were all removed has none left in the pair table.
  const surgeons = await readStage(ctx, 'sync_surgeons', { full: true, columns: 'id,deleted,updated_at' });
  const live = surgeons.filter((s) => !isTombstone(s)).map((s) => String(s.id));

  const vault = activeVault();
  const localSurgeons = new Set((await vault.select<{ id: string }>('SELECT id FROM surgeons')).map((r) => r.id));
  const localPairs = new Map<string, string[]>();
  for (const p of await vault.select<{ surgeon_id: string; subspecialty_id: string }>(
    'SELECT surgeon_id, subspecialty_id FROM surgeon_subspecialties',
  )) {
    const list = localPairs.get(p.surgeon_id) ?? [];
    list.push(p.subspecialty_id);
    localPairs.set(p.surgeon_id, list);
  }
  const same = (a: string[], b: string[]) => a.length === b.length && [...a].sort().join('\n') === [...b].sort().join('\n');
  const changed = reconcilePairs(pairs, live, ctx.pending).filter(
    (g) => g.action === 'replace' && localSurgeons.has(g.surgeonId) && !same(g.subspecialtyIds, localPairs.get(g.surgeonId) ?? []),
  );
  await inBatches(changed, async (tx, g) => {
    await tx.execute('DELETE FROM surgeon_subspecialties WHERE surgeon_id = ?', [g.surgeonId]);
    for (const sub of g.subspecialtyIds) {
      await tx.tryExecute('INSERT OR IGNORE INTO surgeon_subspecialties (surgeon_id, subspecialty_id) VALUES (?, ?)', [g.surgeonId, sub]);
    }
  });
}

type ListTable = 'procedure_steps' | 'implants' | 'instruments';

/**
 * Reads a list table whole, tombstones included (a list cleared on another
 * device has only those left), and replaces each local list the cloud holds —
 * unless a local edit of it is still waiting or later than the cloud's (see
 * the module note), or the local list already
 * equals the cloud's (`unchanged`, judged against the vault as it stood
 * before the stage), so an unchanged library costs no writes.
 */
async function pullLists(
  ctx: StageContext,
  table: string,
  local: ListTable,
  unchanged: (group: ListGroup) => Promise<boolean>,
  apply: (tx: LocalTx, group: ListGroup) => Promise<void>,
): Promise<void> {
  const rows = await readStage(ctx, table, { full: true });
  const groups = reconcileLists(local, rows, ctx.pending).flatMap((p) => (p.action === 'replace' ? [p.group] : []));
  // Compared all at once: the decryptions run side by side.
  const same = await Promise.all(groups.map(unchanged));
  await inBatches(
    groups.filter((_, k) => !same[k]),
    apply,
    {
      pendingIn: ctx.pendingIn,
      recordOf: (g) => ({ ...pendingKeyOf(local, { procedure_id: g.procedureId, surgeon_id: g.surgeonId }), stamps: g.stamps }),
    },
  );
}

const groupKey = (procedureId: unknown, surgeonId: unknown) => `${String(procedureId)}__${String(surgeonId)}`;

/** The vault rows of a list table by procedure and surgeon. */
async function localGroups<T extends { procedure_id: string; surgeon_id: string }>(sql: string): Promise<Map<string, T[]>> {
  const out = new Map<string, T[]>();
  for (const r of await activeVault().select<T>(sql)) {
    const k = groupKey(r.procedure_id, r.surgeon_id);
    const list = out.get(k) ?? [];
    list.push(r);
    out.set(k, list);
  }
  return out;
}

/** Two lists of content keys hold the same entries (a cloud key of null never matches). */
function sameEntries(a: (string | null)[], b: (string | null)[]): boolean {
  if (a.length !== b.length || a.includes(null) || b.includes(null)) return false;
  const x = [...a].sort();
  const y = [...b].sort();
  return x.every((v, k) => v === y[k]);
}

const STEP_COLS = ['step_number', 'step_text', 'is_critical', 'comment', 'is_highlighted', 'uid'] as const;

/**
 * The cloud steps a pass writes, numbered 1…n in list order: two devices may
 * each have added a step at one position, and both are kept.
 */
function stepsToWrite(g: ListGroup): VaultWrite[] {
  return g.rows.map((step, k) => ({ ...step, step_number: k + 1 }));
}

export async function pullSteps(ctx: StageContext): Promise<void> {
  const here = await localGroups<Record<string, unknown> & { procedure_id: string; surgeon_id: string }>(
    `SELECT procedure_id, surgeon_id, ${STEP_COLS.join(', ')} FROM procedure_steps`,
  );
  const unchanged = async (g: ListGroup) => {
    const steps = stepsToWrite(g);
    const local = here.get(groupKey(g.procedureId, g.surgeonId)) ?? [];
    return sameEntries(
      await Promise.all(steps.map((r) => contentKey(r, STEP_COLS, STEP_ENC_FIELDS, 'cloud'))),
      await Promise.all(local.map((r) => contentKey(r, STEP_COLS, STEP_ENC_FIELDS, 'vault'))),
    );
  };
  await pullLists(ctx, 'sync_procedure_steps', 'procedure_steps', unchanged, async (tx, g) => {
    const numbers: number[] = [];
    for (const step of stepsToWrite(g)) {
      const n = Number(step.step_number);
      const row = await encryptPulledRow(step, STEP_ENC_FIELDS, async () => {
        const byUid = step.uid
          ? await tx.select('SELECT * FROM procedure_steps WHERE procedure_id = ? AND surgeon_id = ? AND uid = ?', [g.procedureId, g.surgeonId, step.uid])
          : [];
        return (
          byUid[0] ??
          (await tx.select('SELECT * FROM procedure_steps WHERE procedure_id = ? AND surgeon_id = ? AND step_number = ?', [g.procedureId, g.surgeonId, n]))[0] ??
          null
        );
      });
      const ok = await tx.tryExecute(
        `INSERT INTO procedure_steps (procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted, uid)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)
         ON CONFLICT(procedure_id, surgeon_id, step_number) DO UPDATE SET
           step_text = excluded.step_text, is_critical = excluded.is_critical,
           comment = excluded.comment, is_highlighted = excluded.is_highlighted, uid = excluded.uid`,
        [g.procedureId, g.surgeonId, n, row.step_text, row.is_critical, row.comment, row.is_highlighted, step.uid ?? null],
      );
      if (ok) numbers.push(n);
    }
    // Local steps the cloud no longer has go (all of them for a cleared list), unless
    // none of the cloud's rows could be written here.
    if (g.rows.length > 0 && numbers.length === 0) return;
    await tx.tryExecute(
      `DELETE FROM procedure_steps WHERE procedure_id = ? AND surgeon_id = ?${numbers.length ? ` AND step_number NOT IN (${numbers.map(() => '?').join(', ')})` : ''}`,
      [g.procedureId, g.surgeonId, ...numbers],
    );
  });
}

const IMPLANT_COLS = ['implant_name', 'size', 'detail', 'sort_order', 'uid'] as const;

/**
 * Implants are replaced as a whole list (new rows, then the old ones go); a
 * list whose local rows already hold the cloud's keeps them, ids and all.
 */
export async function pullImplants(ctx: StageContext): Promise<void> {
  const here = await localGroups<Record<string, unknown> & { procedure_id: string; surgeon_id: string }>(
    `SELECT procedure_id, surgeon_id, ${IMPLANT_COLS.join(', ')} FROM implants`,
  );
  const unchanged = async (g: ListGroup) =>
    sameEntries(
      await Promise.all(g.rows.map((r) => contentKey(r, IMPLANT_COLS, IMPLANT_ENC_FIELDS, 'cloud'))),
      await Promise.all((here.get(groupKey(g.procedureId, g.surgeonId)) ?? []).map((r) => contentKey(r, IMPLANT_COLS, IMPLANT_ENC_FIELDS, 'vault'))),
    );
  await pullLists(ctx, 'sync_implants', 'implants', unchanged, async (tx, g) => {
    const old = (await tx.select<{ id: number }>('SELECT id FROM implants WHERE procedure_id = ? AND surgeon_id = ?', [g.procedureId, g.surgeonId])).map(
      (r) => r.id,
    );
    let written = 0;
    for (const item of g.rows) {
      const row = await encryptPulledRow(item, IMPLANT_ENC_FIELDS, async () => null);
      const ok = await tx.tryExecute('INSERT INTO implants (procedure_id, surgeon_id, implant_name, size, detail, sort_order, uid) VALUES (?, ?, ?, ?, ?, ?, ?)', [
        g.procedureId,
        g.surgeonId,
        row.implant_name,
        row.size,
        row.detail,
        row.sort_order,
        item.uid ?? null,
      ]);
      if (ok) written++;
    }
    if (g.rows.length > 0 && written === 0) return;
    for (const id of old) await tx.tryExecute('DELETE FROM implants WHERE id = ?', [id]);
  });
}

/**
 * A list is links to catalogue instruments found by name (the first of that
 * name), with their order. A list whose links already are the ones this pass
 * would make is left as it is.
 */
export async function pullInstruments(ctx: StageContext): Promise<void> {
  const vault = activeVault();
  const byName = new Map<string, number>();
  for (const r of await vault.select<{ id: number; name: string }>('SELECT id, name FROM instruments ORDER BY id DESC')) byName.set(String(r.name), r.id);
  const here = await localGroups<{ procedure_id: string; surgeon_id: string; instrument_id: number; sort_order: unknown; uid: unknown }>(
    'SELECT procedure_id, surgeon_id, instrument_id, sort_order, uid FROM procedure_instruments',
  );
  const unchanged = async (g: ListGroup) => {
    const want = new Map<number, string>();
    for (const item of g.rows) {
      const id = byName.get(String(item.name));
      if (id === undefined) return false; // the pass adds it to the catalogue
      want.set(id, `${String(item.sort_order)}\u0001${String(item.uid ?? '')}`);
    }
    const links = here.get(groupKey(g.procedureId, g.surgeonId)) ?? [];
    return links.length === want.size && links.every((l) => want.get(l.instrument_id) === `${String(l.sort_order)}\u0001${String(l.uid ?? '')}`);
  };
  await pullLists(ctx, 'sync_instruments', 'instruments', unchanged, async (tx, g) => {
    const linked: number[] = [];
    for (const item of g.rows) {
      let instrumentId = (await tx.select<{ id: number }>('SELECT id FROM instruments WHERE name = ? ORDER BY id LIMIT 1', [item.name]))[0]?.id;
      if (instrumentId === undefined) {
        const made = await tx.execute('INSERT INTO instruments (name, category, vendor, notes, is_custom) VALUES (?, ?, ?, ?, 1)', [
          item.name,
          item.category,
          item.vendor,
          item.notes,
        ]);
        instrumentId = made.lastInsertId;
      }
      const ok = await tx.tryExecute(
        `INSERT INTO procedure_instruments (procedure_id, surgeon_id, instrument_id, sort_order, uid) VALUES (?, ?, ?, ?, ?)
         ON CONFLICT(procedure_id, surgeon_id, instrument_id) DO UPDATE SET sort_order = excluded.sort_order, uid = excluded.uid`,
        [g.procedureId, g.surgeonId, instrumentId, item.sort_order, item.uid ?? null],
      );
      if (ok) linked.push(instrumentId);
    }
    // Cleared in the cloud: every link goes. Otherwise only when this pass linked something,
    // so a list whose rows all failed here is not wiped.
    if (g.rows.length > 0 && linked.length === 0) return;
    await tx.tryExecute(
      `DELETE FROM procedure_instruments WHERE procedure_id = ? AND surgeon_id = ?${linked.length ? ` AND instrument_id NOT IN (${linked.map(() => '?').join(', ')})` : ''}`,
      [g.procedureId, g.surgeonId, ...linked],
    );
  });
}
