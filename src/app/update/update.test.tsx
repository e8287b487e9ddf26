// @vitest-environment jsdom
// The update offer: the download's percentage (never 100 before the package
// is complete), the dialog's phases, and no check outside the desktop shell.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../../platform/commands';
import { allByRole, byRole, click, mount, unmountAll } from '../../ui/testing/dom';
import { FEED_INVALID_TEXT, OFFLINE_TEXT, checkFailureText, checkForUpdate, installUpdate, nextProgress, START_PROGRESS } from './checkForUpdate';
import { UpdateDialog } from './UpdateDialog';

const percents = (events: DownloadEvent[]) => {
  let p = START_PROGRESS;
  return events.map((e) => (p = nextProgress(p, e)).percent);
};
const started = (contentLength: number | null): DownloadEvent => ({ event: 'Started', data: { contentLength } });
const chunk = (chunkLength: number): DownloadEvent => ({ event: 'Progress', data: { chunkLength } });
const finished: DownloadEvent = { event: 'Finished' };

afterEach(() => {
  unmountAll();
  vi.restoreAllMocks();
});

describe('download progress', () => {
  it.each([
    ['a known total', [started(200), chunk(50), chunk(49), chunk(100), finished], [0, 25, 50, 99, 100]],
    ['an unknown total: 0 until the end', [started(null), chunk(500), chunk(500), finished], [0, 0, 0, 100]],
    ['more bytes than announced: 99 at most', [started(100), chunk(80), chunk(80), finished], [0, 80, 99, 100]],
  ])('%s', (_case, events, expected) => {
    expect(percents(events)).toEqual(expected);
  });
});

describe('checkForUpdate', () => {
  it('outside the desktop shell answers none without calling anything', async () => {
    const call = vi.fn();
    const w = window as unknown as { ipcBridge?: unknown };
    w.ipcBridge = { invoke: call };
    try {
      expect(await checkForUpdate(false)).toBeNull();
    } finally {
      delete w.ipcBridge;
    }
    expect(call).not.toHaveBeenCalled();
  });

  it('a failed check is a warning and no update', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await checkForUpdate(true)).toBeNull(); // no bridge here: the call fails
    expect(warn).toHaveBeenCalledWith('[Selvane] Update check failed:', expect.any(String));
  });
});

describe('a failed check and the restart', () => {
  it.each([
    ['a feed that is no JSON', 'The update feed is not valid JSON.', FEED_INVALID_TEXT],
    ['a feed nested too deeply', 'The update feed is not valid: it is nested too deeply.', FEED_INVALID_TEXT],
    ['a feed without a version', 'The update feed has no "version".', FEED_INVALID_TEXT],
    ["a feed whose version is no text", 'The update feed\'s "version" is not a text.', FEED_INVALID_TEXT],
    ['an unreachable feed', 'The update feed could not be fetched: Could not connect.', OFFLINE_TEXT],
  ])('%s', (_case, message, shown) => {
    expect(checkFailureText(new Error(message))).toBe(shown);
  });

  it('the save runs after the install and before the restart', async () => {
    const calls: string[] = [];
    const w = window as unknown as { ipcBridge?: unknown };
    w.ipcBridge = { invoke: vi.fn(async (cmd: string) => void calls.push(cmd)), transformCallback: () => 1, unregisterCallback: () => undefined };
    try {
      await installUpdate({ rid: 7 }, () => undefined, async () => void calls.push('save'));
    } finally {
      delete w.ipcBridge;
    }
    expect(calls).toEqual(['plugin:updater|download_and_install', 'save', 'plugin:process|restart']);
  });
});

describe('UpdateDialog', () => {
  const update = { version: '1.0.53', rid: 7 };

  it('offers the version; "Not now" and the close button dismiss', () => {
    const onDismiss = vi.fn();
    mount(<UpdateDialog update={update} onDismiss={onDismiss} install={vi.fn()} />);
    expect(byRole('dialog', 'Update available').textContent).toContain('Selvane 1.0.53');
    expect(allByRole('button', 'Not now')).toHaveLength(2);
    allByRole('button', 'Not now').forEach(click);
    expect(onDismiss).toHaveBeenCalledTimes(2);
  });

  it('while downloading and installing it cannot be dismissed, and shows the progress', async () => {
    let report!: (e: DownloadEvent) => void;
    const install = vi.fn((_u: unknown, onEvent: (e: DownloadEvent) => void) => {
      report = onEvent;
      return new Promise<void>(() => undefined);
    });
    mount(<UpdateDialog update={update} onDismiss={() => undefined} install={install} />);
    click(byRole('button', 'Update now'));
    expect(install).toHaveBeenCalledWith(update, expect.any(Function));
    act(() => {
      report(started(1000));
      report(chunk(420));
    });
    const dialog = byRole('dialog', 'Update available');
    expect(dialog.textContent).toContain('Downloading update…');
    expect(dialog.textContent).toContain('42%');
    expect(dialog.querySelectorAll('button')).toHaveLength(0);
    act(() => report(finished));
    expect(dialog.textContent).toContain('Installing and restarting…');
    expect(dialog.querySelectorAll('button')).toHaveLength(0);
  });

  it('a failed install shows the error and offers only to continue', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const onDismiss = vi.fn();
    mount(<UpdateDialog update={update} onDismiss={onDismiss} install={() => Promise.reject(new Error('signature mismatch'))} />);
    await act(async () => click(byRole('button', 'Update now')));
    const dialog = byRole('dialog', 'Update available');
    expect(dialog.textContent).toContain("The update couldn't be installed.");
    expect(dialog.textContent).toContain('signature mismatch');
    expect(error).toHaveBeenCalledWith('[Selvane] Update failed:', expect.any(Error));
    expect([...dialog.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual([
      'Not now',
      'Continue without updating',
    ]);
  });
});
