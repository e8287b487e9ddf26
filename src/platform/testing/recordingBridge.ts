/**
 * Records every command the page sends through the installed bridge and
 * answers the shell's opener itself, so a test sees what would have been
 * opened without the desktop opening it.
 */
import { afterEach, beforeEach } from 'vitest';
import type { IpcBridge } from '../ipcBridge';

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

type Win = { ipcBridge?: IpcBridge; ipcBridgeAlias?: IpcBridge };
const win = () => (globalThis as unknown as { window: Win }).window;

/** Installs the recorder around each test; the list is emptied before each. */
export function recordBridgeCalls(): RecordedCall[] {
  const calls: RecordedCall[] = [];
  let saved: Win = {};
  beforeEach(() => {
    calls.length = 0;
    saved = { ipcBridge: win().ipcBridge, ipcBridgeAlias: win().ipcBridgeAlias };
    const real = saved.ipcBridge!;
    const recording: IpcBridge = {
      ...real,
      invoke: <T,>(cmd: string, args?: unknown, options?: unknown) => {
        calls.push({ cmd, args: (args ?? {}) as Record<string, unknown> });
        if (cmd === 'plugin:shell|open') return Promise.resolve(null as T);
        return real.invoke<T>(cmd, args as never, options as never);
      },
    };
    Object.assign(win(), { ipcBridge: recording, ipcBridgeAlias: recording });
  });
  afterEach(() => {
    Object.assign(win(), saved);
  });
  return calls;
}
