/**
 * A small W3C WebDriver client over HTTP, enough to drive the desktop window
 * through WebKitWebDriver: sessions, scripts, elements by CSS, window rect.
 */
export class WebDriverError extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    message: string,
  ) {
    super(`WebDriver ${error}: ${message}`);
  }
}

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export async function wdRequest<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: { value?: unknown };
  try {
    parsed = text ? (JSON.parse(text) as { value?: unknown }) : {};
  } catch {
    throw new WebDriverError(res.status, 'invalid response', text.slice(0, 200));
  }
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!res.ok) {
    throw new WebDriverError(res.status, value?.error ?? 'unknown error', value?.message ?? text.slice(0, 200));
  }
  return parsed.value as T;
}

export class WebDriverSession {
  private constructor(
    readonly base: string,
    readonly id: string,
    readonly capabilities: Record<string, unknown>,
  ) {}

  static async create(base: string, alwaysMatch: Record<string, unknown>): Promise<WebDriverSession> {
    const value = await wdRequest<{ sessionId: string; capabilities: Record<string, unknown> }>(base, 'POST', '/session', {
      capabilities: { alwaysMatch },
    });
    return new WebDriverSession(base, value.sessionId, value.capabilities);
  }

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return wdRequest<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/sync', { script, args });
  }

  /** The script's last argument is the callback that ends it. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/async', { script, args });
  }

  setScriptTimeout(ms: number): Promise<void> {
    return this.call('POST', '/timeouts', { script: ms });
  }

  title(): Promise<string> {
    return this.call('GET', '/title');
  }

  url(): Promise<string> {
    return this.call('GET', '/url');
  }

  navigate(url: string): Promise<void> {
    return this.call('POST', '/url', { url });
  }

  async findElement(css: string): Promise<string> {
    const value = await this.call<Record<string, string>>('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT_KEY];
  }

  elementText(element: string): Promise<string> {
    return this.call('GET', `/element/${element}/text`);
  }

  /**
   * Presses an element once it shows: one in a part of the page hidden for a
   * moment (the sidebar while a procedure loads) is pressed when that part
   * shows again, as a user waits for it; after 10 s the engine's own answer
   * is taken.
   */
  async click(element: string): Promise<void> {
    const ref = { [ELEMENT_KEY]: element };
    for (const end = Date.now() + 10000; Date.now() < end; ) {
      const hidden = await this.execute<boolean>('return !!arguments[0].closest(\'[style*="display: none"]\');', ref).catch(() => false);
      if (!hidden) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    return this.call('POST', `/element/${element}/click`, {});
  }

  /** Types into an element as the keyboard would (the element gets the focus first). */
  sendKeys(element: string, text: string): Promise<void> {
    return this.call('POST', `/element/${element}/value`, { text });
  }

  clear(element: string): Promise<void> {
    return this.call('POST', `/element/${element}/clear`, {});
  }

  /** The text of the open alert, confirm or prompt. */
  alertText(): Promise<string> {
    return this.call('GET', '/alert/text');
  }

  /** Types the answer into the open prompt. */
  sendAlertText(text: string): Promise<void> {
    return this.call('POST', '/alert/text', { text });
  }

  acceptAlert(): Promise<void> {
    return this.call('POST', '/alert/accept', {});
  }

  dismissAlert(): Promise<void> {
    return this.call('POST', '/alert/dismiss', {});
  }

  /** A PNG of the window's page as it is drawn. */
  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.call<string>('GET', '/screenshot'), 'base64');
  }

  /** The element a script answers (null when it answers none). */
  async elementByScript(script: string, ...args: unknown[]): Promise<string | null> {
    const value = await this.execute<Record<string, string> | null>(script, ...args);
    return value ? value[ELEMENT_KEY] : null;
  }

  /** The element a script answered (`return someElement`), as an element id. */
  findByScript(script: string, ...args: unknown[]): Promise<string | null> {
    return this.elementByScript(script, ...args);
  }

  windowRect(): Promise<WindowRect> {
    return this.call('GET', '/window/rect');
  }

  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return this.call('POST', '/window/rect', rect);
  }

  windowHandles(): Promise<string[]> {
    return this.call('GET', '/window/handles');
  }

  windowHandle(): Promise<string> {
    return this.call('GET', '/window');
  }

  switchToWindow(handle: string): Promise<void> {
    return this.call('POST', '/window', { handle });
  }

  async delete(): Promise<void> {
    await wdRequest(this.base, 'DELETE', `/session/${this.id}`);
  }
}

/** One pointer's moves for WebDriver actions, in viewport pixels. */
export type PointerStep =
  | { type: 'pointerMove'; x: number; y: number; duration?: number }
  | { type: 'pointerDown' | 'pointerUp'; button?: number }
  | { type: 'pause'; duration: number };

/** Performs a mouse gesture through the WebDriver actions endpoint (real pointer events in the page). */
export async function pointerGesture(session: WebDriverSession, steps: PointerStep[]): Promise<void> {
  const actions = steps.map((s) =>
    s.type === 'pointerMove'
      ? { type: 'pointerMove', x: Math.round(s.x), y: Math.round(s.y), duration: s.duration ?? 0, origin: 'viewport' }
      : s.type === 'pause'
        ? s
        : { type: s.type, button: s.button ?? 0 });
  await wdRequest(session.base, 'POST', `/session/${session.id}/actions`, {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
  });
  await wdRequest(session.base, 'DELETE', `/session/${session.id}/actions`);
}

/** Presses keys through WebDriver actions (for chords such as Ctrl+Z that sendKeys cannot hold). */
export async function keyChord(session: WebDriverSession, keys: string[]): Promise<void> {
  const down = keys.map((value) => ({ type: 'keyDown', value }));
  const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
  await wdRequest(session.base, 'POST', `/session/${session.id}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }],
  });
}

/**
 * Types a stream of keys through WebDriver actions in one request: each value
 * is pressed and released in turn with no pause, as fast typing delivers them.
 */
export async function keyStream(session: WebDriverSession, values: string[]): Promise<void> {
  const actions = values.flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await wdRequest(session.base, 'POST', `/session/${session.id}/actions`, {
    actions: [{ type: 'key', id: 'keyboard', actions }],
  });
  await wdRequest(session.base, 'DELETE', `/session/${session.id}/actions`);
}
