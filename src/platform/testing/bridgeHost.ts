/**
 * Test helper: runs the real native families in `selvane-bridge-host` and
 * exposes them as an `IpcBridge`, so the app's own code runs unchanged in
 * Node against real SQLite and a real (temporary) home folder.
 *
 *   const bridge = installBridgeHost();   // in a Vitest file
 *   ... bridge.host.queueDialog('/tmp/x.pdf') ...
 */
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll } from 'vitest';
import type { InvokeArgs, InvokeOptions, IpcBridge, PushMessage } from '../ipcBridge';

const DEFAULT_BINARY = fileURLToPath(new URL('../../../build/native/selvane-bridge-host', import.meta.url));

export interface BridgeHostOptions {
  /** Path of the host program (default build/native/selvane-bridge-host, or $SELVANE_BRIDGE_HOST). */
  binary?: string;
  /** Extra environment (deployment settings such as SELVANE_CLOUD_URL). */
  env?: Record<string, string>;
  /** An existing home to run in (an app's, to share its files); kept on stop. A fresh temporary one otherwise. */
  home?: string;
  /** The calling window's label (default "main") and frame origin (default the app's own). */
  label?: string;
  origin?: string;
}

export interface BridgeHost extends IpcBridge {
  /** The temporary HOME; XDG_CONFIG_HOME is <home>/.config, XDG_DATA_HOME <home>/.local/share. */
  readonly home: string;
  /** The host process's id (crash tests end it with SIGKILL). */
  readonly pid: number;
  /** Answer of the next dialog: a button label, a path, a list of paths, or null (cancelled). */
  queueDialog(answer: unknown): Promise<void>;
  /** Every dialog shown so far. */
  dialogs(): Promise<Record<string, unknown>[]>;
  /** The open windows. */
  windows(): Promise<Record<string, unknown>[]>;
  /** Marks a path as chosen by the user in a dialog. */
  pickPath(path: string): Promise<void>;
  /** Calls a command as another window or frame would. */
  invokeAs<T = unknown>(caller: { label?: string; origin?: string }, cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  /** Every push the host sent, in order. */
  readonly pushes: { push: PushMessage; label: string }[];
  stop(): Promise<void>;
}

type Pending = { resolve: (v: unknown) => void; reject: (e: unknown) => void };
interface HostAnswer {
  id?: number;
  ok?: boolean;
  value?: unknown;
  bytes?: string;
  error?: string;
  ready?: boolean;
  push?: PushMessage;
  label?: string;
}

function isRawBytes(args: unknown): args is Uint8Array | ArrayBuffer | number[] {
  return args instanceof Uint8Array || args instanceof ArrayBuffer || Array.isArray(args);
}

function toArrayBuffer(b: Buffer): ArrayBuffer {
  const out = new ArrayBuffer(b.byteLength);
  new Uint8Array(out).set(b);
  return out;
}

export async function startBridgeHost(opts: BridgeHostOptions = {}): Promise<BridgeHost> {
  const binary = opts.binary ?? process.env.SELVANE_BRIDGE_HOST ?? DEFAULT_BINARY;
  const home = opts.home ?? mkdtempSync(join(tmpdir(), 'selvane-host-'));
  const configHome = join(home, '.config');
  const dataHome = join(home, '.local', 'share');
  mkdirSync(configHome, { recursive: true });
  mkdirSync(dataHome, { recursive: true });

  const child: ChildProcessWithoutNullStreams = spawn(binary, [], {
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      ...opts.env,
      HOME: home,
      XDG_CONFIG_HOME: configHome,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: join(home, '.cache'),
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  // Writing to a host that was killed fails here; its exit rejects what was pending.
  child.stdin.on('error', () => undefined);
  child.stderr.on('data', (d: Buffer) => {
    stderr += d.toString();
  });

  const pending = new Map<number, Pending>();
  const callbacks = new Map<number, { fn: (m: unknown) => void; once: boolean }>();
  const pushes: { push: PushMessage; label: string }[] = [];
  let nextId = 1;
  let nextCallback = 1;
  let exited = false;

  const ready = new Promise<void>((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const msg = JSON.parse(line) as HostAnswer;
      if (msg.ready) return resolve();
      if (msg.push) return deliver(msg.push, msg.label ?? '');
      const p = msg.id !== undefined ? pending.get(msg.id) : undefined;
      if (!p || msg.id === undefined) return;
      pending.delete(msg.id);
      if (!msg.ok) p.reject(msg.error ?? 'unknown error');
      else if (msg.bytes !== undefined) p.resolve(toArrayBuffer(Buffer.from(msg.bytes, 'base64')));
      else p.resolve(msg.value ?? null);
    });
    child.on('exit', (code) => {
      exited = true;
      const why = `selvane-bridge-host ended (${code}): ${stderr.trim()}`;
      reject(new Error(why));
      for (const p of pending.values()) p.reject(why);
      pending.clear();
    });
    child.on('error', reject);
  });

  function deliver(push: PushMessage, label: string) {
    pushes.push({ push, label });
    const cbId = push.kind === 'event' ? push.handler : push.id;
    const cb = callbacks.get(cbId);
    if (!cb) return;
    if (cb.once) callbacks.delete(cbId);
    cb.fn(push.kind === 'event' ? { event: push.event, id: push.id, payload: push.payload } : push.message);
  }

  function send<T>(request: Record<string, unknown>): Promise<T> {
    // Work a test left running may still call after stop(): it gets a rejection, not a write error.
    if (exited || child.stdin.writableEnded) return Promise.reject(`selvane-bridge-host has ended: ${stderr.trim()}`);
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      child.stdin.write(JSON.stringify({ id, ...request }) + '\n');
    });
  }

  function call<T>(caller: { label?: string; origin?: string }, cmd: string, args?: InvokeArgs, options?: InvokeOptions) {
    const request: Record<string, unknown> = { cmd, label: caller.label ?? opts.label, origin: caller.origin ?? opts.origin };
    if (isRawBytes(args)) {
      const bytes = args instanceof Uint8Array ? args : args instanceof ArrayBuffer ? new Uint8Array(args) : Uint8Array.from(args);
      request.bytes = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    } else {
      request.args = args ?? {};
    }
    if (options?.headers) request.headers = options.headers;
    return send<T>(request);
  }

  await ready;

  return {
    home,
    pid: child.pid ?? -1,
    pushes,
    invoke: <T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions) => call<T>({}, cmd, args, options),
    invokeAs: <T = unknown>(caller: { label?: string; origin?: string }, cmd: string, args?: InvokeArgs, options?: InvokeOptions) =>
      call<T>(caller, cmd, args, options),
    transformCallback<T = unknown>(callback: (message: T) => void, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { fn: callback as (m: unknown) => void, once });
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
    convertFileSrc(path: string) {
      return `selvane-file://localhost/${encodeURIComponent(path)}`;
    },
    queueDialog: (answer: unknown) => send<void>({ host: 'queue_dialog', answer }),
    dialogs: () => send<Record<string, unknown>[]>({ host: 'dialogs' }),
    windows: () => send<Record<string, unknown>[]>({ host: 'windows' }),
    pickPath: (path: string) => send<void>({ host: 'pick_path', path }),
    async stop() {
      if (!exited) {
        const done = new Promise<void>((resolve) => child.once('exit', () => resolve()));
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await done;
        clearTimeout(timer);
      }
      if (!opts.home) rmSync(home, { recursive: true, force: true });
    },
  };
}

type BridgeWindow = { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge };

/**
 * For a Vitest file: starts one bridge host before the file's tests, installs
 * it as window.ipcBridge (and ipcBridgeAlias), and stops it afterwards.
 */
export function installBridgeHost(opts: BridgeHostOptions = {}): { readonly host: BridgeHost } {
  let host: BridgeHost | undefined;
  let madeWindow = false;
  beforeAll(async () => {
    host = await startBridgeHost(opts);
    const g = globalThis as { window?: BridgeWindow };
    if (!g.window) {
      g.window = globalThis as BridgeWindow;
      madeWindow = true;
    }
    g.window.ipcBridge = host;
    g.window.ipcBridgeAlias = host;
  });
  afterAll(async () => {
    const g = globalThis as { window?: BridgeWindow };
    if (g.window) {
      delete g.window.ipcBridge;
      delete g.window.ipcBridgeAlias;
      if (madeWindow) delete g.window;
    }
    await host?.stop();
  });
  return {
    get host() {
      if (!host) throw new Error('the bridge host runs only inside the tests of this file');
      return host;
    },
  };
}
