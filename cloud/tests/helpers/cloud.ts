// Starts a private selvane-cloud for one test file: a fresh database cloned
// from the schema template (scripts/cloud-env.sh), its own storage folder, a
// random JWT secret and a free loopback port. Also makes supabase-js clients
// and signed-in test accounts against it.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { randomBytes } from 'node:crypto';
import WebSocket from 'ws';
import { createClient, type SupabaseClient } from '@supabase/supabase-js';

const root = resolve(__dirname, '../../..');

export interface CloudServer {
  url: string;
  anonKey: string;
  serviceKey: string;
  dbUrl: string;
  storageDir: string;
  /** Stops the server (SIGTERM, SIGKILL after 5 s) and answers how its process ended. */
  stop(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  /** Runs SQL as the superuser on this server's database (psql), answering the unaligned output. */
  sql(query: string): string;
  client(options?: ClientOptions): SupabaseClient;
  /** Signs up a fresh account and answers a client signed in as it. */
  account(label?: string): Promise<TestAccount>;
  hook(path: string, body?: unknown): Promise<Response>;
  /** Everything the server wrote to its log so far. */
  log(): string;
}

export interface ClientOptions {
  flowType?: 'pkce' | 'implicit';
  storage?: Map<string, string>;
}

export interface TestAccount {
  client: SupabaseClient;
  id: string;
  email: string;
  password: string;
  accessToken: string;
}

function ensureEnv(): { admin: string; template: string; bin: string } {
  if (!process.env.SELVANE_CLOUD_DB_URL || !process.env.SELVANE_CLOUD_TEMPLATE) {
    const out = execFileSync('bash', ['-c', `source "${root}/scripts/cloud-env.sh" >&2 && env`], {
      encoding: 'utf8',
      env: { ...process.env, SELVANE_CLOUD_REUSE_TEMPLATE: '1' },
    });
    for (const line of out.split('\n')) {
      const m = /^(SELVANE_CLOUD_(?:DB_URL|TEMPLATE|BIN))=(.*)$/.exec(line);
      if (m) process.env[m[1]] = m[2];
    }
  }
  const admin = process.env.SELVANE_CLOUD_DB_URL;
  const template = process.env.SELVANE_CLOUD_TEMPLATE;
  if (!admin || !template) throw new Error('The cloud test database is not set up (scripts/cloud-env.sh).');
  return { admin, template, bin: cloudBinary() };
}

/** The server binary the helper starts (tests of other layers skip themselves when it is not built). */
export function cloudBinary(): string {
  return process.env.SELVANE_CLOUD_BIN ?? join(root, 'build/cloud/selvane-cloud');
}

function psql(url: string, query: string): string {
  return execFileSync('psql', ['-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-d', url, '-c', query], {
    encoding: 'utf8',
    env: { ...process.env, PGOPTIONS: '-c client_min_messages=warning' },
  }).trim();
}

export async function startCloud(env: Record<string, string> = {}): Promise<CloudServer> {
  const { admin, template, bin } = ensureEnv();
  const dbName = `selvane_t_${randomBytes(6).toString('hex')}`;
  for (let attempt = 0; ; attempt++) {
    try {
      psql(admin, `create database ${dbName} template ${template}`);
      break;
    } catch (e) {
      // another test file may be cloning the template at this moment
      if (attempt >= 20) throw e;
      await new Promise((r) => setTimeout(r, 100 + Math.random() * 200));
    }
  }
  const dbUrl = admin.replace(/\/[^/]*$/, `/${dbName}`);
  const storageDir = mkdtempSync(join(tmpdir(), 'selvane-cloud-store-'));
  const secret = randomBytes(32).toString('hex');
  const childEnv = {
    ...process.env,
    SELVANE_JWT_SECRET: secret,
    SELVANE_CLOUD_TEST_HOOKS: '1',
    SELVANE_CLOUD_DB_POOL: '8',
    ...env,
  };
  const key = (flag: string) => execFileSync(bin, [flag], { env: childEnv, encoding: 'utf8' }).trim();
  const anonKey = key('--print-anon-key');
  const serviceKey = key('--print-service-key');
  const child: ChildProcess = spawn(
    bin,
    ['--database-url', dbUrl, '--listen', '127.0.0.1:0', '--storage-dir', storageDir, '--site-dir', join(root, 'cloud/site')],
    { env: childEnv, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let log = '';
  child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
  const url = await new Promise<string>((res, rej) => {
    let out = '';
    const timer = setTimeout(() => rej(new Error(`selvane-cloud did not start:\n${log}`)), 20000);
    child.stdout?.on('data', (d: Buffer) => {
      out += d.toString();
      const m = /listening on (http:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        res(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      rej(new Error(`selvane-cloud exited with ${code}:\n${log}`));
    });
  });

  let counter = 0;
  const server: CloudServer = {
    url,
    anonKey,
    serviceKey,
    dbUrl,
    storageDir,
    sql: (q) => psql(dbUrl, q),
    client(options: ClientOptions = {}) {
      const mem = options.storage ?? new Map<string, string>();
      return createClient(url, anonKey, {
        auth: {
          persistSession: true,
          autoRefreshToken: false,
          detectSessionInUrl: false,
          flowType: options.flowType ?? 'implicit',
          storage: {
            getItem: (k: string) => mem.get(k) ?? null,
            setItem: (k: string, v: string) => void mem.set(k, v),
            removeItem: (k: string) => void mem.delete(k),
          },
        },
        realtime: { transport: WebSocket as unknown as typeof globalThis.WebSocket, timeout: 5000 },
      });
    },
    async account(label = 'user') {
      const email = `${label}-${++counter}-${randomBytes(3).toString('hex')}@example.test`;
      const password = `pw-${randomBytes(6).toString('hex')}`;
      const client = server.client();
      const { data, error } = await client.auth.signUp({ email, password });
      if (error || !data.session || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
      return { client, id: data.user.id, email, password, accessToken: data.session.access_token };
    },
    log: () => log,
    hook(path: string, body?: unknown) {
      return fetch(`${url}/__test/${path}`, {
        method: body === undefined ? 'GET' : 'POST',
        headers: { Authorization: `Bearer ${serviceKey}`, apikey: serviceKey, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) child.kill('SIGKILL');
      }
      try {
        psql(admin, `drop database if exists ${dbName} with (force)`);
      } catch {
        // a database left behind is dropped with the cluster folder
      }
      rmSync(storageDir, { recursive: true, force: true });
      return { code: child.exitCode, signal: child.signalCode };
    },
  };
  return server;
}
