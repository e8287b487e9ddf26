// The maker's site: which address the page uses, and that every page it
// links to or returns to opens on the local backend the run command starts.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { cloudBinary } from '../../cloud/tests/helpers/cloud';
import { DEFAULT_CLOUD_URL } from './cloud';
import { DEFAULT_SITE_URL, SITE_PAGES, sitePageUrl, siteUrl, type SitePage } from './site';
import { buildInviteLink } from './workspaces';

const run = promisify(execFile);
const root = fileURLToPath(new URL('../..', import.meta.url));

describe('site address', () => {
  it.each<[string, Parameters<typeof siteUrl>, string]>([
    ['the shell\u2019s run-time setting first', [{ VITE_SELVANE_SITE_URL: 'https://build.example' }, { siteUrl: 'https://run.example/site/' }], 'https://run.example/site'],
    ['the build\u2019s setting without one', [{ VITE_SELVANE_SITE_URL: ' https://build.example/ ' }, { cloudUrl: 'http://x' }], 'https://build.example'],
    ['the build\u2019s setting for a blank run-time one', [{ VITE_SELVANE_SITE_URL: 'https://build.example' }, { siteUrl: '  ' }], 'https://build.example'],
    ['the local backend\u2019s site by default', [{}, undefined], 'http://127.0.0.1:54321/site'],
  ])('%s', (_what, args, expected) => {
    expect(siteUrl(...args)).toBe(expected);
  });

  it('agrees with the shell\u2019s default and with where the local backend serves its site', () => {
    const deployment = JSON.parse(readFileSync(join(root, 'native/config/deployment.json'), 'utf8')) as Record<string, { default: string }>;
    expect(deployment.siteUrl.default).toBe(DEFAULT_SITE_URL);
    expect(`${deployment.cloudUrl.default}/site`).toBe(DEFAULT_SITE_URL);
    expect(`${DEFAULT_CLOUD_URL}/site`).toBe(DEFAULT_SITE_URL);
  });

  it('builds page addresses on the site', () => {
    expect(sitePageUrl('resetPassword', 'https://s.example/site/')).toBe('https://s.example/site/reset-password.html');
    expect(sitePageUrl('terms', 'https://s.example')).toBe('https://s.example/about.html#terms');
    expect(buildInviteLink('feedface00112233', 'https://s.example/site')).toBe('https://s.example/site/join?invite=feedface00112233');
  });
});

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

/** The `export NAME=value` lines the backend script prints, as the run command reads them. */
function exportsOf(text: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const m of text.matchAll(/^export ([A-Z_]+)=(.*)$/gm)) out[m[1]] = m[2];
  return out;
}

describe.skipIf(!existsSync(cloudBinary()))('site pages on the local backend the run command starts', () => {
  let env: NodeJS.ProcessEnv;
  let settings: Record<string, string>;
  let pgDir: string;
  let dataHome: string;

  beforeAll(async () => {
    const [cloudPort, pgPort] = [await freePort(), await freePort()];
    dataHome = mkdtempSync(join(tmpdir(), 'selvane-site-'));
    // The cluster belongs to `postgres`, which needs a folder it can reach.
    pgDir = `/var/tmp/selvane-site-test-pg-${pgPort}`;
    env = {
      ...process.env,
      SELVANE_CLOUD_BIN: cloudBinary(),
      SELVANE_LOCAL_CLOUD_PORT: String(cloudPort),
      SELVANE_LOCAL_PG_PORT: String(pgPort),
      SELVANE_LOCAL_PG_DIR: pgDir,
      XDG_DATA_HOME: dataHome,
    };
    const { stdout } = await run(join(root, 'scripts/local-cloud.sh'), ['start'], { env, timeout: 120_000 });
    settings = exportsOf(stdout);
  }, 150_000);

  afterAll(async () => {
    if (env) await run(join(root, 'scripts/local-cloud.sh'), ['stop'], { env, timeout: 60_000 }).catch(() => undefined);
    if (pgDir) rmSync(pgDir, { recursive: true, force: true });
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  }, 90_000);

  it('hands the app a site address on that backend', () => {
    expect(settings.SELVANE_CLOUD_URL).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    expect(settings.SELVANE_SITE_URL).toBe(`${settings.SELVANE_CLOUD_URL}/site`);
  });

  it('every address the page builds with those settings answers 200 with its page', async () => {
    // What the shell hands the page (window.__SELVANE_RUNTIME__).
    const runtime = { cloudUrl: settings.SELVANE_CLOUD_URL, cloudAnonKey: settings.SELVANE_CLOUD_ANON_KEY, siteUrl: settings.SELVANE_SITE_URL };
    const site = siteUrl({}, runtime);
    const titles: Record<SitePage, RegExp> = {
      join: /Join a program/,
      resetPassword: /Choose a new password/,
      authCallback: /Returning to Selvane/,
      signup: /Create your account/,
      support: /Trouble signing in/,
      terms: /id="terms"/,
      disclaimer: /id="disclaimer"/,
      photos: /Adding procedure photos/,
      residentGuide: /A guide to Selvane/,
    };
    const addresses: Array<[string, string, RegExp]> = [
      ['invite link', buildInviteLink('feedface00112233', site), titles.join],
      ...(Object.keys(SITE_PAGES) as SitePage[]).map((page): [string, string, RegExp] => [page, sitePageUrl(page, site), titles[page]]),
    ];
    for (const [what, address, title] of addresses) {
      expect(address.startsWith(`${settings.SELVANE_CLOUD_URL}/site/`), what).toBe(true);
      const res = await fetch(address);
      expect(res.status, `${what}: ${address}`).toBe(200);
      expect(res.headers.get('content-type'), what).toMatch(/^text\/html/);
      expect(await res.text(), what).toMatch(title);
    }
  });
});
