/**
 * What the start-up and scope actions read of the page around them: the
 * browser's online flag and its network events, and a failure's text. In
 * Node tests there is no navigator or window; the page is then online and
 * has no events.
 */

type NetworkEvent = 'online' | 'offline';
interface EventSource {
  addEventListener(type: string, fn: () => void): void;
}

/** False only when the browser says it is offline. */
export function browserOnline(): boolean {
  const nav = (globalThis as { navigator?: { onLine?: boolean } }).navigator;
  return nav?.onLine !== false;
}

/** Attaches a handler to the page's "online" or "offline" event; nothing without a window. */
export function onNetworkEvent(type: NetworkEvent, fn: () => void): void {
  const target = (globalThis as { window?: Partial<EventSource> }).window;
  try {
    target?.addEventListener?.(type, fn);
  } catch {
    // a page without events simply never reports a change
  }
}

/** The readable text of a failure: an Error's message, a service error's `message`, else the value as text. */
export function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e && typeof (e as { message: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}

/** Resolves after `ms` on the page's timers (fake timers in tests). */
export function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
