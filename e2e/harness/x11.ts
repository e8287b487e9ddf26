/**
 * What the X server shows: the top-level windows of one test's app (found by
 * the HOME in the environment of the window's process), with title, size and
 * the minimum size the app asks the window manager for. Uses xwininfo/xprop.
 */
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export interface XWindow {
  id: string;
  title: string;
  width: number;
  height: number;
  viewable: boolean;
  pid?: number;
  minWidth?: number;
  minHeight?: number;
}

function run(cmd: string, args: string[]): string {
  return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

function homeOf(pid: number): string | undefined {
  try {
    const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
    return env.find((e) => e.startsWith('HOME='))?.slice(5);
  } catch {
    return undefined;
  }
}

export function describeWindow(id: string, title: string): XWindow {
  const info = run('xwininfo', ['-id', id]);
  const num = (re: RegExp) => Number(re.exec(info)?.[1] ?? NaN);
  const props = run('xprop', ['-id', id, '_NET_WM_PID', 'WM_NORMAL_HINTS']);
  const pid = /_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1];
  const min = /minimum size: (\d+) by (\d+)/.exec(props);
  return {
    id,
    title,
    width: num(/Width: (\d+)/),
    height: num(/Height: (\d+)/),
    viewable: /Map State: IsViewable/.test(info),
    pid: pid ? Number(pid) : undefined,
    minWidth: min ? Number(min[1]) : undefined,
    minHeight: min ? Number(min[2]) : undefined,
  };
}

/** Viewable top-level windows whose process runs with the given HOME. */
export function windowsOfHome(home: string): XWindow[] {
  const tree = run('xwininfo', ['-root', '-children']);
  const out: XWindow[] = [];
  for (const line of tree.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) "(.*)": \(/.exec(line);
    if (!m) continue;
    try {
      const w = describeWindow(m[1], m[2]);
      if (w.viewable && w.pid !== undefined && homeOf(w.pid) === home) out.push(w);
    } catch {
      // the window went away meanwhile
    }
  }
  return out;
}
