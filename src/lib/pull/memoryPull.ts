/**
 * The pull outside the desktop shell. There is no vault there, only the
 * page's in-memory data set, which opens on the sample library: once an
 * account is signed in, its cloud library (specialties, procedures, surgeons
 * with their specialties, shared content, preferences, steps, case carts and
 * implants) takes the sample's place. An account with no specialty and no
 * procedure in the cloud keeps the sample. Files stay in the cloud; the page
 * opens them from their stored objects.
 */
import { replaceMemoryLibrary, type MemoryLibrary, type MemoryOverride } from '../../db/memory';
import { overrideJsonValues } from '../../db/repo/preferences';
import type { Implant, Instrument, Procedure, ProcedureStep, Subspecialty, Surgeon } from '../../db/types';
import { isTombstone, reconcile, reconcileLists, type PulledTable, type RemoteRow, type VaultWrite } from '../reconcile';
import { readAllByOffset, readStampedRows, type PullSource } from './paging';

const nothingPending = () => false;
const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const num = (v: unknown) => (typeof v === 'number' ? v : Number(v) || 0);

function parsedList(v: unknown): unknown[] {
  if (Array.isArray(v)) return v;
  try {
    const parsed: unknown = JSON.parse(text(v) || '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The live rows of a table as vault values, each with its id. */
function liveRows(table: PulledTable, rows: readonly RemoteRow[]): (VaultWrite & { id: string })[] {
  return rows.flatMap((remote) => {
    const r = reconcile(table, remote, nothingPending);
    return r.action === 'write' ? [{ ...r.row, id: String(remote.id), procedure_id: remote.procedure_id, surgeon_id: remote.surgeon_id } as VaultWrite & { id: string }] : [];
  });
}

/** The lists of a list table by "<procedureId>__<surgeonId>", in list order. */
function lists<T>(table: 'procedure_steps' | 'implants' | 'instruments', rows: readonly RemoteRow[], make: (row: VaultWrite, k: number) => T): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const g of reconcileLists(table, rows, nothingPending)) {
    if (g.action !== 'replace' || g.group.rows.length === 0) continue;
    out.set(`${g.group.procedureId}__${g.group.surgeonId}`, g.group.rows.map(make));
  }
  return out;
}

/**
 * Reads the account's cloud library and puts it in place of the page's data
 * set. True when it replaced the data set, false when the account has no
 * library in the cloud (the sample stays). Rejects when a read fails, and
 * then nothing is changed.
 */
export async function pullIntoMemoryVault(userId: string, source: PullSource): Promise<boolean> {
  const read = (table: string) => readStampedRows(source, { table, ownerColumn: 'user_id', owner: userId, since: null }) as Promise<RemoteRow[]>;
  const [subRows, procRows, surgeonRows, sharedRows, overrideRows, stepRows, implantRows, instrumentRows, pairRows] = await Promise.all([
    read('sync_subspecialties'),
    read('sync_procedures'),
    read('sync_surgeons'),
    read('sync_procedure_shared'),
    read('sync_procedure_overrides'),
    read('sync_procedure_steps'),
    read('sync_implants'),
    read('sync_instruments'),
    readAllByOffset(source, { table: 'sync_surgeon_subspecialties', ownerColumn: 'user_id', owner: userId, order: ['surgeon_id', 'subspecialty_id'] }),
  ]);

  const subspecialties: Subspecialty[] = liveRows('subspecialties', subRows)
    .map((r) => ({ id: r.id, name: text(r.name), sort_order: num(r.sort_order) }))
    .sort((a, b) => a.sort_order - b.sort_order);
  const order = new Map(subspecialties.map((s, k) => [s.id, k]));
  const nameOf = new Map(subspecialties.map((s) => [s.id, s.name]));
  // As the vault loads them: a procedure whose specialty is missing is left out.
  const procedures: Procedure[] = liveRows('procedures', procRows)
    .filter((r) => order.has(text(r.subspecialty_id)))
    .map((r) => ({
      id: r.id,
      subspecialty_id: text(r.subspecialty_id),
      name: text(r.name),
      subspecialty_name: nameOf.get(text(r.subspecialty_id)) ?? '',
      cpt_codes: text(r.cpt_codes) || '[]',
      sort_order: num(r.sort_order),
      ...(r.body_part === null ? {} : { body_part: text(r.body_part) }),
    }))
    .sort((a, b) => order.get(a.subspecialty_id)! - order.get(b.subspecialty_id)! || (a.sort_order ?? 0) - (b.sort_order ?? 0));
  if (subspecialties.length === 0 && procedures.length === 0) return false;

  const specialtiesOf = new Map<string, string[]>();
  for (const p of pairRows as RemoteRow[]) {
    if (isTombstone(p)) continue;
    const list = specialtiesOf.get(text(p.surgeon_id)) ?? [];
    list.push(text(p.subspecialty_id));
    specialtiesOf.set(text(p.surgeon_id), list);
  }
  const surgeons: Surgeon[] = liveRows('surgeons', surgeonRows).map((r) => ({
    id: r.id,
    name: text(r.name),
    role: text(r.role) || 'surgeon',
    primary_specialty_id: r.primary_specialty_id === null ? null : text(r.primary_specialty_id),
    subspecialty_ids: specialtiesOf.get(r.id) ?? [],
  }));

  const shared: MemoryLibrary['shared'] = new Map(
    liveRows('procedure_shared', sharedRows).map((r) => [
      r.id,
      {
        overview: text(r.overview),
        indications: text(r.indications),
        contraindications: text(r.contraindications),
        anatomy: text(r.anatomy),
        general_notes: text(r.general_notes),
        evidence_notes: text(r.evidence_notes),
        evidence: parsedList(r.evidence) as never,
        video_links: parsedList(r.video_links) as never,
      },
    ]),
  );

  const overrides = new Map<string, MemoryOverride>();
  for (const r of liveRows('procedure_overrides', overrideRows)) {
    const proc = text(r.procedure_id);
    const surgeon = text(r.surgeon_id);
    if (!proc || !surgeon) continue;
    let json: ReturnType<typeof overrideJsonValues>;
    try {
      json = overrideJsonValues(r);
    } catch {
      json = overrideJsonValues({});
    }
    const { id: _id, procedure_id: _p, surgeon_id: _s, ...fields } = r;
    overrides.set(`${proc}__${surgeon}`, { ...fields, ...json } as MemoryOverride); // rows come oldest first: the later one stands
  }

  const steps = lists<ProcedureStep>('procedure_steps', stepRows, (r, k) => ({
    step_number: k + 1,
    step_text: text(r.step_text),
    is_critical: num(r.is_critical),
    comment: text(r.comment),
    is_highlighted: num(r.is_highlighted),
  }));
  let rowId = 0;
  const implants = lists<Implant>('implants', implantRows, (r) => ({
    id: ++rowId,
    implant_name: text(r.implant_name),
    size: text(r.size),
    detail: text(r.detail),
    sort_order: num(r.sort_order),
  }));
  const instruments = lists<Instrument>('instruments', instrumentRows, (r) => ({
    id: ++rowId,
    name: text(r.name),
    category: text(r.category),
    vendor: text(r.vendor),
    notes: text(r.notes),
    sort_order: num(r.sort_order),
    is_custom: 0,
  }));

  replaceMemoryLibrary({ subspecialties, procedures, surgeons, shared, overrides, steps, implants, instruments });
  return true;
}
