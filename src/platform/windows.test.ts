// The event, window, webview and app families through the real bridge host.
import { describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './bridge';
import { DIALOG_OK_LABEL, type EventMessage } from './commands';
import { installBridgeHost } from './testing/bridgeHost';

const bridge = installBridgeHost();

describe('event', () => {
  it('delivers emitted events to listeners until they unlisten', async () => {
    const seen: EventMessage[] = [];
    const unlisten = await listen('selvane://test-event', (m) => seen.push(m));
    await invoke('plugin:event|emit', { event: 'selvane://test-event', payload: { n: 1 } });
    await invoke('plugin:event|emit', { event: 'selvane://other', payload: 'not for us' });
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(seen[0]).toMatchObject({ event: 'selvane://test-event', payload: { n: 1 } });
    await unlisten();
    await invoke('plugin:event|emit', { event: 'selvane://test-event', payload: { n: 2 } });
    await invoke('plugin:app|name'); // a later answer: the emit's pushes would have arrived by now
    expect(seen).toHaveLength(1);
  });

  it('emit_to reaches the listeners for that window, and those for any window', async () => {
    const forMain: unknown[] = [];
    const forOther: unknown[] = [];
    const un1 = await listen('to-test', (m) => forMain.push(m.payload), { target: 'main' });
    const un2 = await listen('to-test', (m) => forOther.push(m.payload), { target: 'yt_1' });
    await invoke('plugin:event|emit_to', { target: 'main', event: 'to-test', payload: 'a' });
    await invoke('plugin:event|emit', { event: 'to-test', payload: 'b' });
    await invoke('plugin:app|name');
    expect(forMain).toEqual(['a', 'b']);
    expect(forOther).toEqual(['b']);
    await un1();
    await un2();
  });

  it('refuses an event name with other characters', async () => {
    await expect(invoke('plugin:event|listen', { event: 'bad name!', handler: 1 })).rejects.toBe(
      'invalid args `event` for command `listen`: an event name may hold only letters, digits, "-", "/", ":" and "_"',
    );
  });
});

describe('webview and window', () => {
  it('opens a video window of the given size, refusing a label in use', async () => {
    const label = `yt_${Date.now()}`;
    const options = { label, url: 'https://www.youtube-nocookie.com/embed/abc', title: 'Video', width: 1024, height: 640, resizable: true, center: true };
    expect(await invoke('plugin:webview|create_webview_window', { options })).toBeNull();
    expect(await bridge.host.windows()).toContainEqual({ ...options });
    await expect(invoke('plugin:webview|create_webview_window', { options })).rejects.toBe(
      `a window with the label ${label} already exists`,
    );
    await expect(invoke('plugin:webview|create_webview_window', { options: { ...options, label: 'main' } })).rejects.toBe(
      'a window with the label main already exists',
    );
    await expect(bridge.host.invoke('plugin:window|create', { options: { label } })).rejects.toBe(
      `a window with the label ${label} already exists`,
    );
    expect(await invoke('plugin:window|inner_size', { label })).toEqual({ width: 1024, height: 640 });
    expect(await invoke('plugin:window|title', { label })).toBe('Video');
    // The video window holds the main window's grant.
    expect(await bridge.host.invokeAs({ label }, 'plugin:app|version')).toBe('1.0.52');
  });

  it.each([
    [{ label: 'bad label', url: 'index.html' }, 'invalid window label "bad label": a label holds only letters, digits, "-", "/", ":" and "_"'],
    [{ label: '', url: 'index.html' }, 'invalid window label "": a label holds only letters, digits, "-", "/", ":" and "_"'],
    [{ label: 'w1', url: 'javascript:alert(1)' }, 'the window address javascript:alert(1) is not allowed'],
    [{ label: 'w2', url: 'file:///etc/passwd' }, 'the window address file:///etc/passwd is not allowed'],
  ])('refuses %j', async (options, text) => {
    await expect(invoke('plugin:webview|create_webview_window', { options })).rejects.toBe(text);
  });

  it('a window outside the granted labels gets no family command', async () => {
    await invoke('plugin:webview|create_webview_window', { options: { label: 'popup', url: 'index.html' } });
    await expect(bridge.host.invokeAs({ label: 'popup' }, 'plugin:app|name')).rejects.toBe('Command plugin:app|name not allowed by ACL');
  });

  it('destroys a window without a close request and forgets it', async () => {
    await invoke('plugin:webview|create_webview_window', { options: { label: 'yt_destroy', url: 'index.html' } });
    const closeEvents: unknown[] = [];
    const un = await listen('selvane://close-requested', (m) => closeEvents.push(m));
    expect(await invoke('plugin:window|destroy', { label: 'yt_destroy' })).toBeNull();
    expect(await invoke('plugin:window|get_all_windows')).not.toContain('yt_destroy');
    await expect(invoke('plugin:window|destroy', { label: 'yt_destroy' })).rejects.toBe('window yt_destroy not found');
    await expect(invoke('plugin:window|title', { label: 'yt_destroy' })).rejects.toBe('window yt_destroy not found');
    expect(closeEvents).toEqual([]);
    await un();
  });

  it('answers the queries of the calling window by default', async () => {
    expect(await bridge.host.invoke('plugin:window|title', {})).toBe('Selvane');
    expect(await bridge.host.invoke('plugin:window|inner_size', {})).toEqual({ width: 1400, height: 900 });
    expect(await bridge.host.invoke('plugin:window|is_resizable', {})).toBe(true);
  });
});

describe('dialog', () => {
  it('a message box answers the label the page compares against', async () => {
    // With no scripted answer the host presses OK, with the native side's own label.
    expect(await invoke('plugin:dialog|message', { message: 'Saved.' })).toBe(DIALOG_OK_LABEL);
    expect(await invoke('plugin:dialog|message', { message: 'Delete?', kind: 'warning', buttons: 'OkCancel' })).toBe(DIALOG_OK_LABEL);
    expect(await invoke('plugin:dialog|message', { message: 'Delete?', kind: 'warning', buttons: { ok: 'Delete' } })).toBe('Delete');
  });
});

describe('app', () => {
  it.each([
    ['plugin:app|name', 'Selvane'],
    ['plugin:app|version', '1.0.52'],
    ['plugin:app|identifier', 'com.selvane.app'],
    ['plugin:app|shell_version', '1.0.52'],
    ['plugin:app|bundle_type', null],
  ] as const)('%s', async (cmd, expected) => {
    expect(await invoke(cmd)).toBe(expected);
  });
});
