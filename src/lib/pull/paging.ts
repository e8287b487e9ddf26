/**
 * Reading a cloud table page by page. The service caps every answer (hosted
 * backends at 1,000 rows, whatever was asked for), so a stage reads until the
 * service has nothing more, and never takes a short answer for the end.
 *
 * Pages follow the key (updated_at, id): a row changed while the stage reads
 * gets a newer stamp and so turns up again further on, and no row is skipped
 * by an offset that shifted under the reader. Rows of one stamp are walked by
 * id before the reader moves past the stamp, so a list pushed in one request
 * (many rows may share a stamp) is read whole whatever the cap.
 */

/** One page request; every condition is a plain AND of column filters. */
export interface PageRequest {
  table: string;
  ownerColumn: 'user_id' | 'workspace_id';
  owner: string;
  /** Further column = value conditions (one list of one procedure and surgeon). */
  match?: Readonly<Record<string, string>>;
  /** The columns to read (default all). */
  columns?: string;
  /** updated_at > this */
  stampAfter?: string;
  /** updated_at = this (with idAfter: the rest of one stamp) */
  stampEquals?: string;
  idAfter?: string;
  /** Offset paging for tables without id and stamp (the specialty pairs). */
  offset?: number;
  order: readonly string[];
  limit: number;
}

/** The cloud side of a pull: one page of rows, or a thrown error that ends the pull. */
export interface PullSource {
  page(req: PageRequest): Promise<Record<string, unknown>[]>;
}

/** Rows asked for per request; the service may answer fewer (its cap). */
export const PULL_PAGE_SIZE = 1000;

export interface ReadOptions {
  table: string;
  ownerColumn: 'user_id' | 'workspace_id';
  owner: string;
  /** Read only rows newer than this stamp (an incremental stage). */
  since?: string | null;
  match?: Readonly<Record<string, string>>;
  columns?: string;
  pageSize?: number;
}

type Row = Record<string, unknown>;

const text = (v: unknown): string | null => (v === null || v === undefined ? null : String(v));

/**
 * Every row of the owner (newer than `since` when given), each id once in its
 * latest version read, in the order the service stamped them.
 */
export async function readStampedRows(source: PullSource, opts: ReadOptions): Promise<Row[]> {
  const limit = opts.pageSize ?? PULL_PAGE_SIZE;
  const base = { table: opts.table, ownerColumn: opts.ownerColumn, owner: opts.owner, match: opts.match, columns: opts.columns, limit };
  const byId = new Map<string, Row>();
  const keep = (rows: Row[]) => {
    for (const r of rows) {
      const id = text(r.id) ?? '';
      byId.delete(id); // a later version moves to the end
      byId.set(id, r);
    }
  };
  let stamp: string | null = opts.since ?? null;
  let lastId: string | null = null;
  for (;;) {
    // The rest of the current stamp, by id.
    while (stamp !== null && lastId !== null) {
      const rows = await source.page({ ...base, stampEquals: stamp, idAfter: lastId, order: ['id'] });
      if (rows.length === 0) break;
      keep(rows);
      lastId = text(rows[rows.length - 1].id);
    }
    const rows = await source.page({ ...base, ...(stamp !== null ? { stampAfter: stamp } : {}), order: ['updated_at', 'id'] });
    if (rows.length === 0) break;
    keep(rows);
    const last = rows[rows.length - 1];
    const nextStamp = text(last.updated_at);
    if (nextStamp === null) {
      throw new Error(`The cloud table ${opts.table} answered a row without updated_at; it cannot be read in pages.`);
    }
    stamp = nextStamp;
    lastId = text(last.id);
  }
  return [...byId.values()];
}

/** Every row of a table without id or stamp, by offset in a fixed order. */
export async function readAllByOffset(
  source: PullSource,
  opts: Omit<ReadOptions, 'since'> & { order: readonly string[] },
): Promise<Row[]> {
  const limit = opts.pageSize ?? PULL_PAGE_SIZE;
  const out: Row[] = [];
  for (;;) {
    const rows = await source.page({
      table: opts.table,
      ownerColumn: opts.ownerColumn,
      owner: opts.owner,
      offset: out.length,
      order: opts.order,
      limit,
    });
    if (rows.length === 0) break;
    out.push(...rows);
  }
  return out;
}

/** The structural part of the cloud client a pull reads through (supabase-js's query builder). */
export interface QueryClient {
  from(table: string): { select(columns?: string): FilterChain };
}
interface FilterChain extends PromiseLike<{ data: unknown; error: unknown }> {
  eq(column: string, value: string): FilterChain;
  gt(column: string, value: string): FilterChain;
  order(column: string, options: { ascending: boolean }): FilterChain;
  range(from: number, to: number): FilterChain;
}

/** A cloud error as the message the pull logs. */
export function cloudErrorMessage(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e) return String((e as { message: unknown }).message);
  return String(e);
}

/** Reads pages through the cloud client's REST interface. */
export function cloudPullSource(client: QueryClient): PullSource {
  return {
    async page(req) {
      let q = client.from(req.table).select(req.columns ?? '*').eq(req.ownerColumn, req.owner);
      for (const [col, value] of Object.entries(req.match ?? {})) q = q.eq(col, value);
      if (req.stampAfter !== undefined) q = q.gt('updated_at', req.stampAfter);
      if (req.stampEquals !== undefined) q = q.eq('updated_at', req.stampEquals);
      if (req.idAfter !== undefined) q = q.gt('id', req.idAfter);
      for (const col of req.order) q = q.order(col, { ascending: true });
      const from = req.offset ?? 0;
      const { data, error } = await q.range(from, from + req.limit - 1);
      if (error) {
        throw new Error(`${req.table}: ${cloudErrorMessage(error)}`, { cause: error });
      }
      return Array.isArray(data) ? (data as Record<string, unknown>[]) : [];
    },
  };
}
