/**
 * The desktop app under test: starts the real `selvane --automation` through
 * WebKitWebDriver with a fresh temporary HOME, and offers page-model verbs
 * over its main window. Every later desktop test builds on this.
 *
 *   const app = await SelvaneApp.launch();
 *   expect(await app.main.heading()).toBe('Selvane');   // the sign-in screen; see e2e/pages/ for the screens
 *   expect(await app.invoke('plugin:process|exit')).toEqual({ ok: false, error: '…' });
 *   await app.close();
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync, readlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import {
  appEnv,
  freePort,
  makeTempHome,
  processesOfHome,
  runToEnd,
  selvaneBinary,
  stop,
  waitFor,
  waitForHomeProcesses,
  type Finished,
  type TempHome,
} from './process';
import { WebDriverSession, wdRequest } from './webdriver';
import { requestClose, windowsOfHome, type XWindow } from './x11';

export type InvokeOutcome = { ok: true; value: unknown } | { ok: false; error: unknown };

export interface LaunchOptions {
  /** Extra environment for the app (deployment settings, test switches). */
  env?: Record<string, string>;
  /** Arguments after --automation. */
  args?: string[];
  /** Reuse a home (for restarts); a fresh one otherwise. */
  home?: TempHome;
  /**
   * Run on a private D-Bus session bus, where the app is a single instance
   * (a later launch on the same bus hands over to it). Without it the app
   * has no session bus and every launch stands alone.
   */
  sessionBus?: boolean;
  /**
   * Leave the guided tour as a first run finds it. Otherwise the tour is
   * marked as seen in the page's storage, so it does not open over the
   * screens a test drives after sign-in.
   */
  firstRun?: boolean;
}

/** The page's storage key that marks the guided tour as completed. */
export const TOUR_DONE_KEY = 'brisdel_onboarded_v1';

/** A private session bus (dbus-daemon --session), ended with stop(). */
async function startSessionBus(): Promise<{ address: string; daemon: ChildProcess }> {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise<string>((resolve, reject) => {
    daemon.once('error', reject);
    daemon.stdout?.once('data', (d) => resolve(String(d).trim()));
  });
  return { address, daemon };
}

export class SelvaneApp {
  readonly main: MainWindow;

  private mainHandle = '';

  private constructor(
    readonly home: TempHome,
    readonly session: WebDriverSession,
    /** The environment the app runs with (home, bus, deployment settings). */
    readonly env: NodeJS.ProcessEnv,
    private readonly driver: ChildProcess,
    private readonly bus: ChildProcess | undefined,
    private readonly ownsHome: boolean,
    readonly driverLog: () => string,
  ) {
    this.main = new MainWindow(this);
  }

