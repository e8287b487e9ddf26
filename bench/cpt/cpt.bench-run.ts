// The CPT name match as the quick-add bar and the sidebar run it: once per
// keystroke, on the whole text typed so far. Types realistic procedure names
// letter by letter and prints the time per keystroke (the goal is well under
// 1 ms, so typing never waits on it).
import { it } from 'vitest';
import { cptNameForCode, matchCptCodesForName } from '../../src/lib/cpt';

const NAMES = [
  'Revision total knee arthroplasty with tibial cone, left',
  'Arthroscopic rotator cuff repair with subacromial decompression and biceps tenodesis',
  'Open reduction internal fixation of a distal radius fracture (volar plating)',
  'ACL reconstruction, bone-patellar tendon-bone autograft',
  'Transforaminal lumbar interbody fusion L4-L5 with pedicle screw fixation',
  'Endoscopic carpal tunnel release',
];
const PASSES = 200;

const us = (ms: number) => `${(ms * 1000).toFixed(1)} µs`;
const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))] ?? 0;

it('prints the CPT look-up figures', () => {
  const lines: string[] = [];

  // The very first call also warms the engine's compiled code of the match.
  let t0 = performance.now();
  matchCptCodesForName('t');
  lines.push(`first keystroke of the session: ${us(performance.now() - t0)}`);
  t0 = performance.now();
  cptNameForCode('27447');
  lines.push(`first cptNameForCode (builds the code map): ${us(performance.now() - t0)}`);

  const prefixes = NAMES.flatMap((name) => Array.from({ length: name.length }, (_, i) => name.slice(0, i + 1)));
  const samples: number[] = [];
  let matched = 0;
  for (let pass = 0; pass < PASSES; pass++) {
    for (const text of prefixes) {
      const start = performance.now();
      matched += matchCptCodesForName(text.trim()).length;
      samples.push(performance.now() - start);
    }
  }
  samples.sort((a, b) => a - b);
  const mean = samples.reduce((a, b) => a + b, 0) / samples.length;
  lines.push(
    `per keystroke over ${NAMES.length} names typed letter by letter (${prefixes.length} keystrokes x ${PASSES} passes):`,
    `  median ${us(quantile(samples, 0.5))}, mean ${us(mean)}, p99 ${us(quantile(samples, 0.99))}, max ${us(samples[samples.length - 1] ?? 0)}`,
    `  over 1 ms: ${samples.filter((s) => s > 1).length} of ${samples.length} (codes matched per pass: ${matched / PASSES})`,
  );

  const longest = NAMES.reduce((a, b) => (b.length > a.length ? b : a));
  const full: number[] = [];
  for (let k = 0; k < 2000; k++) {
    const start = performance.now();
    matchCptCodesForName(longest);
    full.push(performance.now() - start);
  }
  full.sort((a, b) => a - b);
  lines.push(`whole ${longest.length}-character name: median ${us(quantile(full, 0.5))}, p99 ${us(quantile(full, 0.99))}`);

  console.log(['', '[bench] cpt', ...lines.map((l) => `  ${l}`), ''].join('\n'));
});
