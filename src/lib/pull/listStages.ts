/**
 * The list stages: a surgeon's specialty pairs, and per procedure and surgeon
 * the steps, implants and instruments. A list is applied whole: the cloud's
 * live rows replace the local list, and a list the cloud holds only as
 * tombstones (cleared on another device) empties the local one.
 */
import { IMPLANT_ENC_FIELDS, STEP_ENC_FIELDS } from '../../db/crypto';
import {
  isTombstone,
  reconcileLists,
  reconcilePairs,
  type ListGroup,
  type RemotePair,
  type RemoteRow,
} from '../reconcile';
import { activeVault, encryptPulledRow, inBatches, type LocalTx } from './local';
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
 * The cloud rows of every list that changed since the table's watermark, each
 * list read whole (tombstones included). Without a watermark: the whole table.
 */
async function readChangedLists(ctx: StageContext, table: string): Promise<{ rows: RemoteRow[]; delta: RemoteRow[] }> {
  const delta = await readStage(ctx, table);
  if (ctx.marks.table(table).watermark === null) return { rows: delta, delta };
  const groups = new Map<string, Record<string, string>>();
  for (const r of delta) {
    const procedure_id = String(r.procedure_id ?? '');
    const surgeon_id = String(r.surgeon_id ?? '');
    if (procedure_id && surgeon_id) groups.set(`${procedure_id}__${surgeon_id}`, { procedure_id, surgeon_id });
  }
  const rows: RemoteRow[] = [];
  for (const match of groups.values()) rows.push(...(await readStage(ctx, table, { full: true, match })));
  return { rows, delta };
}

async function pullLists(
  ctx: StageContext,
  table: string,
  local: ListTable,
  apply: (tx: LocalTx, group: ListGroup) => Promise<void>,
): Promise<void> {
  const { rows, delta } = await readChangedLists(ctx, table);
  const plans = reconcileLists(local, rows, ctx.pending);
  const skipped = new Set(plans.filter((p) => p.action === 'skip').map((p) => `${p.group.procedureId}__${p.group.surgeonId}`));
  for (const r of delta) {
    const held = skipped.has(`${String(r.procedure_id ?? '')}__${String(r.surgeon_id ?? '')}`);
    if (held) ctx.marks.table(table).hold(r.updated_at);
    else ctx.marks.table(table).seen([r]);
  }
  // Encryption is done before each batch's transaction opens work on the vault.
  await inBatches(
    plans.filter((p) => p.action === 'replace').map((p) => p.group),
    apply,
  );
}

export async function pullSteps(ctx: StageContext): Promise<void> {
  await pullLists(ctx, 'sync_procedure_steps', 'procedure_steps', async (tx, g) => {
    const numbers: number[] = [];
    for (const step of g.rows) {
      const n = Number(step.step_number);
      if (!Number.isInteger(n) || numbers.includes(n)) continue;
      const row = await encryptPulledRow(step, STEP_ENC_FIELDS, async () =>
        (await tx.select('SELECT * FROM procedure_steps WHERE procedure_id = ? AND surgeon_id = ? AND step_number = ?', [g.procedureId, g.surgeonId, n]))[0] ??
        null,
      );
      const ok = await tx.tryExecute(
        `INSERT INTO procedure_steps (procedure_id, surgeon_id, step_number, step_text, is_critical, comment, is_highlighted)
         VALUES (?, ?, ?, ?, ?, ?, ?)
         ON CONFLICT(procedure_id, surgeon_id, step_number) DO UPDATE SET
           step_text = excluded.step_text, is_critical = excluded.is_critical,
           comment = excluded.comment, is_highlighted = excluded.is_highlighted`,
        [g.procedureId, g.surgeonId, n, row.step_text, row.is_critical, row.comment, row.is_highlighted],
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

export async function pullImplants(ctx: StageContext): Promise<void> {
  await pullLists(ctx, 'sync_implants', 'implants', async (tx, g) => {
    const old = (await tx.select<{ id: number }>('SELECT id FROM implants WHERE procedure_id = ? AND surgeon_id = ?', [g.procedureId, g.surgeonId])).map(
      (r) => r.id,
    );
    let written = 0;
    for (const item of g.rows) {
      const row = await encryptPulledRow(item, IMPLANT_ENC_FIELDS, async () => null);
      const ok = await tx.tryExecute('INSERT INTO implants (procedure_id, surgeon_id, implant_name, size, detail, sort_order) VALUES (?, ?, ?, ?, ?, ?)', [
        g.procedureId,
        g.surgeonId,
        row.implant_name,
        row.size,
        row.detail,
        row.sort_order,
      ]);
      if (ok) written++;
    }
    if (g.rows.length > 0 && written === 0) return;
    for (const id of old) await tx.tryExecute('DELETE FROM implants WHERE id = ?', [id]);
  });
}

export async function pullInstruments(ctx: StageContext): Promise<void> {
  await pullLists(ctx, 'sync_instruments', 'instruments', async (tx, g) => {
    const linked: number[] = [];
    for (const item of g.rows) {
      let instrumentId = (await tx.select<{ id: number }>('SELECT id FROM instruments WHERE name = ? LIMIT 1', [item.name]))[0]?.id;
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
        `INSERT INTO procedure_instruments (procedure_id, surgeon_id, instrument_id, sort_order) VALUES (?, ?, ?, ?)
         ON CONFLICT(procedure_id, surgeon_id, instrument_id) DO UPDATE SET sort_order = excluded.sort_order`,
        [g.procedureId, g.surgeonId, instrumentId, item.sort_order],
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
