/** Fresh homes, free ports, and the built programs, for end-to-end tests. */
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const repoRoot = resolve(import.meta.dirname, '..', '..');
export const selvaneBinary = process.env.SELVANE_BINARY ?? join(repoRoot, 'build', 'native', 'selvane');

/** A temporary HOME with its own XDG folders; remove() deletes it. */
export interface TempHome {
  dir: string;
  env: Record<string, string>;
  remove(): void;
}

export function makeTempHome(): TempHome {
  const dir = mkdtempSync(join(tmpdir(), 'selvane-e2e-'));
  const env = {
    HOME: dir,
    XDG_CONFIG_HOME: join(dir, '.config'),
    XDG_DATA_HOME: join(dir, '.local', 'share'),
    XDG_CACHE_HOME: join(dir, '.cache'),
  };
  for (const d of Object.values(env)) mkdirSync(d, { recursive: true, mode: 0o700 });
  return { dir, env, remove: () => rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}

/** The environment a test run of the app gets: the caller's, with the temporary home and no session bus. */
export function appEnv(home: TempHome, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, ...home.env, NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    // No session bus: each run is on its own, and no portal daemon mounts into the temporary home.
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/selvane-e2e-bus',
    // Nothing leaves the machine: remote services on a closed loopback port, secrets in the home.
    SELVANE_ANTHROPIC_BASE_URL: 'http://127.0.0.1:9',
    SELVANE_ANTHROPIC_TIMEOUT_MS: '3000',
    // The check after sign-in must never find a feed another program on this machine happens to serve.
    SELVANE_UPDATE_URL: 'http://127.0.0.1:9/updates/latest.json',
    SELVANE_SECRET_STORE: 'file',
    ...extra, };
  return env;
}

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const srv = createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const addr = srv.address();
      const port = typeof addr === 'object' && addr ? addr.port : 0;
      srv.close(() => resolvePort(port));
    });
  });
}

export function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

/** Polls `probe` until it returns a value other than undefined, or fails after `timeoutMs`. */
export async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 15000): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v !== undefined) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`Timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await sleep(100);
  }
}

export interface Finished {
  code: number | null;
  signal: NodeJS.Signals | null;
  stdout: string;
  stderr: string;
}

/** Runs a program to its end (killed after timeoutMs), collecting its output. */
export function runToEnd(cmd: string, args: string[], env: NodeJS.ProcessEnv, timeoutMs = 30000): Promise<Finished> {
  return new Promise((resolveRun, reject) => {
    const child = spawn(cmd, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('error', reject);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolveRun({ code, signal, stdout, stderr });
    });
  });
}

/** Stops a child and waits for it to be gone. */
export async function stop(child: ChildProcess, signal: NodeJS.Signals = 'SIGTERM'): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise<void>((r) => child.once('exit', () => r()));
  child.kill(signal);
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await gone;
  clearTimeout(timer);
}

/** Processes (the app and its web processes) running with the given HOME. */
export function processesOfHome(home: string): number[] {
  const pids: number[] = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const env = readFileSync(`/proc/${name}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home}`)) pids.push(Number(name));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

/** Waits for every process of a test home to end; kills, by pid, what is left after timeoutMs. */
export async function waitForHomeProcesses(home: string, timeoutMs = 5000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (processesOfHome(home).length && Date.now() < end) await sleep(50);
  for (const pid of processesOfHome(home)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}
