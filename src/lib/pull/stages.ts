/**
 * The 17 stages of a pull, parents before children, and what the shared
 * stages need: the scope fixed when the pull began, one watermark tracker per table,
 * and the check for local edits still waiting.
 */
import type { VaultScope } from '../../db/vault';
import type { PendingCheck, PulledTable, RemoteRow } from '../reconcile';
import { readStampedRows, type PullSource } from './paging';
import type { PullMarks } from './watermark';
import type { LocalTx } from './local';

/**
 * W: rows newer than the table's watermark, which they raise. All: every row
 * of the table on every pull (tombstones included), with no watermark of its
 * own — a surgeon's pairs, preferences and lists are applied from the whole
 * cloud copy, so a local copy that drifted, or a cloud row whose stamp is
 * older than a watermark, is set right by the next pull.
 */
export type StageMode = 'W' | 'All';

export interface StageInfo {
  /** The personal cloud table; "ws_" stands for "sync_" in workspace scope. */
  table: string;
  local: PulledTable | 'surgeon_subspecialties';
  mode: StageMode;
  /** Has no workspace twin: reads nothing in workspace scope (but still counts for the progress). */
  personalOnly?: boolean;
}

export const PULL_STAGES: readonly StageInfo[] = [
  { table: 'sync_subspecialties', local: 'subspecialties', mode: 'W' },
  { table: 'sync_procedures', local: 'procedures', mode: 'W' },
  { table: 'sync_procedure_shared', local: 'procedure_shared', mode: 'W' },
  { table: 'sync_surgeons', local: 'surgeons', mode: 'W' },
  { table: 'sync_surgeon_subspecialties', local: 'surgeon_subspecialties', mode: 'All' },
  { table: 'sync_procedure_overrides', local: 'procedure_overrides', mode: 'All' },
  { table: 'sync_procedure_steps', local: 'procedure_steps', mode: 'All' },
  { table: 'sync_implants', local: 'implants', mode: 'All' },
  { table: 'sync_instruments', local: 'instruments', mode: 'All' },
  { table: 'sync_custom_sections', local: 'custom_sections', mode: 'W' },
  { table: 'sync_note_sections', local: 'note_sections', mode: 'W' },
  { table: 'sync_note_pages', local: 'note_pages', mode: 'W' },
  { table: 'sync_media', local: 'media', mode: 'W' },
  { table: 'sync_image_annotations', local: 'image_annotations', mode: 'W' },
  { table: 'sync_document_annotations', local: 'document_annotations', mode: 'W' },
  { table: 'sync_app_preferences', local: 'app_preferences', mode: 'W', personalOnly: true },
  { table: 'sync_or_sessions', local: 'or_sessions', mode: 'W', personalOnly: true },
];

export const PULL_STAGE_COUNT = PULL_STAGES.length;

/** The tables whose stages keep a watermark (the W stages). */
export const WATERMARKED_TABLES: ReadonlySet<string> = new Set(PULL_STAGES.filter((s) => s.mode === 'W').map((s) => s.table));

/** The progress after `done` stages: 0 to 99 (100 is reported only with `synced`). */
export function pullProgress(done: number): number {
  return Math.min(99, Math.round((done / PULL_STAGE_COUNT) * 100));
}

/** The cloud table of a stage in a scope. */
export function scopedCloudTable(scope: VaultScope, table: string): string {
  return scope.kind === 'workspace' && table.startsWith('sync_') ? `ws_${table.slice(5)}` : table;
}

/** Everything a stage reads and writes with. */
export interface StageContext {
  source: PullSource;
  scope: VaultScope;
  userId: string;
  ownerColumn: 'user_id' | 'workspace_id';
  owner: string;
  marks: PullMarks;
  /** Refreshed before each stage: the queued outbox rows and the store's delayed edits. */
  pending: PendingCheck;
  /** The same check read again through a batch's transaction, just before its writes. */
  pendingIn: (tx: LocalTx) => Promise<PendingCheck>;
  /** Specialty tombstones of stage 1, applied at the end of stage 2. */
  specialtyTombstones: string[];
  /** Page size of cloud reads (tests lower it). */
  pageSize?: number;
}

/** Reads a stage's rows: newer than its watermark (a W stage), or all of them (`full`). */
export function readStage(
  ctx: StageContext,
  table: string,
  opts: { full?: boolean; match?: Record<string, string>; columns?: string } = {},
): Promise<RemoteRow[]> {
  return readStampedRows(ctx.source, {
    table: scopedCloudTable(ctx.scope, table),
    ownerColumn: ctx.ownerColumn,
    owner: ctx.owner,
    since: opts.full ? null : ctx.marks.table(table).watermark,
    match: opts.match,
    columns: opts.columns,
    pageSize: ctx.pageSize,
  }) as Promise<RemoteRow[]>;
}
