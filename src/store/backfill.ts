/**
 * The one-time full push of a vault: every local row is queued once per
 * account and device, so a library made before the first sign-in (or before
 * sync existed) reaches the cloud.
 *
 * A local row whose name the cloud already holds under another id is left
 * local-only, with everything that hangs off it, so the cloud never gets a
 * second specialty, procedure or surgeon of one name. The backfill stops,
 * unfinished and not marked done, when the open vault changes under it; it is
 * marked done only when every queuing succeeded. Outside the desktop shell
 * there is no outbox (a change would be pushed at once) and the in-memory
 * vault holds the sample library: nothing is queued and nothing is marked.
 */
import {
  getActiveScope,
  getAllDocumentAnnotations,
  getAllImageAnnotations,
  getAllImplantsForProcedure,
  getAllInstrumentsForProcedure,
  getAllNotePages,
  getAllOrSessions,
  getAllOverridesForProcedure,
  getAllStepsForProcedure,
  getCustomSections,
  getMediaForCustomSection,
  getNoteSections,
  getProcedures,
  getSharedContentFull,
  getSubspecialties,
  getSurgeons,
  isDesktopShell,
  type VaultScope,
} from '../db';
import { getCloudClient } from '../lib/cloud';
import { queueDocumentAnnotationPush, queueImageAnnotationPush, queueMediaPush } from '../lib/media';
import { enqueue } from '../lib/outbox';
import { cloudPullSource, readAllByOffset, type QueryClient } from '../lib/pull/paging';
import { readStorage, writeStorage } from './browserStorage';
import { failureText } from './environment';
import type { StoreSlice } from './types';

export const backfillDoneKey = (accountId: string) => `brisdel_full_backfill_v6_${accountId}`;
const PREFERENCE_KEYS = ['brisdel_theme', 'dovel_last_proc', 'dovel_last_surgeon'] as const;

export interface BackfillActions {
  /** Queues a push of every local row of the open vault; true when every queuing succeeded. */
  _pushFullBackfill(accountId: string): Promise<boolean>;
  /** The same, once per account and device. */
  _pushFullBackfillOnce(accountId: string): Promise<void>;
}

declare module './types' {
   
  interface StoreActions extends BackfillActions {}
}

class VaultChanged extends Error {
  constructor() {
    super('The open vault changed during the backfill; it will run again.');
  }
}

type Named = { id: string; name?: string | null };
const nameKey = (name: unknown) => (typeof name === 'string' ? name.trim().toLowerCase() : '');

/** The id and name of every live cloud row of a table of the open scope. */
async function cloudNames(scope: VaultScope, accountId: string, table: string): Promise<Named[]> {
  const inProgram = scope.kind === 'workspace';
  const rows = await readAllByOffset(cloudPullSource(getCloudClient() as unknown as QueryClient), {
    table: inProgram ? table.replace(/^sync_/, 'ws_') : table,
    ownerColumn: inProgram ? 'workspace_id' : 'user_id',
    owner: inProgram ? (scope.workspaceId ?? '') : accountId,
    match: { deleted: 'false' },
    columns: 'id, name',
    order: ['id'],
  });
  return rows.map((r) => ({ id: String(r.id), name: typeof r.name === 'string' ? r.name : null }));
}

/** The rows to push: a row is skipped when the cloud lacks its id but has its name under another id. */
function keepRows<T extends Named>(local: T[], cloud: Named[]): { kept: T[]; skipped: number } {
  const ids = new Set(cloud.map((c) => c.id));
  const names = new Set(cloud.map((c) => nameKey(c.name)).filter((n) => n !== ''));
  const kept = local.filter((row) => ids.has(row.id) || !names.has(nameKey(row.name)));
  return { kept, skipped: local.length - kept.length };
}

function groupBySurgeon<T extends { surgeon_id?: string }>(rows: T[], keep: Set<string>): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const row of rows) {
    const id = row.surgeon_id;
    if (!id || !keep.has(id)) continue;
    if (!out.has(id)) out.set(id, []);
    out.get(id)!.push(row);
  }
  return out;
}

