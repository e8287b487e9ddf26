/**
 * Browser mode: the built page (dist/) served from 127.0.0.1 and driven in the
 * system's Chromium through playwright-core. Every request the browser makes
 * is checked: one that leaves the loopback host is refused and recorded, and
 * so is every uncaught page error; `assertClean` fails the run on either.
 */
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { repoRoot } from '../harness/process';

export const chromiumPath = process.env.SELVANE_CHROMIUM ?? '/usr/bin/chromium';
export const distDir = join(repoRoot, 'dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.map': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** Serves a folder on 127.0.0.1; paths that name no file get index.html, as a single-page app expects. */
export async function serveStatic(root: string): Promise<StaticServer> {
  const base = resolve(root);
  if (!existsSync(join(base, 'index.html'))) throw new Error(`${base}/index.html is missing: build the page first (npx vite build)`);
  const server: Server = createServer((req, res) => {
    let path: string;
    try {
      path = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end('bad path');
      return;
    }
    const file = resolve(base, normalize(`.${sep}${path}`));
    // Nothing outside the folder is served, whatever the path says.
    const inside = file === base || file.startsWith(base + sep);
    const target = inside && existsSync(file) && statSync(file).isFile() ? file : join(base, 'index.html');
    res.writeHead(200, { 'Content-Type': TYPES[extname(target)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
    createReadStream(target).pipe(res);
  });
  await new Promise<void>((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => ok());
  });
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((ok) => {
      server.closeAllConnections();
      server.close(() => ok());
    }),
  };
}

const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

/** Whether a request stays on this machine (data: and blob: URLs never leave the page). */
export function staysLocal(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === 'data:' || parsed.protocol === 'blob:' || parsed.protocol === 'about:') return true;
  return LOOPBACK.has(parsed.hostname);
}

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Waits until `probe` answers `want` (compared as JSON), polling the page; fails with the last answer. */
export async function until<T>(page: Page, what: string, probe: () => Promise<T>, want: T): Promise<void> {
  const deadline = Date.now() + 20000;
  let last: T | undefined;
  while (Date.now() < deadline) {
    last = await probe();
    if (JSON.stringify(last) === JSON.stringify(want)) return;
    await page.waitForTimeout(50);
  }
  throw new Error(`${what}: wanted ${JSON.stringify(want)}, last ${JSON.stringify(last)}`);
}

export interface BrowserOptions {
  /** Set in the page before its own scripts run (window.__SELVANE_RUNTIME__). */
  runtime?: Record<string, string>;
  viewport?: { width: number; height: number };
  /** Leave the guided tour as a first run finds it (else it is marked as seen before the page loads). */
  firstRun?: boolean;
}

export class BrowserRun {
  /** Requests refused because they left the loopback host. */
  readonly outside: string[] = [];
  readonly pageErrors: string[] = [];

  private constructor(
    readonly context: BrowserContext,
    readonly page: Page,
    private readonly profileDir: string,
  ) {}

  static async launch(opts: BrowserOptions = {}): Promise<BrowserRun> {
    const profileDir = mkdtempSync(join(tmpdir(), 'selvane-chromium-'));
    // A fresh profile per run: playwright passes it as --user-data-dir.
    const context = await chromium.launchPersistentContext(profileDir, {
      executablePath: chromiumPath,
      headless: true,
      args: FLAGS,
      viewport: opts.viewport ?? { width: 1400, height: 900 },
      serviceWorkers: 'block',
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const run = new BrowserRun(context, page, profileDir);
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (staysLocal(url)) return route.continue();
      run.outside.push(url);
      return route.abort('blockedbyclient');
    });
    // Web sockets bypass routing: recorded here, and the run fails on one that leaves.
    page.on('websocket', (ws) => {
      if (!staysLocal(ws.url())) run.outside.push(ws.url());
    });
    page.on('pageerror', (e) => run.pageErrors.push(e.stack ?? e.message));
    if (!opts.firstRun) {
      await context.addInitScript(() => {
        try {
          localStorage.setItem('brisdel_onboarded_v1', 'true');
        } catch {
          // pages without storage (about:blank) have no tour either
        }
      });
    }
    if (opts.runtime) await context.addInitScript((settings) => {
      (window as { __SELVANE_RUNTIME__?: unknown }).__SELVANE_RUNTIME__ = settings;
    }, opts.runtime);
    return run;
  }

  /** Throws when a request left the loopback host or the page threw. */
  assertClean(): void {
    const problems = [
      ...this.outside.map((u) => `request leaving the loopback host: ${u}`),
      ...this.pageErrors.map((e) => `page error: ${e}`),
    ];
    if (problems.length) throw new Error(problems.join('\n'));
  }

  async close(): Promise<void> {
    await this.context.close().catch(() => undefined);
    rmSync(this.profileDir, { recursive: true, force: true });
  }
}

/** A test host page of the build, served and open in a fresh Chromium; `close` ends both. */
export interface HostPage {
  run: BrowserRun;
  page: Page;
  close(): Promise<void>;
}

/** Serves dist/, opens `test-host.html#<hash>` at 1024 x 700 and waits for `ready` to be in the page. */
export async function openHostPage(hash: string, ready: string, timeout = 60000): Promise<HostPage> {
  const site = await serveStatic(distDir);
  const run = await BrowserRun.launch({ viewport: { width: 1024, height: 700 } });
  const close = async () => {
    await run.close();
    await site.close();
  };
  try {
    await run.page.goto(`${site.url}/test-host.html#${hash}`);
    await run.page.locator(ready).waitFor({ state: 'attached', timeout });
  } catch (e) {
    await close();
    throw e;
  }
  return { run, page: run.page, close };
}
