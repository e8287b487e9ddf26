/**
 * Remote rows (as the cloud tables answer them) are a type of their own until
 * `reconcile` turns one into the vault row a pull writes, or decides that the
 * pull leaves the local row alone.
 *
 * Tie-break: the cloud copy wins, row by row, with these exceptions —
 *   1. a record that has a local edit still waiting (a delayed edit of the
 *      store, or a queued outbox row), or one a field of which this device
 *      edited later than the cloud copy's edit of that field (a save pushed
 *      while the pull read), is never overwritten: the pull skips the row and
 *      its table's watermark stays below it, so it is read again;
 *   2. a cloud decrypt placeholder keeps the local value (see sync.ts);
 *   3. a deleted specialty that still holds local procedures is kept;
 *   4. local note attachments not yet uploaded are kept beside the cloud's;
 *   5. only the three pushed preferences are ever set from the cloud.
 * The edit stamps compared are hybrid logical clock stamps (src/lib/hlc.ts),
 * which the cloud also orders each field's writes by.
 */
import type { SqlValue } from '../db/native';

/** The columns every cloud sync row carries (the specialty pairs carry none of id, deleted, updated_at). */
export interface RemoteRowBase {
  id: string;
  deleted?: boolean | null;
  updated_at?: string | null;
  user_id?: string | null;
  workspace_id?: string | null;
  last_editor_id?: string | null;
}

/** A cloud row of any sync table: the base columns and that table's data columns. */
export type RemoteRow = RemoteRowBase & { readonly [column: string]: unknown };

/** A cloud specialty pair. */
export interface RemotePair {
  surgeon_id: string;
  subspecialty_id: string;
}

/** The local tables a pull writes, and the cloud table (without prefix) each one mirrors. */
export type PulledTable =
  | 'subspecialties'
  | 'procedures'
  | 'procedure_shared'
  | 'surgeons'
  | 'procedure_overrides'
  | 'procedure_steps'
  | 'implants'
  | 'instruments'
  | 'custom_sections'
  | 'note_sections'
  | 'note_pages'
  | 'media'
  | 'image_annotations'
  | 'document_annotations'
  | 'app_preferences'
  | 'or_sessions';

/** The values of one vault row as the pull writes them (local column -> value). */
export type VaultWrite = Record<string, SqlValue>;

type Default = SqlValue | ((row: RemoteRow) => SqlValue);
type Columns = Readonly<Record<string, Default>>;

const FLAG = (col: string) => (r: RemoteRow) => (r[col] ? 1 : 0);

/** Columns taken from the cloud row, each with its default for a missing value. */
export const PULLED_COLUMNS: Readonly<Record<PulledTable, Columns>> = {
  subspecialties: { name: '', sort_order: 0 },
  procedures: { subspecialty_id: '', name: '', cpt_codes: '[]', sort_order: 0, body_part: null },
  procedure_shared: {
    overview: '',
    indications: '',
    contraindications: '',
    anatomy: '',
    general_notes: '',
    evidence_notes: '',
    evidence: '[]',
    video_links: '[]',
  },
  surgeons: { name: '', role: 'surgeon', primary_specialty_id: null },
  procedure_overrides: {
    setup: '',
    draping: '',
    glove_size: '',
    gown_size: '',
    music: '',
    suture_preference: '',
    general_notes: '',
    operative_note: '',
    selected_position: '',
    tourniquet_sterile: '',
    xray_preop_notes: '',
    xray_intraop_notes: '',
    xray_postop_notes: '',
    table_type: '',
    imaging_notes: '',
    bump_type: '',
    positioning_extras: '',
    fluoroscopy: '',
    postop: '{}',
    pearls: '[]',
    custom_cpt: '[]',
    tourniquet: FLAG('tourniquet'),
    txa_used: FLAG('txa_used'),
    txa_predose: FLAG('txa_predose'),
    txa_enddose: FLAG('txa_enddose'),
  },
  procedure_steps: { step_number: 0, step_text: '', is_critical: FLAG('is_critical'), comment: '', is_highlighted: FLAG('is_highlighted') },
  implants: { implant_name: '', size: '', detail: '', sort_order: 0 },
  instruments: { name: '', category: '', vendor: '', notes: '', sort_order: 0 },
  custom_sections: { name: '', sort_order: 0, section_type: 'evidence', evidence: '[]', notes: '', video_links: '[]' },
  note_sections: { name: 'New Section', sort_order: 0 },
  note_pages: { section_id: '', title: 'Untitled', content: '{}', sort_order: 0, attachments: '[]' },
  media: {
    procedure_id: (r) => emptyToNull(r.procedure_id),
    custom_section_id: (r) => emptyToNull(r.custom_section_id),
    surgeon_id: (r) => emptyToNull(r.surgeon_id),
    storage_path: null,
    file_name: '',
    context: '',
    media_type: 'image',
    sort_order: 0,
    display_size: '120',
  },
  image_annotations: { layer_data: '{}' },
  document_annotations: { type: 'highlight', page: null, anchor: '{}', color: '#fde047', text: '' },
  app_preferences: { value: null },
  or_sessions: { procedure_id: '', surgeon_id: '', started_at: null, completed_at: null, steps_done: '[]', notes: '' },
};