function parseLayer(text: unknown): unknown {
  try {
    const v: unknown = typeof text === 'string' ? JSON.parse(text) : text;
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

async function runBackfill(accountId: string): Promise<void> {
  const scope = getActiveScope();
  const same = (s: VaultScope) => s.kind === scope.kind && s.workspaceId === scope.workspaceId;
  // Each queuing first checks that the vault it reads and writes is still the open one.
  const queue = async (entity: string, payload: Record<string, unknown>) => {
    if (!same(getActiveScope())) throw new VaultChanged();
    await enqueue(entity, 'push', { userId: accountId, ...payload });
  };
  const queued = async (push: () => Promise<boolean>) => {
    if (!same(getActiveScope())) throw new VaultChanged();
    await push();
  };

  const [specialties, procedures, surgeons, cloudSpecialties, cloudProcedures, cloudSurgeons] = await Promise.all([
    getSubspecialties(),
    getProcedures(),
    getSurgeons(),
    cloudNames(scope, accountId, 'sync_subspecialties'),
    cloudNames(scope, accountId, 'sync_procedures'),
    cloudNames(scope, accountId, 'sync_surgeons'),
  ]);
  const keptSpecialties = keepRows(specialties, cloudSpecialties);
  const keptProcedures = keepRows(procedures, cloudProcedures);
  const keptSurgeons = keepRows(surgeons, cloudSurgeons);
  const skipped = keptSpecialties.skipped + keptProcedures.skipped + keptSurgeons.skipped;
  if (skipped > 0) {
    console.warn(
      `[Selvane] Full backfill: skipped ${skipped} local row(s) that share a name with an existing cloud row under a different id (left local-only to avoid creating a duplicate).`,
    );
  }

  for (const row of keptSpecialties.kept) await queue('subspecialties', { row });
  for (const row of keptProcedures.kept) await queue('procedures', { row });
  for (const row of keptSurgeons.kept) {
    await queue('surgeons', { row });
    if (row.subspecialty_ids?.length) await queue('surgeon_subspecialties', { surgeonId: row.id, subspecialtyIds: row.subspecialty_ids });
  }

  const surgeonIds = new Set(keptSurgeons.kept.map((s) => s.id));
  for (const { id: procedureId } of keptProcedures.kept) {
    const [shared, overrides, steps, implants, instruments] = await Promise.all([
      getSharedContentFull(procedureId),
      getAllOverridesForProcedure(procedureId),
      getAllStepsForProcedure(procedureId),
      getAllImplantsForProcedure(procedureId),
      getAllInstrumentsForProcedure(procedureId),
    ]);
    if (shared) await queue('procedure_shared', { procedureId, fields: shared });
    for (const o of overrides) {
      if (o.surgeon_id && surgeonIds.has(o.surgeon_id)) await queue('procedure_overrides', { procedureId, surgeonId: o.surgeon_id, fields: o });
    }
    // Only lists with entries: an empty list push would tombstone a list another device made.
    const stepsBy = groupBySurgeon(steps, surgeonIds);
    const implantsBy = groupBySurgeon(implants, surgeonIds);
    const instrumentsBy = groupBySurgeon(instruments, surgeonIds);
    for (const surgeonId of surgeonIds) {
      const own = { procedureId, surgeonId };
      if (stepsBy.has(surgeonId)) await queue('procedure_steps', { ...own, steps: stepsBy.get(surgeonId) });
      if (implantsBy.has(surgeonId)) await queue('implants', { ...own, implants: implantsBy.get(surgeonId) });
      if (instrumentsBy.has(surgeonId)) await queue('instruments', { ...own, instruments: instrumentsBy.get(surgeonId) });
    }
  }

  const [sections, noteSections, notePages] = await Promise.all([getCustomSections(), getNoteSections(), getAllNotePages()]);
  for (const row of sections) await queue('custom_sections', { row });
  for (const row of noteSections) await queue('note_sections', { row });
  for (const row of notePages) await queue('note_pages', { row });
  for (const section of sections) {
    for (const media of await getMediaForCustomSection(section.id)) await queued(() => queueMediaPush(accountId, media.id));
  }
  for (const a of await getAllImageAnnotations()) {
    await queued(() => queueImageAnnotationPush(accountId, a.media_id, parseLayer(a.layer_data)));
  }
  // An annotation whose document is gone is left out (the queuing answers false).
  for (const a of await getAllDocumentAnnotations()) await queued(() => queueDocumentAnnotationPush(accountId, a.id));
  for (const row of await getAllOrSessions()) await queue('or_sessions', { row });
  for (const key of PREFERENCE_KEYS) {
    const value = readStorage(key);
    if (value !== null) await queue('preferences', { key, value });
  }
}

export const backfillActions: StoreSlice<BackfillActions> = (_set, get) => ({
  async _pushFullBackfill(accountId) {
    if (!isDesktopShell() || !accountId) return false;
    try {
      await runBackfill(accountId);
      return true;
    } catch (e) {
      console.warn('[Selvane] Full backfill enqueue failed:', failureText(e));
      return false;
    }
  },

  async _pushFullBackfillOnce(accountId) {
    if (!isDesktopShell() || !accountId) return;
    const key = backfillDoneKey(accountId);
    if (readStorage(key) === '1') return;
    if (await get()._pushFullBackfill(accountId)) writeStorage(key, '1');
  },
});
