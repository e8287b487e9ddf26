/**
 * Test helper: a fresh local cloud — a private PostgreSQL cluster
 * (scripts/pg.sh) with a database of its own and `selvane-cloud` on a
 * loopback port with test hooks on — plus accounts made in the database and
 * signed-in clients. Tests skip themselves when the server is not built.
 */
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { Database, repoRoot, startCluster } from '../../../cloud/tests/schema-harness';
import { createCloudClients, type CloudClients } from '../cloud';

export const CLOUD_BINARY = process.env.SELVANE_CLOUD_BINARY ?? path.join(repoRoot, 'build', 'cloud', 'selvane-cloud');
export const hasCloudServer = existsSync(CLOUD_BINARY);

export interface LocalCloud {
  url: string;
  anonKey: string;
  /** The database as its superuser (for reading back what a client wrote). */
  db: Database;
  createAccount(email: string): string;
  /** Rows of a query run as the superuser (past row-level security). */
  read<T = Record<string, unknown>>(sql: string): T[];
  /** Clients signed in to a new account; answers them with the account id. */
  signedIn(email: string): Promise<{ clients: CloudClients; userId: string }>;
  clients(): CloudClients;
  stop(): Promise<void>;
}

class MemoryStore {
  private items = new Map<string, string>();
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, v);
  removeItem = (k: string) => void this.items.delete(k);
}

async function waitForHealth(url: string, child: ChildProcess, log: () => string): Promise<void> {
  const deadline = Date.now() + 30_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`selvane-cloud ended (${child.exitCode}): ${log()}`);
    try {
      const res = await fetch(`${url}/auth/v1/health`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`selvane-cloud did not answer on ${url}: ${log()}`);
}

export async function startLocalCloud(opts: { pgPort: number; port: number }): Promise<LocalCloud> {
  const adminUrl = startCluster(opts.pgPort);
  const name = `selvane_sync_${process.pid}_${opts.port}`;
  new Database(adminUrl).admin(`DROP DATABASE IF EXISTS ${name}; CREATE DATABASE ${name};`);
  const dbUrl = adminUrl.replace(/\/[^/]*$/, `/${name}`);
  const secret = randomBytes(32).toString('hex');
  const env = { ...process.env, SELVANE_JWT_SECRET: secret, SELVANE_CLOUD_TEST_HOOKS: '1' };
  const anonKey = execFileSync(CLOUD_BINARY, ['--print-anon-key'], { env, encoding: 'utf8' }).trim();
  const storage = mkdtempSync(path.join(tmpdir(), 'selvane-cloud-'));
  const url = `http://127.0.0.1:${opts.port}`;
  const child = spawn(
    CLOUD_BINARY,
    ['--database-url', dbUrl, '--listen', `127.0.0.1:${opts.port}`, '--storage-dir', storage, '--site-dir', path.join(repoRoot, 'cloud', 'site')],
    { env, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stdout?.on('data', (d: Buffer) => (log += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
  await waitForHealth(url, child, () => log);
  const db = new Database(dbUrl);

  const makeClients = () =>
    createCloudClients({ url, anonKey, realtime: { transport: WebSocket as never }, storage: new MemoryStore() });

  const cloud: LocalCloud = {
    url,
    anonKey,
    db,
    createAccount: (email) => db.createUser(email, email.split('@')[0]),
    read<T>(sql: string): T[] {
      const r = db.admin(`select coalesce(jsonb_agg(to_jsonb(t)), '[]') from (${sql.trim().replace(/;$/, '')}) t;`);
      if (!r.ok) throw new Error(`query failed: ${r.message}`);
      return r.rows as T[];
    },
    async signedIn(email) {
      const userId = cloud.createAccount(email);
      const clients = makeClients();
      const { error } = await clients.main.auth.signInWithPassword({ email, password: 'password-1' });
      if (error) throw new Error(`sign-in of ${email} failed: ${error.message}`);
      return { clients, userId };
    },
    clients: makeClients,
    async stop() {
      const done = new Promise<void>((r) => (child.exitCode !== null ? r() : child.once('exit', () => r())));
      child.kill('SIGTERM');
      await done;
      rmSync(storage, { recursive: true, force: true });
      new Database(adminUrl).admin(`DROP DATABASE IF EXISTS ${name} WITH (FORCE);`);
    },
  };
  return cloud;
}
