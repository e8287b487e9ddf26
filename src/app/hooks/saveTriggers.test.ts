// @vitest-environment jsdom
// When the open procedure is saved on its own: the five-minute autosave, the
// keyboard save (and what is not one), leaving the page, and the close race
// inside the shell (a save that never ends does not keep the window open).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SHORTCUT_SAVED_EVENT } from '../../store/save';
import { AUTOSAVE_INTERVAL_MS, CLOSE_REQUESTED_EVENT, installCloseGuard, installSaveTriggers } from './saveTriggers';

const never = () => new Promise<void>(() => undefined);

describe('the save triggers', () => {
  let save: ReturnType<typeof vi.fn<() => Promise<void>>>;
  let remove: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    save = vi.fn(() => Promise.resolve());
    remove = installSaveTriggers(save);
  });
  afterEach(() => {
    remove();
    vi.useRealTimers();
  });

  it('saves every five minutes', () => {
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS - 1);
    expect(save).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(save).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(2 * AUTOSAVE_INTERVAL_MS);
    expect(save).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['Ctrl+S', { key: 's', ctrlKey: true }, true],
    ['Cmd+S', { key: 's', metaKey: true }, true],
    ['Ctrl+Shift+S (key "S")', { key: 'S', ctrlKey: true, shiftKey: true }, false],
    ['S alone', { key: 's' }, false],
    ['Ctrl+D', { key: 'd', ctrlKey: true }, false],
  ])('%s saves: %s', (_name, init, saves) => {
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    expect(save).toHaveBeenCalledTimes(saves ? 1 : 0);
    // The browser's own save dialog never opens for a save key.
    expect(event.defaultPrevented).toBe(saves);
  });

  it('a Ctrl+S save that succeeded is announced for the Save button; a failed one is not', async () => {
    const announced = vi.fn();
    window.addEventListener(SHORTCUT_SAVED_EVENT, announced);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const ctrlS = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    try {
      ctrlS();
      await vi.waitFor(() => expect(announced).toHaveBeenCalledTimes(1));
      save.mockRejectedValueOnce(new Error('disk full'));
      ctrlS();
      await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[Selvane] Autosave failed:', 'disk full'));
      expect(announced).toHaveBeenCalledTimes(1);
      // The periodic save is no shortcut.
      vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS);
      await vi.waitFor(() => expect(save).toHaveBeenCalledTimes(3));
      await Promise.resolve();
      expect(announced).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(SHORTCUT_SAVED_EVENT, announced);
      warn.mockRestore();
    }
  });

  it('saves when the page is hidden or unloads, not when it becomes visible again', () => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(save).toHaveBeenCalledTimes(1);
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(save).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('unload'));
    expect(save).toHaveBeenCalledTimes(2);
    visibility.mockRestore();
  });

  it('a failing autosave is not shown and does not stop the next one', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    save.mockRejectedValueOnce(new Error('disk full'));
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS);
    await vi.runOnlyPendingTimersAsync();
    expect(warn).toHaveBeenCalledWith('[Selvane] Autosave failed:', 'disk full');
    expect(save).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });

  it('does nothing once removed', () => {
    remove();
    vi.advanceTimersByTime(AUTOSAVE_INTERVAL_MS * 2);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    window.dispatchEvent(new Event('unload'));
    expect(save).not.toHaveBeenCalled();
  });
});

/** A stand-in for the shell's bridge that records listeners and can send the close request. */
function fakeShell() {
  const callbacks = new Map<number, (m: unknown) => void>();
  const calls: string[] = [];
  let nextId = 1;
  const bridge = {
    transformCallback: (fn: (m: unknown) => void) => {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
    invoke: vi.fn(async (cmd: string, args?: { event?: string; handler?: number }) => {
      calls.push(cmd === 'plugin:event|listen' || cmd === 'plugin:event|unlisten' ? `${cmd} ${args?.event}` : cmd);
      return cmd === 'plugin:event|listen' ? 7 : null;
    }),
    convertFileSrc: (p: string) => p,
  };
  Object.assign(window, { ipcBridge: bridge });
  return {
    calls,
    requestClose: () => [...callbacks.values()].forEach((fn) => fn({ event: CLOSE_REQUESTED_EVENT, id: 7, payload: null })),
    remove: () => delete (window as { ipcBridge?: unknown }).ipcBridge,
  };
}

describe('the close request', () => {
  let shell: ReturnType<typeof fakeShell>;
  let destroyed: number[];
  let error: ReturnType<typeof vi.spyOn>;
  const destroy = () => {
    destroyed.push(Date.now());
    return Promise.resolve();
  };
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    shell = fakeShell();
    destroyed = [];
    error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    shell.remove();
    error.mockRestore();
    vi.useRealTimers();
  });

  it.each([
    ['a save that never ends: destroyed at 3,000 ms, with the time-out logged', never, 3000, 'saveAll timed out'],
    ['a quick save: destroyed at once, nothing logged', () => Promise.resolve(), 0, null],
    ['a failing save: destroyed at once, the failure logged', () => Promise.reject(new Error('vault locked')), 0, 'vault locked'],
  ])('%s', async (_name, save, at, logged) => {
    const stop = installCloseGuard(save, destroy);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toEqual([`plugin:event|listen ${CLOSE_REQUESTED_EVENT}`]);
    shell.requestClose();
    await vi.advanceTimersByTimeAsync(at === 0 ? 0 : at - 1);
    expect(destroyed).toEqual(at === 0 ? [0] : []);
    await vi.advanceTimersByTimeAsync(at === 0 ? 5000 : 1);
    expect(destroyed).toEqual([at]);
    if (logged === null) expect(error).not.toHaveBeenCalled();
    else expect(error).toHaveBeenCalledWith('Save on close failed or timed out:', expect.objectContaining({ message: logged }));
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls.at(-1)).toBe(`plugin:event|unlisten ${CLOSE_REQUESTED_EVENT}`);
  });

  it('stops listening when removed before the listener was set up', async () => {
    const stop = installCloseGuard(never, destroy);
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toEqual([`plugin:event|listen ${CLOSE_REQUESTED_EVENT}`, `plugin:event|unlisten ${CLOSE_REQUESTED_EVENT}`]);
  });
});
