// Runs SQL against a scratch database through psql child processes, the way
// selvane-cloud runs a client request: one transaction, SET LOCAL ROLE and the
// request's JWT claims, so row-level security decides.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

export interface SqlResult {
  ok: boolean;
  /** Last line of output parsed as JSON when the statement produced one. */
  rows: unknown;
  stdout: string;
  code?: string;
  message?: string;
}

/** A caller: an account id (authenticated), null for anon, or explicit claims. */
export type Caller = string | null | { claims: Record<string, unknown>; role?: string };

export function startCluster(port: number): string {
  const out = execFileSync(path.join(repoRoot, 'scripts', 'pg.sh'), ['start'], {
    env: { ...process.env, SELVANE_PG_PORT: String(port) },
    encoding: 'utf8',
  });
  return out.trim().split('\n').pop() as string;
}

export function stopCluster(port: number): void {
  execFileSync(path.join(repoRoot, 'scripts', 'pg.sh'), ['stop'], {
    env: { ...process.env, SELVANE_PG_PORT: String(port) },
  });
}

function parse(stdout: string, stderr: string, status: number | null): SqlResult {
  const lines = stdout.split('\n').filter((l) => l.trim() !== '' && !l.startsWith('Asynchronous notification'));
  let rows: unknown = undefined;
  const last = lines.at(-1);
  if (last !== undefined) {
    try {
      rows = JSON.parse(last);
    } catch {
      rows = last;
    }
  }
  const err = /ERROR:\s+([0-9A-Z]{5}):\s+(.*)/.exec(stderr);
  if (status !== 0 || err) {
    return { ok: false, rows, stdout, code: err?.[1], message: err?.[2] ?? stderr.trim() };
  }
  return { ok: true, rows, stdout };
}

function quote(text: string): string {
  return `'${text.replace(/'/g, "''")}'`;
}

export class Database {
  constructor(readonly url: string) {}

  /** Runs a script as the superuser the server connects as. */
  admin(sql: string): SqlResult {
    const r = spawnSync('psql', ['-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', this.url], {
      input: `\\set VERBOSITY verbose\n${sql}\n`,
      encoding: 'utf8',
      env: { ...process.env, PGTZ: 'UTC' },
    });
    return parse(r.stdout, r.stderr, r.status);
  }

  private requestScript(caller: Caller, sql: string): string {
    let role = 'anon';
    let claims: Record<string, unknown> = { role: 'anon' };
    if (typeof caller === 'string') {
      role = 'authenticated';
      claims = { sub: caller, role: 'authenticated', exp: Math.floor(Date.now() / 1000) + 3600 };
    } else if (caller !== null) {
      role = caller.role ?? 'authenticated';
      claims = caller.claims;
    }
    return [
      'begin;',
      `set local role ${role};`,
      `set local request.jwt.claims = ${quote(JSON.stringify(claims))};`,
      sql.trim().replace(/;$/, '') + ';',
      'commit;',
    ].join('\n');
  }

  /** Runs statements in one request transaction as the caller. */
  as(caller: Caller, sql: string): SqlResult {
    return this.admin(this.requestScript(caller, sql));
  }

  /** Rows of a query (or of a DML statement with RETURNING) as JSON objects. */
  rows(caller: Caller, sql: string): SqlResult {
    const body = sql.trim().replace(/;$/, '');
    const wrapped = /^\s*(insert|update|delete|with)\b/i.test(body)
      ? `with t as (${body}) select coalesce(jsonb_agg(to_jsonb(t)), '[]') from t`
      : `select coalesce(jsonb_agg(to_jsonb(t)), '[]') from (${body}) t`;
    return this.as(caller, wrapped);
  }

  /** Runs a request script in a psql process of its own, for concurrency checks. */
  asAsync(caller: Caller, sql: string): Promise<SqlResult> {
    return new Promise((resolve) => {
      const child = spawn('psql', ['-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', this.url], {
        env: { ...process.env, PGTZ: 'UTC' },
      });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (d: Buffer) => (stdout += d.toString()));
      child.stderr.on('data', (d: Buffer) => (stderr += d.toString()));
      child.on('close', (status) => resolve(parse(stdout, stderr, status)));
      child.stdin.end(`\\set VERBOSITY verbose\n${this.requestScript(caller, sql)}\n`);
    });
  }

  /** Runs a request while listening on the realtime channel; answers the payloads received. */
  notifications(caller: Caller, sql: string): { result: SqlResult; payloads: Record<string, unknown>[] } {
    const result = this.admin(`listen selvane_realtime;\n${this.requestScript(caller, sql)}\nselect 1;`);
    const payloads = result.stdout
      .split('\n')
      .map((l) => /^Asynchronous notification "selvane_realtime" with payload "(.*)" received from server process/.exec(l))
      .filter((m): m is RegExpExecArray => m !== null)
      .map((m) => JSON.parse(m[1]) as Record<string, unknown>);
    return { result, payloads };
  }

  /** Makes an account through the server's helper; answers its id. */
  createUser(email: string, name: string, clinicalRole = ''): string {
    const r = this.admin(
      `select id from auth.create_user(${quote(email)}, 'password-1', ${quote(JSON.stringify({ full_name: name }))});
       update public.profiles set role = ${quote(clinicalRole)} where id = (select id from auth.users where email = lower(${quote(email)}));`,
    );
    if (!r.ok) throw new Error(`create user failed: ${r.message}`);
    const id = r.stdout.split('\n').find((l) => /^[0-9a-f-]{36}$/.test(l.trim()));
    if (!id) throw new Error(`create user gave no id: ${r.stdout}`);
    return id.trim();
  }
}

export function applySchema(url: string): void {
  execFileSync(path.join(repoRoot, 'scripts', 'apply-cloud-schema.sh'), [url], { stdio: 'pipe' });
}
