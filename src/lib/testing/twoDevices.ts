/**
 * Test harness: devices that sync through one selvane-cloud. Each device is a
 * process of its own (the app's modules loaded through Vite's module loader)
 * with the real bridge host under its own HOME — so its own vault files and
 * vault secret — its own browser storage (and so its own salt and device id)
 * and its own signed-in cloud client.
 *
 *   const [a, b] = await twoDevices(cloud, account);
 *   await a.call('setOverview', 'tka', 'Text');
 *   await b.call('pull');
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const REPO = fileURLToPath(new URL('../../../', import.meta.url));
const MAIN = fileURLToPath(new URL('./deviceMain.ts', import.meta.url));

// Loads deviceMain.ts through Vite (TypeScript and the repo's module resolution) and runs it.
const LAUNCHER = `
import { createServer } from 'vite';
const server = await createServer({
  root: process.cwd(), configFile: false, logLevel: 'error', appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false }, optimizeDeps: { noDiscovery: true, include: [] },
});
const mod = await server.ssrLoadModule(process.env.SELVANE_DEVICE_MAIN);
await mod.runDevice(() => server.close());
`;

export interface CloudSettings {
  url: string;
  anonKey: string;
}

export interface Device {
  readonly name: string;
  /** Runs one device operation (see deviceMain.ts) and answers its value. */
  call<T = unknown>(op: string, ...args: unknown[]): Promise<T>;
  /** Polls an operation until `test` accepts its value (or the time is up). */
  waitFor<T = unknown>(op: string, args: unknown[], test: (v: T) => boolean, timeoutMs?: number): Promise<T>;
  stop(): Promise<void>;
}

export async function startDevice(name: string, cloud: CloudSettings): Promise<Device> {
  const child: ChildProcess = spawn(process.execPath, ['--input-type=module', '-e', LAUNCHER], {
    cwd: REPO,
    env: {
      ...process.env,
      SELVANE_DEVICE_MAIN: MAIN,
      SELVANE_DEVICE_CLOUD_URL: cloud.url,
      SELVANE_DEVICE_CLOUD_KEY: cloud.anonKey,
    },
    stdio: ['ignore', 'pipe', 'pipe', 'ipc'],
  });
  let log = '';
  child.stdout?.on('data', (d: Buffer) => (log += d.toString()));
  child.stderr?.on('data', (d: Buffer) => (log += d.toString()));
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();
  let next = 1;
  const ready = new Promise<void>((resolve, reject) => {
    child.on('message', (m: { ready?: boolean; id?: number; ok?: boolean; value?: unknown; error?: string }) => {
      if (m.ready) return resolve();
      const p = m.id === undefined ? undefined : pending.get(m.id);
      if (!p) return;
      pending.delete(m.id!);
      if (m.ok) p.resolve(m.value);
      else p.reject(new Error(`device ${name}: ${m.error}`));
    });
    child.on('exit', (code) => {
      const e = new Error(`device ${name} ended (${code}):\n${log.slice(-4000)}`);
      reject(e);
      for (const p of pending.values()) p.reject(e);
      pending.clear();
    });
  });
  await ready;

  const device: Device = {
    name,
    call<T>(op: string, ...args: unknown[]) {
      return new Promise<T>((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
        child.send({ id, op, args });
      });
    },
    async waitFor<T>(op: string, args: unknown[], test: (v: T) => boolean, timeoutMs = 15_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const v = await device.call<T>(op, ...args);
        if (test(v)) return v;
        if (Date.now() > deadline) throw new Error(`device ${name}: ${op} did not reach the expected value in ${timeoutMs} ms; last ${JSON.stringify(v)}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.once('exit', r));
      await device.call('stop').catch(() => undefined);
      await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    },
  };
  return device;
}

/** Two devices, both signed in (to one account, or to an account each). */
export async function twoDevices(
  cloud: CloudSettings,
  a: { email: string; password: string },
  b: { email: string; password: string } = a,
): Promise<[Device, Device]> {
  const [da, db] = await Promise.all([startDevice('A', cloud), startDevice('B', cloud)]);
  await Promise.all([da.call('signIn', a.email, a.password), db.call('signIn', b.email, b.password)]);
  return [da, db];
}
