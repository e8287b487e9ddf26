/**
 * Plays a link in a native window of its own (desktop shell only). Each call
 * asks for one more window; an open one is never reused. The answer is not
 * awaited and a refusal (a label taken within the same millisecond) is
 * silent, as the user simply presses Play again.
 */
import type { invoke as bridgeInvoke } from '../../platform/bridge';
import type { WebviewWindowOptions } from '../../platform/commands';

export const VIDEO_WINDOW_WIDTH = 1024;
export const VIDEO_WINDOW_HEIGHT = 640;
export const VIDEO_WINDOW_TITLE = 'YouTube';

type Bridge = { invoke: typeof bridgeInvoke };
let bridge: Promise<Bridge> | null = null;

/** The window options of one Play: the address exactly as stored. */
export function videoWindowOptions(url: string, title: string | null | undefined, now: number = Date.now()): WebviewWindowOptions {
  return {
    label: `yt_${now}`,
    url,
    title: title || VIDEO_WINDOW_TITLE,
    width: VIDEO_WINDOW_WIDTH,
    height: VIDEO_WINDOW_HEIGHT,
    resizable: true,
    center: true,
  };
}

/** Sends the window request and returns once it is sent. */
export async function openVideoWindow(url: string, title?: string | null): Promise<void> {
  // The window interface is loaded on first use only.
  bridge ??= import('../../platform/bridge');
  const options = videoWindowOptions(url, title);
  const { invoke } = await bridge;
  invoke('plugin:webview|create_webview_window', { options }).catch(() => undefined);
}
