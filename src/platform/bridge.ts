/**
 * The page's client of the native command bridge (window.ipcBridge): typed
 * `invoke`, event listening, channels for streamed results and local-file
 * URLs. Outside the desktop shell (browser mode) there is no bridge:
 * `hasNativeBridge()` is false and `invoke` rejects.
 */
import type { CommandArgs, CommandName, CommandResult, EventMessage } from './commands';
import type { IpcBridge, InvokeArgs, InvokeOptions } from './ipcBridge';

export const NO_BRIDGE_ERROR = 'The native bridge is not available outside the desktop app.';

function bridge(): IpcBridge | undefined {
  const w = (globalThis as { window?: Window }).window;
  return w?.ipcBridge ?? w?.ipcBridgeAlias;
}

function requireBridge(): IpcBridge {
  const b = bridge();
  if (!b) throw new Error(NO_BRIDGE_ERROR);
  return b;
}

/** True inside the desktop shell (or a test with the bridge host installed). */
export function hasNativeBridge(): boolean {
  return bridge() !== undefined;
}

// Commands whose content travels as the raw request body, with their other
// arguments as headers (path URI-encoded, options as JSON text).
const RAW_BODY = new Set<string>(['plugin:fs|write_file', 'plugin:fs|write_text_file']);

function toWire(cmd: string, args: unknown): [InvokeArgs | undefined, InvokeOptions | undefined] {
  if (cmd === 'plugin:image|encode_png') {
    // The pixels as the body, their size as headers.
    const { data, width, height } = args as CommandArgs<'plugin:image|encode_png'>;
    return [new Uint8Array(data.buffer, data.byteOffset, data.byteLength), { headers: { width: String(width), height: String(height) } }];
  }
  if (!RAW_BODY.has(cmd)) return [args as InvokeArgs | undefined, undefined];
  const { path, data, options } = args as { path: string; data: string | Uint8Array | ArrayBuffer; options?: unknown };
  const body = typeof data === 'string' ? new TextEncoder().encode(data) : data;
  const headers: Record<string, string> = { path: encodeURIComponent(path) };
  if (options !== undefined) headers.options = JSON.stringify(options);
  return [body, { headers }];
}

type ArgsParam<K extends CommandName> = Record<string, never> extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

/**
 * Calls a native command. Resolves with its answer; rejects with the
 * command's error text (a string) — or with NO_BRIDGE_ERROR outside the shell.
 */
export async function invoke<K extends CommandName>(cmd: K, ...rest: ArgsParam<K>): Promise<CommandResult<K>> {
  const b = bridge();
  if (!b) throw NO_BRIDGE_ERROR;
  const [args, options] = toWire(cmd, rest[0] ?? {});
  return b.invoke<CommandResult<K>>(cmd, args, options);
}

/** A callback the page hands to a command for its streamed messages. */
export class Channel<T = unknown> {
  readonly id: number;
  #handler: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.#handler = onmessage ?? (() => {});
    this.id = requireBridge().transformCallback<T>((message) => this.#handler(message));
  }

  set onmessage(handler: (message: T) => void) {
    this.#handler = handler;
  }

  /** Stops delivery (the native side may still send; nothing is called). */
  close(): void {
    requireBridge().unregisterCallback(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

export type UnlistenFn = () => Promise<void>;

/**
 * Listens for a native event; `target` limits it to events sent to one
 * window label. Returns the function that stops listening.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (message: EventMessage<T>) => void,
  options: { target?: string } = {},
): Promise<UnlistenFn> {
  const b = requireBridge();
  const callback = b.transformCallback<EventMessage<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke('plugin:event|listen', { event, target: options.target ?? '', handler: callback });
  } catch (error) {
    b.unregisterCallback(callback);
    throw error;
  }
  return async () => {
    b.unregisterCallback(callback);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

/** The local-file URL of an absolute path, for <img>, <video> and viewers. */
export function convertFileSrc(path: string): string {
  return requireBridge().convertFileSrc(path);
}
