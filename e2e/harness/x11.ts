/**
 * What the X server shows: the top-level windows of one test's app (found by
 * the HOME in the environment of the window's process), with title, size and
 * the minimum size the app asks the window manager for. Uses xwininfo/xprop,
 * selvane-wm-close to press a window's close button (there is no window
 * manager under Xvfb) and selvane-wm-keys to type into a window.
 */
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './process';

const wmCloseBinary = process.env.SELVANE_WM_CLOSE ?? join(repoRoot, 'build', 'native', 'selvane-wm-close');
const wmKeysBinary = process.env.SELVANE_WM_KEYS ?? join(repoRoot, 'build', 'native', 'selvane-wm-keys');

export interface XWindow {
  id: string;
  title: string;
  width: number;
  height: number;
  viewable: boolean;
  pid?: number;
  minWidth?: number;
  minHeight?: number;
  /** The window this one belongs to (a dialog's parent). */
  transientFor?: string;
  /** The icon the window shows, as _NET_WM_ICON holds it. */
  icon?: { width: number; height: number; argb: number[] };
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
  const props = run('xprop', ['-id', id, '_NET_WM_PID', 'WM_NORMAL_HINTS', 'WM_TRANSIENT_FOR']);
  const pid = /_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1];
  const min = /minimum size: (\d+) by (\d+)/.exec(props);
  const transient = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props)?.[1];
  return {
    id,
    title,
    width: num(/Width: (\d+)/),
    height: num(/Height: (\d+)/),
    viewable: /Map State: IsViewable/.test(info),
    pid: pid ? Number(pid) : undefined,
    minWidth: min ? Number(min[1]) : undefined,
    minHeight: min ? Number(min[2]) : undefined,
    transientFor: transient,
  };
}

/** The window's first _NET_WM_ICON picture (width, height, then ARGB pixels). */
export function windowIcon(id: string): XWindow['icon'] {
  const text = run('xprop', ['-id', id, '-notype', '32c', '_NET_WM_ICON']);
  const values = text.slice(text.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  if (values.length < 3 || values.some((v) => Number.isNaN(v))) return undefined;
  const [width, height] = values;
  return { width, height, argb: values.slice(2, 2 + width * height) };
}

/** Presses the window's close button, as a window manager would (WM_DELETE_WINDOW). */
export function requestClose(id: string): void {
  run(wmCloseBinary, [id]);
}

/**
 * Focuses the window and types the named X keys into it ("Tab", "Return",
 * "Escape", …): once the X server reports the focus in the window, and each
 * key only while it stays there. Throws with the tool's reason otherwise.
 */
export function typeKeys(id: string, keys: string[]): void {
  try {
    execFileSync(wmKeysBinary, [id, ...keys], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    const reason = (e as { stderr?: string }).stderr?.trim();
    throw new Error(`Typing ${keys.length} keys into window ${id} failed: ${reason || (e instanceof Error ? e.message : String(e))}`, { cause: e });
  }
}

/**
 * A PNG of what the X screen shows inside the window's rectangle, the windows
 * over it (a message box) included; native boxes are drawn by GTK, out of the
 * web view's reach.
 */
export function screenPicture(id: string): Buffer {
  const info = run('xwininfo', ['-id', id]);
  const num = (re: RegExp) => Number(re.exec(info)?.[1] ?? 0);
  const crop = `${num(/Width: (\d+)/)}x${num(/Height: (\d+)/)}+${num(/Absolute upper-left X:\s+(-?\d+)/)}+${num(/Absolute upper-left Y:\s+(-?\d+)/)}`;
  return execFileSync('import', ['-window', 'root', '-crop', crop, '+repage', 'png:-'], { stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 64 << 20 });
}

/** A text property of the window (UTF-8), or undefined when it has none. */
export function windowText(id: string, property: string): string | undefined {
  const out = run('xprop', ['-id', id, property]);
  const m = /= (".*")\s*$/s.exec(out);
  // xprop writes the text quoted, with \n and \" as JSON does.
  return m ? (JSON.parse(m[1]) as string) : undefined;
}

/** Viewable top-level windows whose process runs with the given HOME. */
export function windowsOfHome(home: string): XWindow[] {
  const tree = run('xwininfo', ['-root', '-children']);
  const out: XWindow[] = [];
  for (const line of tree.split('\n')) {
    const m = /^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \(/.exec(line);
    if (!m) continue;
    try {
      const w = describeWindow(m[1], m[2] ?? '');
      if (w.viewable && w.pid !== undefined && homeOf(w.pid) === home) out.push(w);
    } catch {
      // the window went away meanwhile
    }
  }
  return out;
}
