// Account screens on a private local backend: launch to the sign-in screen,
// "Sign in" to the shell, and a remembered relaunch to the shell.
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { test } from 'vitest';
import { makeTempHome, SelvaneApp, waitFor } from '../e2e/harness';
import { ShellPage, SignInPage } from '../e2e/pages';
import { startCloud } from '../cloud/tests/helpers/cloud';

const runs = Number(process.env.SELVANE_BENCH_RUNS ?? 3);

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function processStartMs(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const btime = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))![1]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  return btime * 1000 + (startTicks * 1000) / hz;
}

/** Wall-clock time of a page mark, waiting for it. */
const markAt = (app: SelvaneApp, name: string) =>
  waitFor(`the mark ${name}`, () =>
    app
      .evaluate<number | null>(`const m = performance.getEntriesByName(arguments[0])[0]; return m ? performance.timeOrigin + m.startTime : null;`, name)
      .then((v) => v ?? undefined),
  30000);

test('sign-in screen, sign-in and remembered relaunch', async () => {
  const cloud = await startCloud();
  const toSignIn: number[] = [];
  const signInToShell: number[] = [];
  const relaunchToShell: number[] = [];
  try {
    for (let i = 0; i < runs; i++) {
      const home = makeTempHome();
      const account = await cloud.account(`bench${i}`);
      cloud.sql(`update profiles set name = 'Ana Roe', role = 'Fellow', terms_agreed_at = now(), disclaimer_agreed_at = now() where id = '${account.id}'`);
      const env = { SELVANE_CLOUD_URL: cloud.url, SELVANE_CLOUD_ANON_KEY: cloud.anonKey };
      let app = await SelvaneApp.launch({ home, env });
      try {
        const pid = app.windows()[0].pid!;
        toSignIn.push((await markAt(app, 'selvane:first-render')) - processStartMs(pid));
        const signIn = await new SignInPage(app).waitUntilShown();
        await signIn.fill(account.email, account.password);
        // Press "Sign in" from the page and time it there, to the shell's first render.
        const t0 = await app.evaluate<number>(
          `const b = [...document.querySelectorAll('button')].find((x) => x.textContent === 'Sign in'); const t = performance.timeOrigin + performance.now(); b.click(); return t;`,
        );
        signInToShell.push((await markAt(app, 'selvane:shell')) - t0);
        await new ShellPage(app).waitUntilShown();
      } finally {
        await app.close();
      }
      app = await SelvaneApp.launch({ home, env });
      try {
        const pid = app.windows()[0].pid!;
        relaunchToShell.push((await markAt(app, 'selvane:shell')) - processStartMs(pid));
      } finally {
        await app.close();
        home.remove();
      }
    }
  } finally {
    await cloud.stop();
  }
  const line = (xs: number[]) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  console.log(`[bench] account screens on the local backend, ${runs} runs:`);
  console.log(`[bench]   process start → sign-in screen drawn: ${line(toSignIn)}`);
  console.log(`[bench]   "Sign in" pressed → shell: ${line(signInToShell)}`);
  console.log(`[bench]   remembered relaunch, process start → shell: ${line(relaunchToShell)}`);
});
