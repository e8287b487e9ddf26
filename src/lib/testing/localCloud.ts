/**
 * Test helper: a private selvane-cloud (cloud/tests/helpers/cloud.ts: a fresh
 * database cloned from the schema template, test hooks on) driven through the
 * app's own clients (`createCloudClients`), so pushes take the same road as in
 * the page. Tests skip themselves when the server is not built.
 */
import { existsSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import WebSocket from 'ws';
import { cloudBinary, startCloud, type CloudServer } from '../../../cloud/tests/helpers/cloud';
import { createCloudClients, type CloudClients } from '../cloud';

export const hasCloudServer = existsSync(cloudBinary());

export interface SignedIn {
  clients: CloudClients;
  userId: string;
  email: string;
  password: string;
}

export interface LocalCloud {
  server: CloudServer;
  /** Rows of a query run as the superuser (past row-level security). */
  read<T = Record<string, unknown>>(sql: string): T[];
  /** A new account (not signed in anywhere); answers its id. */
  createAccount(email: string): Promise<string>;
  /** App clients signed in to a new account (`fetch` sees every request they send). */
  signedIn(email: string, opts?: { fetch?: typeof fetch }): Promise<SignedIn>;
  /** Makes every REST request answer `status` (0 ends the outage). */
  setRestStatus(status: number): Promise<void>;
  stop(): Promise<void>;
}

class MemoryStore {
  private items = new Map<string, string>();
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, v);
  removeItem = (k: string) => void this.items.delete(k);
}

/** `env`: extra settings of the server (such as SELVANE_ANTHROPIC_BASE_URL). */
export async function startLocalCloud(env: Record<string, string> = {}): Promise<LocalCloud> {
  const server = await startCloud(env);
  const makeClients = (fetch?: typeof globalThis.fetch) =>
    createCloudClients({
      url: server.url,
      anonKey: server.anonKey,
      fetch,
      realtime: { transport: WebSocket as never },
      storage: new MemoryStore(),
    });

  async function signUp(clients: CloudClients, email: string, password: string): Promise<string> {
    const { data, error } = await clients.main.auth.signUp({ email, password });
    if (error || !data.user || !data.session) throw new Error(`sign-up of ${email} failed: ${error?.message ?? 'no session'}`);
    return data.user.id;
  }

  return {
    server,
    read<T>(sql: string): T[] {
      return JSON.parse(server.sql(`select coalesce(jsonb_agg(to_jsonb(t)), '[]') from (${sql.trim().replace(/;$/, '')}) t`)) as T[];
    },
    createAccount: (email) => signUp(makeClients(), email, `pw-${randomBytes(6).toString('hex')}`),
    async signedIn(email, opts = {}) {
      const clients = makeClients(opts.fetch);
      const password = `pw-${randomBytes(6).toString('hex')}`;
      return { clients, userId: await signUp(clients, email, password), email, password };
    },
    async setRestStatus(status) {
      const res = await server.hook('rest-status', { status });
      if (!res.ok) throw new Error(`the REST status switch answered ${res.status}`);
    },
    async stop() {
      await server.stop();
    },
  };
}
