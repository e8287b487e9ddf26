// One row of the table scripts/bench.sh prints: a path, its aim, and the
// median and p95 of the samples. A row is judged by its p95: an aim such as
// "every keystroke under 16 ms" holds only when nearly every sample is under it.
// Printed through the console as it was when this module loaded, since some
// benchmarks silence the console while they run.
const print = console.log.bind(console);

export interface Aim {
  /** What the table shows, e.g. "< 16 ms". */
  text: string;
  /** The p95 must be below this many milliseconds. */
  underMs: number;
}

export const under = (ms: number): Aim => ({ text: ms >= 1000 ? `< ${ms / 1000} s` : `< ${ms} ms`, underMs: ms });

export function quantile(samples: number[], p: number): number {
  const s = [...samples].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(s.length * p))] ?? NaN;
}

const figure = (ms: number) => (ms >= 1000 ? `${(ms / 1000).toFixed(2)} s` : `${ms.toFixed(ms < 10 ? 2 : 1)} ms`);

/**
 * Prints a table row; `samples` in milliseconds, or in the unit `show` writes
 * (a ratio, say), with `aim.underMs` in that same unit.
 */
export function benchRow(path: string, aim: Aim, samples: number[], show: (x: number) => string = figure): void {
  if (samples.length === 0) return;
  const median = quantile(samples, 0.5);
  const p95 = quantile(samples, 0.95);
  print(`[bench] | ${path} | ${aim.text} | ${show(median)} | ${show(p95)} | ${p95 < aim.underMs ? 'yes' : 'no'} |`);
  // With 20 samples or fewer the p95 is the slowest one; said, so a row judged by one outlier reads as such.
  if (samples.length <= 20) print(`[bench]   ${path}: ${samples.length} samples, so its p95 is the slowest of them`);
}
