// Start-up failures end the process with status 101, a sentence on stderr and
// no window; a second launch hands its link to the running instance.
import { spawn } from 'node:child_process';
import { describe, expect, test } from 'vitest';
import { appEnv, makeTempHome, runToEnd, selvaneBinary, stop, waitFor, waitForHomeProcesses, windowsOfHome } from '../harness';

const coreFamilies = ['path', 'event', 'window', 'webview', 'app', 'resources', 'image', 'menu'];
const appFamilies = ['sql', 'http', 'fs', 'dialog', 'shell', 'deep-link', 'updater', 'process', 'secret'];

function initialised(stderr: string): string[] {
  return [...stderr.matchAll(/^\[startup\] initialising family (\S+)$/gm)].map((m) => m[1]);
}

describe('a start-up failure', () => {
  test.each(['fs', 'path', 'secret'])('of family %s stops the later families, exits 101 and opens no window', async (family) => {
    const home = makeTempHome();
    try {
      const run = await runToEnd(selvaneBinary, [], appEnv(home, { SELVANE_TEST_FAIL_FAMILY: family }));
      expect(run.code).toBe(101);
      expect(run.stderr).toContain(
        `[startup] error while running the application: failed to initialize plugin \`${family}\`: made to fail by SELVANE_TEST_FAIL_FAMILY`,
      );
      const order = [...coreFamilies, ...appFamilies];
      expect(initialised(run.stderr)).toEqual(order.slice(0, order.indexOf(family) + 1));
      expect(run.stderr).not.toContain('Failed to setup app');
      expect(windowsOfHome(home.dir)).toEqual([]);
    } finally {
      home.remove();
    }
  });

  test('of the configuration (a malformed deployment setting) exits 101 before anything starts', async () => {
    const home = makeTempHome();
    try {
      const run = await runToEnd(selvaneBinary, [], appEnv(home, { SELVANE_CLOUD_URL: 'ftp://cloud.example.org' }));
      expect(run.code).toBe(101);
      expect(run.stderr).toContain(
        '[startup] building the generated context panicked during creation: The setting SELVANE_CLOUD_URL is not usable: "ftp://cloud.example.org" is not an http or https address.',
      );
      expect(initialised(run.stderr)).toEqual([]);
    } finally {
      home.remove();
    }
  });

  test('without a display says how to run under Xvfb', async () => {
    const home = makeTempHome();
    try {
      const env = appEnv(home);
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const run = await runToEnd(selvaneBinary, [], env);
      expect(run.code).toBe(101);
      expect(run.stderr).toContain(
        `no display could be opened (DISPLAY is not set). Without a display, run it under Xvfb: xvfb-run -a ${selvaneBinary}\n`,
      );
    } finally {
      home.remove();
    }
  });
});

describe('a second launch', () => {
  test('hands its link to the running instance and leaves', async () => {
    const home = makeTempHome();
    // A private session bus, on which the first instance owns the app's name.
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
    try {
      const address = await new Promise<string>((resolve) => bus.stdout.once('data', (d) => resolve(String(d).trim())));
      const env = appEnv(home, { DBUS_SESSION_BUS_ADDRESS: address });
      const first = spawn(selvaneBinary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let firstErr = '';
      first.stderr.on('data', (d) => (firstErr += d));
      try {
        await waitFor('the first window', async () => (windowsOfHome(home.dir).length === 1 ? true : undefined));
        const second = await runToEnd(selvaneBinary, ['selvane://auth/callback?code=abc'], env);
        expect(second.code).toBe(0);
        expect(second.stderr).toContain('[startup] Selvane is already running; handed over to it');
        await waitFor('the hand-over', async () =>
          firstErr.includes('[startup] a second launch handed over 1 link(s)') ? true : undefined,
        );
        expect(windowsOfHome(home.dir)).toHaveLength(1);
      } finally {
        await stop(first);
        await waitForHomeProcesses(home.dir);
      }
    } finally {
      await stop(bus);
      home.remove();
    }
  });
});
