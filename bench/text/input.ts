// The text and the timing shared by the rich-text benchmarks.
export const TARGET_BYTES = 100 * 1024;
export const RUNS = 50;

/** About 100 KB of an operative note as the editor writes it, with some pasted markup the cleaner removes. */
export function noteHtml(): string {
  const blocks = [
    '<h2>Approach</h2>',
    '<p>Medial parapatellar arthrotomy &amp; eversion of the patella; the fat pad was <strong>partly</strong> excised.</p>',
    '<ul><li>Tourniquet at 250&nbsp;mmHg</li><li>Femoral cut at 5&deg; valgus</li><li>Tibial slope &lt; 3&#39;</li></ul>',
    '<p>See <a href="https://example.org/technique" target="_blank">the technique guide</a> for &quot;gap balancing&quot;.</p>',
    '<div><em>Pearl:</em> check the flexion gap before the trial reduction.<br>Re-check after cementing.</div>',
    '<p style="color: #333">Pasted text <span onclick="steal()">with a handler</span><script>alert(1)</script></p>',
    '<style>.x{display:none}</style><form><input value="x"><button>Go</button></form>',
  ];
  let html = '';
  for (let i = 0; html.length < TARGET_BYTES; i++) html += blocks[i % blocks.length];
  return html;
}

export interface Timing {
  mean: number;
  median: number;
  best: number;
}

/** Five warm-up runs, then RUNS timed ones. Also serialised into the browser page, so it uses nothing from outside. */
export function measure(fn: () => unknown, runs: number = RUNS): Timing {
  for (let i = 0; i < 5; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { mean: times.reduce((a, b) => a + b, 0) / times.length, median: times[Math.floor(times.length / 2)], best: times[0] };
}

export function figure(label: string, t: Timing): void {
  console.log(`[bench] ${label.padEnd(44)} median ${t.median.toFixed(2)} ms, mean ${t.mean.toFixed(2)} ms, best ${t.best.toFixed(2)} ms`);
}
