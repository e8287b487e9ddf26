// Cold start to the page's first render, and the program's size.
import { readFileSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'vitest';
import { repoRoot, selvaneBinary, SelvaneApp, waitFor } from '../e2e/harness';

const runs = Number(process.env.SELVANE_BENCH_RUNS ?? 5);

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

// Wall-clock start of a process, from /proc (10 ms resolution).
function processStartMs(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const startTicks = Number(fields[19]);
  const btime = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))![1]);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  return btime * 1000 + (startTicks * 1000) / hz;
}

test('cold start to first render', async () => {
  const fromLaunch: number[] = [];
  const fromProcess: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = Date.now();
    const app = await SelvaneApp.launch();
    try {
      const mark = await waitFor('the first-render mark', () =>
        app.evaluate<number | null>(
          `const m = performance.getEntriesByName('selvane:first-render')[0];
           return m ? performance.timeOrigin + m.startTime : null;`,
        ).then((v) => v ?? undefined),
      );
      fromLaunch.push(mark - t0);
      const pid = app.windows()[0]?.pid;
      if (pid) fromProcess.push(mark - processStartMs(pid));
    } finally {
      await app.close();
    }
  }
  console.log(`[bench] cold start to first render over ${runs} runs:`);
  console.log(`[bench]   from the process start: median ${median(fromProcess).toFixed(0)} ms (${fromProcess.map((x) => x.toFixed(0)).join(', ')})`);
  console.log(`[bench]   from the launch request (includes WebKitWebDriver): median ${median(fromLaunch).toFixed(0)} ms`);
});

test('binary size', () => {
  const size = statSync(selvaneBinary).size;
  const blob = statSync(join(repoRoot, 'build', 'native', 'generated', 'embedded_assets.bin')).size;
  const stripped = join(repoRoot, 'build', 'selvane.stripped');
  execFileSync('strip', ['-o', stripped, selvaneBinary]);
  const strippedSize = statSync(stripped).size;
  const mb = (n: number) => `${(n / 1024 / 1024).toFixed(1)} MiB`;
  console.log(`[bench] build/native/selvane: ${mb(size)} (stripped ${mb(strippedSize)}), of which embedded web files ${mb(blob)}`);
});
