/**
 * Read-only looks at the cloud copy of a scope, without pulling it: the
 * template import, the specialty delete and the publish dialog use them.
 * Nothing here rejects: a failure is warned under "[cloudPeek]" and answers
 * an empty result.
 */
import type { SupabaseClient } from '@supabase/supabase-js';
import type { VaultScope } from '../db';
import { getCloudClient } from './cloud';

const TAG = '[cloudPeek]';

type Row = Record<string, unknown>;
/** Adds conditions to a peek's query (for example `.eq('procedure_id', id)`). */
export type PeekRefinement = <Q extends { eq(column: string, value: unknown): Q }>(query: Q) => Q;

/** The cloud table of a scope for a personal table name ("sync_x" becomes "ws_x" in a workspace). */
export function peekTableName(scope: VaultScope, table: string): string {
  return scope.kind === 'workspace' ? table.replace(/^sync_/, 'ws_') : table;
}

export async function peekCloudRows<T extends Row = Row>(
  scope: VaultScope,
  table: string,
  refine?: PeekRefinement,
  c?: SupabaseClient,
): Promise<T[]> {
  try {
    const name = peekTableName(scope, table);
    let query = (c ?? getCloudClient()).from(name).select('*').eq('deleted', false);
    if (scope.kind === 'workspace') {
      if (!scope.workspaceId) return [];
      query = query.eq('workspace_id', scope.workspaceId);
    }
    if (refine) query = refine(query);
    const { data, error } = await query;
    if (error) {
      console.warn(TAG, table, error.message);
      return [];
    }
    return (data ?? []) as T[];
  } catch (e) {
    console.warn(TAG, table, e instanceof Error ? e.message : String(e));
    return [];
  }
}

const norm = (text: unknown) => (typeof text === 'string' ? text.trim().toLowerCase() : '');

export async function peekCloudProcedures(scope: VaultScope, subspecialtyId: string, c?: SupabaseClient): Promise<{ id: string; name: string }[]> {
  const rows = await peekCloudRows<{ id: string; name: string }>(scope, 'sync_procedures', (q) => q.eq('subspecialty_id', subspecialtyId), c);
  return rows.map((r) => ({ id: r.id, name: r.name }));
}

export async function findCloudSubspecialtyByName(scope: VaultScope, name: string, c?: SupabaseClient): Promise<{ id: string; name: string } | null> {
  const wanted = norm(name);
  if (!wanted) return null;
  const rows = await peekCloudRows<{ id: string; name: string }>(scope, 'sync_subspecialties', undefined, c);
  const hit = rows.find((r) => norm(r.name) === wanted);
  return hit ? { id: hit.id, name: hit.name } : null;
}

export interface SurgeonPreferencePeek {
  procId: string | null;
  bySurgeon: Record<string, { override: Row | null; photoStoragePath: string | null }>;
}

/** The cloud preference rows of the named surgeons for the procedure of that name. */
export async function peekCloudSurgeonPreferences(
  scope: VaultScope,
  procedureName: string,
  surgeonNames: string[],
  c?: SupabaseClient,
): Promise<SurgeonPreferencePeek> {
  const empty: SurgeonPreferencePeek = { procId: null, bySurgeon: {} };
  const wantedProc = norm(procedureName);
  const wanted = new Set((surgeonNames ?? []).map(norm).filter((n) => n !== ''));
  if (!wantedProc || wanted.size === 0) return empty;
  const procs = await peekCloudRows<{ id: string; name: string }>(scope, 'sync_procedures', undefined, c);
  const proc = procs.find((p) => norm(p.name) === wantedProc);
  if (!proc) return empty;
  const [overrides, surgeons, photos] = await Promise.all([
    peekCloudRows(scope, 'sync_procedure_overrides', (q) => q.eq('procedure_id', proc.id), c),
    peekCloudRows<{ id: string; name: string }>(scope, 'sync_surgeons', undefined, c),
    peekCloudRows(scope, 'sync_media', (q) => q.eq('context', 'surgeon_photo'), c),
  ]);
  const bySurgeon: SurgeonPreferencePeek['bySurgeon'] = {};
  for (const s of surgeons) {
    const key = norm(s.name);
    if (!wanted.has(key)) continue;
    const override = overrides.find((o) => o.surgeon_id === s.id) ?? null;
    const photo = photos.find((m) => m.surgeon_id === s.id);
    bySurgeon[key] = { override, photoStoragePath: typeof photo?.storage_path === 'string' && photo.storage_path ? photo.storage_path : null };
  }
  return { procId: proc.id, bySurgeon };
}