function emptyToNull(v: unknown): SqlValue {
  return v === null || v === undefined || v === '' ? null : toSql(v);
}

function toSql(v: unknown): SqlValue {
  if (v === null || v === undefined) return null;
  if (typeof v === 'number' || typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 1 : 0;
  return JSON.stringify(v);
}

/** The browser-storage keys that pushes send and a pull may set; every other key is ignored. */
export const PULLED_PREFERENCE_KEYS: ReadonlySet<string> = new Set(['brisdel_theme', 'dovel_last_proc', 'dovel_last_surgeon']);

/** The outbox entity and key part under which a local change of this record would be queued. */
export function pendingKeyOf(table: PulledTable | 'surgeon_subspecialties', row: Record<string, unknown>): { entity: string; key: string } {
  const id = String(row.id ?? '');
  const pair = () => `${String(row.procedure_id ?? '')}__${String(row.surgeon_id ?? '')}`;
  switch (table) {
    case 'procedure_overrides':
    case 'procedure_steps':
    case 'implants':
    case 'instruments':
      return { entity: table, key: pair() };
    case 'surgeon_subspecialties':
      return { entity: table, key: String(row.surgeon_id ?? '') };
    case 'image_annotations':
      return { entity: table, key: String(row.media_id ?? id) };
    case 'app_preferences':
      return { entity: 'preferences', key: id };
    default:
      return { entity: table, key: id };
  }
}

/**
 * Answers whether a local change of a record is still waiting to be pushed,
 * or (given the cloud row's per-field edit stamps) whether this device edited
 * a field of it later than the cloud copy's edit of that field.
 */
export type PendingCheck = (entity: string, key: string, cloudStamps?: unknown) => boolean;

export type Reconciled =
  | { action: 'write'; row: VaultWrite }
  | { action: 'delete' }
  | { action: 'skip'; reason: 'pending-local-edit' | 'ignored-preference' | 'no-id' };

const isTombstone = (r: { deleted?: unknown }) => r.deleted === true || r.deleted === 1 || r.deleted === 'true';

/** The cloud row's values under the vault's columns, defaults filled in. */
export function vaultValues(table: PulledTable, remote: RemoteRow): VaultWrite {
  const out: VaultWrite = {};
  for (const [col, def] of Object.entries(PULLED_COLUMNS[table])) {
    if (typeof def === 'function') out[col] = def(remote);
    else {
      const v = remote[col];
      out[col] = v === null || v === undefined ? def : toSql(v);
    }
  }
  return out;
}

/**
 * The one road from a remote row to a vault row: what the pull does with it.
 * A tombstone deletes, a live row is written with its defaults, and the
 * exceptions of the tie-break rule above (1 and 5; 2 to 4 need the local row
 * and are applied where it is read) leave the local row alone.
 */
export function reconcile(table: PulledTable, remote: RemoteRow, pending: PendingCheck): Reconciled {
  if (remote.id === null || remote.id === undefined || String(remote.id) === '') return { action: 'skip', reason: 'no-id' };
  if (table === 'app_preferences' && !PULLED_PREFERENCE_KEYS.has(String(remote.id))) {
    return { action: 'skip', reason: 'ignored-preference' };
  }
  const { entity, key } = pendingKeyOf(table, remote);
  if (pending(entity, key, remote.field_stamps)) return { action: 'skip', reason: 'pending-local-edit' };
  if (isTombstone(remote)) return { action: 'delete' };
  return { action: 'write', row: vaultValues(table, remote) };
}

/** One list of one procedure and surgeon (steps, implants or instruments), from all its cloud rows. */
export interface ListGroup {
  procedureId: string;
  surgeonId: string;
  /** Live rows in list order; empty when the list was cleared (only tombstones are left). */
  rows: VaultWrite[];
  /**
   * The list's edit stamp in the cloud, as the pending check takes a record's
   * (`deleted`: the latest stamp of any of its rows, tombstones included);
   * absent when no row carries one (rows from before the stamps).
   */
  stamps?: { deleted: string };
}

/** The latest edit stamp a cloud row carries for any of its columns, or ''. */
function latestStampOf(row: RemoteRow): string {
  const stamps = row.field_stamps;
  let latest = '';
  if (stamps && typeof stamps === 'object' && !Array.isArray(stamps)) {
    for (const v of Object.values(stamps as Record<string, unknown>)) if (typeof v === 'string' && v > latest) latest = v;
  }
  return latest;
}

export type ReconciledGroup = { action: 'replace'; group: ListGroup } | { action: 'skip'; group: ListGroup; reason: 'pending-local-edit' };

/**
 * Groups a list table's cloud rows by procedure and surgeon. Groups come from
 * every row, tombstones included, so a list emptied on another device (only
 * tombstones left) empties here too. Live rows are ordered by `orderBy`.
 */
export function reconcileLists(
  table: 'procedure_steps' | 'implants' | 'instruments',
  remote: readonly RemoteRow[],
  pending: PendingCheck,
): ReconciledGroup[] {
  const orderBy = table === 'procedure_steps' ? 'step_number' : 'sort_order';
  const groups = new Map<string, { group: ListGroup; live: RemoteRow[]; latest: string }>();
  for (const r of remote) {
    const procedureId = String(r.procedure_id ?? '');
    const surgeonId = String(r.surgeon_id ?? '');
    if (!procedureId || !surgeonId) continue;
    const k = `${procedureId}__${surgeonId}`;
    let g = groups.get(k);
    if (!g) groups.set(k, (g = { group: { procedureId, surgeonId, rows: [] }, live: [], latest: '' }));
    if (!isTombstone(r)) g.live.push(r);
    const stamp = latestStampOf(r);
    if (stamp > g.latest) g.latest = stamp;
  }
  const out: ReconciledGroup[] = [];
  for (const { group, live, latest } of groups.values()) {
    // Items of one position (added on two devices) keep one order everywhere: by their id.
    const prefix = `${group.procedureId}__${group.surgeonId}__`;
    const uidOf = (r: RemoteRow) => {
      const id = String(r.id ?? '');
      return id.startsWith(prefix) && id.length > prefix.length ? id.slice(prefix.length) : null;
    };
    const byUid = (a: RemoteRow, b: RemoteRow) => {
      const x = uidOf(a) ?? '';
      const y = uidOf(b) ?? '';
      return x < y ? -1 : x > y ? 1 : 0;
    };
    live.sort((a, b) => Number(a[orderBy] ?? 0) - Number(b[orderBy] ?? 0) || byUid(a, b));
    group.rows = live.map((r) => ({ ...vaultValues(table, r), uid: uidOf(r) }));
    if (latest !== '') group.stamps = { deleted: latest };
    const { entity, key } = pendingKeyOf(table, { procedure_id: group.procedureId, surgeon_id: group.surgeonId });
    // A list this device changed later than any cloud row of it was written stays as it is here.
    out.push(pending(entity, key, group.stamps) ? { action: 'skip', group, reason: 'pending-local-edit' } : { action: 'replace', group });
  }
  return out;
}

/**
 * The specialty pairs per surgeon. The pair table has no tombstones, so a
 * surgeon whose pairs were all removed has no cloud row there: every live
 * cloud surgeon is a group, and one without pairs gets an empty list.
 */
export function reconcilePairs(
  pairs: readonly RemotePair[],
  cloudSurgeonIds: Iterable<string>,
  pending: PendingCheck,
): { surgeonId: string; subspecialtyIds: string[]; action: 'replace' | 'skip' }[] {
  const bySurgeon = new Map<string, string[]>();
  for (const id of cloudSurgeonIds) bySurgeon.set(id, []);
  for (const p of pairs) {
    const s = String(p.surgeon_id ?? '');
    if (!s) continue;
    const list = bySurgeon.get(s) ?? [];
    if (!list.includes(String(p.subspecialty_id))) list.push(String(p.subspecialty_id));
    bySurgeon.set(s, list);
  }
  return [...bySurgeon].map(([surgeonId, subspecialtyIds]) => ({
    surgeonId,
    subspecialtyIds,
    action: pending('surgeon_subspecialties', surgeonId) ? 'skip' : 'replace',
  }));
}

export { isTombstone };
