/**
 * Test helper: cloud sync tables in memory, answering the pull's page
 * requests the way the service does — stamps that grow per owner, a row cap
 * on every answer, tombstones kept — with a controlled clock and a hook that
 * runs between two page reads (a write landing while a pull runs).
 */
import type { PageRequest, PullSource } from '../pull/paging';

type Row = Record<string, unknown>;

export interface MemoryCloud extends PullSource {
  /**
   * Inserts or updates rows by (owner, id) and stamps them, as an upsert does (`oneStamp`: all with one stamp;
   * `stampAt`: this stamp, as a write straight into the database with an old `updated_at` would).
   */
  upsert(table: string, rows: Row[], opts?: { oneStamp?: boolean; stampAt?: string }): void;
  /** Tombstones rows by id. */
  tombstone(table: string, owner: Row, ids: string[]): void;
  /** Replaces a surgeon's specialty pairs (the pair table has no id or stamp). */
  setPairs(table: string, owner: Row, surgeonId: string, subspecialtyIds: string[]): void;
  rows(table: string): Row[];
  /** Page requests answered so far. */
  readonly requests: PageRequest[];
  /** Called before each page is answered. */
  beforePage: ((req: PageRequest) => void | Promise<void>) | null;
  /** Largest number of rows in one answer. */
  cap: number;
}

/** A stamp clock: microseconds since a fixed start, always growing. */
function stampClock(startMs: number) {
  let micros = BigInt(startMs) * 1000n;
  return () => {
    micros += 1000n + BigInt(Math.floor(Math.random() * 5));
    const ms = Number(micros / 1000n);
    const frac = String(micros % 1_000_000n).padStart(6, '0');
    const iso = new Date(ms).toISOString().slice(0, 19);
    return `${iso}.${frac}+00:00`;
  };
}

const ownerKey = (r: Row) => String(r.user_id ?? r.workspace_id ?? '');

export function createMemoryCloud(opts: { cap?: number; startMs?: number } = {}): MemoryCloud {
  const tables = new Map<string, Row[]>();
  const nextStamp = stampClock(opts.startMs ?? Date.UTC(2026, 0, 1));
  const table = (name: string) => {
    let t = tables.get(name);
    if (!t) tables.set(name, (t = []));
    return t;
  };
  const requests: PageRequest[] = [];

  const cloud: MemoryCloud = {
    cap: opts.cap ?? 1000,
    beforePage: null,
    requests,
    upsert(name, rows, o = {}) {
      const t = table(name);
      const shared = o.stampAt ?? (o.oneStamp ? nextStamp() : null);
      for (const r of rows) {
        const at = t.findIndex((x) => ownerKey(x) === ownerKey(r) && x.id === r.id);
        const row = { deleted: false, ...r, updated_at: shared ?? nextStamp() };
        if (at >= 0) t[at] = { ...t[at], ...row };
        else t.push(row);
      }
    },
    tombstone(name, owner, ids) {
      const t = table(name);
      for (const x of t) {
        if (ownerKey(x) === ownerKey(owner) && ids.includes(String(x.id))) Object.assign(x, { deleted: true, updated_at: nextStamp() });
      }
    },
    setPairs(name, owner, surgeonId, ids) {
      const t = table(name).filter((x) => !(ownerKey(x) === ownerKey(owner) && x.surgeon_id === surgeonId));
      for (const s of ids) t.push({ ...owner, surgeon_id: surgeonId, subspecialty_id: s });
      tables.set(name, t);
    },
    rows: (name) => table(name).map((r) => ({ ...r })),
    async page(req) {
      requests.push(req);
      await cloud.beforePage?.(req);
      const micros = (s: unknown) => {
        const m = /^(.*)\.(\d{6})\+00:00$/.exec(String(s));
        return m ? BigInt(Date.parse(`${m[1]}Z`)) * 1000n + BigInt(m[2]) : -1n;
      };
      let rows = table(req.table).filter((r) => String(r[req.ownerColumn]) === req.owner);
      for (const [c, v] of Object.entries(req.match ?? {})) rows = rows.filter((r) => String(r[c]) === v);
      if (req.stampAfter !== undefined) rows = rows.filter((r) => micros(r.updated_at) > micros(req.stampAfter));
      if (req.stampEquals !== undefined) rows = rows.filter((r) => micros(r.updated_at) === micros(req.stampEquals));
      if (req.idAfter !== undefined) rows = rows.filter((r) => String(r.id) > req.idAfter!);
      rows.sort((a, b) => {
        for (const c of req.order) {
          const x = c === 'updated_at' ? micros(a[c]) : String(a[c]);
          const y = c === 'updated_at' ? micros(b[c]) : String(b[c]);
          if (x < y) return -1;
          if (x > y) return 1;
        }
        return 0;
      });
      const from = req.offset ?? 0;
      return rows.slice(from, from + Math.min(req.limit, cloud.cap)).map((r) => ({ ...r }));
    },
  };
  return cloud;
}