  static async launch(options: LaunchOptions = {}): Promise<SelvaneApp> {
    const home = options.home ?? makeTempHome();
    const port = await freePort();
    const bus = options.sessionBus ? await startSessionBus() : undefined;
    const env = appEnv(home, { ...options.env, ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : {}) });
    let log = '';
    // The app runs in its temporary home (or the system's temporary folder when a relaunch is handed a home that
    // is gone), so a file it makes by a relative name never lands in the checkout.
    const cwd = existsSync(home.dir) ? home.dir : tmpdir();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    driver.stdout?.on('data', (d) => (log += d));
    driver.stderr?.on('data', (d) => (log += d));
    const base = `http://127.0.0.1:${port}`;
    try {
      await waitFor('WebKitWebDriver', async () =>
        (await wdRequest<{ ready: boolean }>(base, 'GET', '/status')).ready ? true : undefined,
      );
      const session = await WebDriverSession.create(base, {
        'webkitgtk:browserOptions': { binary: selvaneBinary, args: ['--automation', ...(options.args ?? [])] },
      });
      await session.setScriptTimeout(30000);
      const app = new SelvaneApp(home, session, env, driver, bus?.daemon, !options.home, () => log);
      await app.main.waitUntilLoaded();
      app.mainHandle = await session.windowHandle();
      if (!options.firstRun) await app.evaluate(`localStorage.setItem('${TOUR_DONE_KEY}', 'true'); return null;`);
      return app;
    } catch (e) {
      await stop(driver);
      await waitForHomeProcesses(home.dir);
      if (bus) await stop(bus.daemon);
      if (!options.home) home.remove();
      throw new Error(`${String(e)}\n--- driver and app output ---\n${log}`, { cause: e });
    }
  }

  /** Calls a native command from the page, as the app's own code would. */
  invoke(cmd: string, args?: unknown, headers?: Record<string, string>): Promise<InvokeOutcome> {
    return this.session.executeAsync<InvokeOutcome>(
      `const [cmd, args, headers, done] = arguments;
       const bytes = args && args.__bytes ? new Uint8Array(args.__bytes) : args;
       window.ipcBridge.invoke(cmd, bytes, { headers }).then(
         (value) => done({ ok: true, value: value instanceof ArrayBuffer ? { __bytes: Array.from(new Uint8Array(value)) } : value }),
         (error) => done({ ok: false, error }),
       );`,
      cmd,
      args ?? null,
      headers ?? {},
    );
  }

  /** Runs a script in the main window's page and returns its value. */
  evaluate<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.session.execute<T>(script, ...args);
  }

  /** Runs an async function body (`return await ...`) in the page. */
  evaluateAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.session.executeAsync<T>(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1)).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      ...args,
    ).then((r) => {
      const res = r as { ok: boolean; value?: T; error?: string };
      if (!res.ok) throw new Error(`page script failed: ${res.error}`);
      return res.value as T;
    });
  }

  /**
   * The page's console messages so far, as "<LEVEL> <text>" ("WARN [migration] …").
   * Only when the app was launched with SELVANE_WEB_CONSOLE in its environment.
   */
  consoleMessages(): string[] {
    return [...this.driverLog().matchAll(/ CONSOLE (\w+) (.*)$/gm)].map((m) => `${m[1]} ${m[2]}`);
  }

  /** The app's top-level windows as the X server shows them. */
  windows(): XWindow[] {
    return windowsOfHome(this.home.dir);
  }

  /** Waits until the app's windows satisfy `ready` (which returns a value when they do). */
  waitForWindows<T>(what: string, ready: (windows: XWindow[]) => T | undefined, timeoutMs = 10000): Promise<T> {
    return waitFor(what, async () => ready(this.windows()), timeoutMs);
  }

  /** Presses a window's close button, as the user would. */
  pressClose(window: XWindow): void {
    requestClose(window.id);
  }

  /** Whether the app's own process (not its web processes or the driver) still runs. */
  isRunning(): boolean {
    return processesOfHome(this.home.dir).some((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === selvaneBinary && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');
      } catch {
        return false;
      }
    });
  }

  /** Launches the program a second time in the same session (home, bus, display) and waits for it to end. */
  launchAgain(args: string[]): Promise<Finished> {
    return runToEnd(selvaneBinary, args, this.env);
  }

  /** WebDriver handles of the app's windows other than `main`. */
  async otherWindowHandles(): Promise<string[]> {
    return (await this.session.windowHandles()).filter((h) => h !== this.mainHandle);
  }

  /** Runs `work` with the driver pointed at another window, then back at `main`. */
  async inWindow<T>(handle: string, work: () => Promise<T>): Promise<T> {
    await this.session.switchToWindow(handle);
    try {
      return await work();
    } finally {
      await this.session.switchToWindow(this.mainHandle);
    }
  }

  async close(): Promise<void> {
    try {
      await this.session.delete();
    } catch {
      // the app may be gone already
    }
    await stop(this.driver);
    // The app and its web processes finish writing into the home before it goes.
    await waitForHomeProcesses(this.home.dir);
    if (this.bus) await stop(this.bus);
    if (this.ownsHome) this.home.remove();
  }
}

/** The main window's page. */
export class MainWindow {
  constructor(private readonly app: SelvaneApp) {}

  async waitUntilLoaded(): Promise<void> {
    await waitFor('the page to render', async () =>
      (await this.app.evaluate<boolean>('return !!document.querySelector("#root > *")')) ? true : undefined,
    );
  }

  title(): Promise<string> {
    return this.app.session.title();
  }

  url(): Promise<string> {
    return this.app.session.url();
  }

