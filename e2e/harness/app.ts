/**
 * The desktop app under test: starts the real `selvane --automation` through
 * WebKitWebDriver with a fresh temporary HOME, and offers page-model verbs
 * over its main window. Every later desktop test builds on this.
 *
 *   const app = await SelvaneApp.launch();
 *   expect(await app.main.heading()).toBe('Selvane');
 *   expect(await app.invoke('plugin:process|exit')).toEqual({ ok: false, error: '…' });
 *   await app.close();
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { appEnv, freePort, makeTempHome, selvaneBinary, stop, waitFor, waitForHomeProcesses, type TempHome } from './process';
import { WebDriverSession, wdRequest } from './webdriver';
import { windowsOfHome, type XWindow } from './x11';

export type InvokeOutcome = { ok: true; value: unknown } | { ok: false; error: unknown };

export interface LaunchOptions {
  /** Extra environment for the app (deployment settings, test switches). */
  env?: Record<string, string>;
  /** Arguments after --automation. */
  args?: string[];
  /** Reuse a home (for restarts); a fresh one otherwise. */
  home?: TempHome;
}

export class SelvaneApp {
  readonly main: MainWindow;

  private constructor(
    readonly home: TempHome,
    readonly session: WebDriverSession,
    private readonly driver: ChildProcess,
    private readonly ownsHome: boolean,
    readonly driverLog: () => string,
  ) {
    this.main = new MainWindow(this);
  }

  static async launch(options: LaunchOptions = {}): Promise<SelvaneApp> {
    const home = options.home ?? makeTempHome();
    const port = await freePort();
    let log = '';
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: appEnv(home, options.env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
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
      const app = new SelvaneApp(home, session, driver, !options.home, () => log);
      await app.main.waitUntilLoaded();
      return app;
    } catch (e) {
      await stop(driver);
      await waitForHomeProcesses(home.dir);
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

  async close(): Promise<void> {
    try {
      await this.session.delete();
    } catch {
      // the app may be gone already
    }
    await stop(this.driver);
    // The app and its web processes finish writing into the home before it goes.
    await waitForHomeProcesses(this.home.dir);
    if (this.ownsHome) this.home.remove();
  }
}

/** The main window's page. */
export class MainWindow {
  constructor(private readonly app: SelvaneApp) {}

  async waitUntilLoaded(): Promise<void> {
    await waitFor('the page to render', async () =>
      (await this.app.evaluate<boolean>('return !!document.querySelector("h1")')) ? true : undefined,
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

  /** Waits for the vault the page opens on start: "open", or "failed" when the database error screen shows. */
  vaultState(): Promise<'open' | 'failed'> {
    return waitFor('the vault to open', async () =>
      (await this.app.evaluate<'open' | 'failed' | null>(
        `if (document.querySelector('[data-testid="database-error"]')) return 'failed';
         return document.querySelector('main[data-vault="open"]') ? 'open' : null;`,
      )) ?? undefined,
    );
  }

  /** The database error screen's title, error text and buttons. */
  async databaseError(): Promise<{ title: string; error: string; buttons: string[] }> {
    return this.app.evaluate(
      `const screen = document.querySelector('[data-testid="database-error"]');
       return { title: screen.querySelector('h1').textContent, error: screen.querySelector('pre').textContent,
                buttons: [...screen.querySelectorAll('button')].map((b) => b.textContent) };`,
    );
  }

  /** The answer of the native call the page makes on start. */
  nativeStatus(): Promise<string> {
    return waitFor('the native call of the page', async () => {
      const t = await this.app.session.elementText(await this.app.session.findElement('[data-testid="native-status"]'));
      return t.startsWith('Asking') ? undefined : t;
    });
  }
}
