/**
 * The global command bridge the desktop shell injects into the app's own
 * pages as `window.ipcBridge` (and `window.ipcBridgeAlias`). The bridge host
 * used by the tests installs an object of the same shape.
 *
 * - `invoke(cmd, args, options)`: `args` is a JSON object of named
 *   arguments, or raw bytes (Uint8Array, ArrayBuffer, number[]) sent as the
 *   body with the named arguments in `options.headers`. Resolves with the
 *   JSON answer (or an ArrayBuffer for a raw-bytes answer); rejects with the
 *   error text itself, a string.
 * - `transformCallback(cb, once)`: registers a callback and returns its id.
 *   Channels travel as the argument text "__CHANNEL__:<id>"; event listeners
 *   pass the id as `handler` to plugin:event|listen.
 * - `convertFileSrc(path)`: the local-file URL of an absolute path.
 *
 * Pushes reach callbacks this way: an `event` message calls the callback
 * `handler` with `{ event, id, payload }`; a `channel` message calls the
 * callback `id` with `message`.
 */
export type RawBytes = Uint8Array | ArrayBuffer | number[];
export type InvokeArgs = Record<string, unknown> | RawBytes;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface IpcBridge {
  invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  transformCallback<T = unknown>(callback: (message: T) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  convertFileSrc(path: string): string;
}

/** Native → page messages delivered to `window.__SELVANE_IPC__.push(message)`. */
export type PushMessage =
  | { kind: 'event'; event: string; id: number; handler: number; payload: unknown }
  | { kind: 'channel'; id: number; message: unknown };

declare global {
  interface Window {
    ipcBridge?: IpcBridge;
    ipcBridgeAlias?: IpcBridge;
  }
}