  async heading(): Promise<string> {
    return this.app.session.elementText(await this.app.session.findElement('h1'));
  }

  /** Calls the page's alert and answers how long the call took (it does not wait for the box). */
  async alert(message: string): Promise<number> {
    return this.app.evaluate<number>('const t = performance.now(); window.alert(arguments[0]); return performance.now() - t;', message);
  }

  confirm(message: string): Promise<unknown> {
    return this.app.evaluate('return window.confirm(arguments[0]);', message);
  }

  /** Adds a link to the page and clicks it through the driver, like a user; the link is removed after. */
  async clickLink(href: string, target = '_blank'): Promise<void> {
    await this.app.evaluate(
      `const a = document.createElement('a');
       a.id = 'e2e-link'; a.href = arguments[0]; a.target = arguments[1]; a.textContent = 'the link';
       a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999;font-size:20px';
       document.body.appendChild(a); return null;`,
      href,
      target,
    );
    try {
      await this.app.session.click(await this.app.session.findElement('#e2e-link'));
    } finally {
      await this.app.evaluate('document.getElementById("e2e-link")?.remove(); return null;');
    }
  }

  /** Starts recording native events of this name in the page (see events()); answers the listener's id. */
  async listen(event: string): Promise<number> {
    const answer = await this.app.evaluateAsync<unknown>(
      `const [event] = args;
       window.__e2eEvents ??= {};
       window.__e2eEvents[event] = [];
       const handler = window.ipcBridge.transformCallback((m) => window.__e2eEvents[event].push(m));
       return window.ipcBridge.invoke('plugin:event|listen', { event, target: '', handler });`,
      event,
    );
    if (typeof answer !== 'number') throw new Error(`listening for ${event} answered ${JSON.stringify(answer)}`);
    return answer;
  }

  async unlisten(event: string, eventId: number): Promise<void> {
    await this.app.evaluateAsync('return window.ipcBridge.invoke("plugin:event|unlisten", { event: args[0], eventId: args[1] });', event, eventId);
  }

  /** Loads the page afresh (a new document in the same window). */
  async reload(): Promise<void> {
    await this.app.evaluate('window.__e2eReloaded = true; location.reload(); return null;');
    await waitFor('the page to load again', async () =>
      (await this.app.evaluate<boolean>('return !window.__e2eReloaded && !!document.querySelector("#root > *")')) ? true : undefined,
    );
  }

  /**
   * Opens the test build's host page with one component mounted on its own
   * (src/<...>/<name>.host.tsx), with the given parameters.
   */
  async openHost(name: string, params: Record<string, string | number> = {}): Promise<void> {
    const query = new URLSearchParams(Object.entries(params).map(([k, v]) => [k, String(v)])).toString();
    // The app's own scheme is not one URL gives an origin for.
    const origin = /^[a-z][a-z0-9+.-]*:\/\/[^/]+/i.exec(await this.url())?.[0] ?? '';
    const onHost = (await this.url()).includes('/test-host.html');
    // The document shown now is stale; only a newly loaded one counts as ready.
    await this.app.evaluate('window.__e2eHostStale = true; return null;');
    await this.app.session.navigate(`${origin}/test-host.html#${encodeURIComponent(name)}${query ? `?${query}` : ''}`);
    // On the host page already, only the hash changed: load it afresh so the new component mounts.
    if (onHost) await this.app.evaluate('location.reload(); return null;');
    await waitFor(`the test host ${name}`, async () => {
      const state = await this.app.evaluate<string | null>(
        'return !window.__e2eHostStale && document.body.dataset.host === arguments[0] && document.querySelector("#root > *") && !document.querySelector("[data-host-loading]") ? "ready" : (document.title || null);',
        name,
      );
      if (state === 'Selvane') throw new Error('this build has no test host page: build with SELVANE_TEST_HOSTS=1');
      return state === 'ready' ? true : undefined;
    });
  }

  /** The messages of an event the page listens for, as its handler got them. */
  events(event: string): Promise<{ event: string; id: number; payload: unknown }[]> {
    return this.app.evaluate('return (window.__e2eEvents ?? {})[arguments[0]] ?? [];', event);
  }
}
