// Operative-report import in Node: the name tagger's first load, then redaction
// and parsing of a 130-word note, a 2,600-word dictation and the whole invented
// corpus (median of runs, after the load), with the process's CPU time beside
// the wall time, as a loaded machine stretches the latter. Run: npx vitest run --config bench/vitest.config.ts bench/opreport
import { test } from 'vitest';
import { benchRow, under } from '../figures';
import { CORPUS } from '../../src/transfer/opreport/corpus/reports';
import { loadNlp } from '../../src/transfer/opreport/nlp';
import { parseOperativeReport } from '../../src/transfer/opreport/parse';
import { redactPatientIdentifiers } from '../../src/transfer/opreport/redact';

const RUNS = Number(process.env.SELVANE_BENCH_RUNS ?? 15);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const words = (t: string) => t.split(/\s+/).filter(Boolean).length;

const NOTE = `Procedure: Right carpal tunnel release.
Surgeon: Dr. Ambrose Kittredge
Patient: Linnea Ostergaard-Pike, MRN 44120987, seen 03/02/2025.
Anesthesia: Local anesthesia with sedation.
Forearm tourniquet was inflated to 250 mmHg. A longitudinal palmar incision was made in line with the radial border of the ring finger. The palmar fascia was divided. The transverse carpal ligament was released completely under direct vision and the median nerve was protected. The motor branch was identified and preserved. The wound was irrigated and closed with 4-0 nylon horizontal mattress sutures. Soft dressing applied.
Plan: No DVT prophylaxis. Soft dressing for 3 days. Elevate the hand. Return to clinic in 12 days for suture removal. Her husband, Torvald Pike, will drive her home.`;

/** About 2,600 words of dictation: the corpus's narrative reports one after another. */
function longDictation(): string {
  const parts: string[] = [];
  for (let i = 0; words(parts.join('\n\n')) < 2600; i++) parts.push(CORPUS[i % CORPUS.length].text.replace(/\r\n/g, '\n'));
  return parts.join('\n\n');
}

/** Wall and CPU milliseconds of each run over the text, after one run that is not counted (the engine's first compile). */
async function timed(text: string): Promise<{ wall: number[]; cpu: number[] }> {
  parseOperativeReport(await redactPatientIdentifiers(text));
  const wall: number[] = [];
  const cpu: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const t0 = performance.now();
    const c0 = process.cpuUsage();
    parseOperativeReport(await redactPatientIdentifiers(text));
    wall.push(performance.now() - t0);
    const c = process.cpuUsage(c0);
    cpu.push((c.user + c.system) / 1000);
  }
  return { wall, cpu };
}

async function report(label: string, text: string): Promise<void> {
  const { wall, cpu } = await timed(text);
  console.log(`[bench] opreport redact+parse ${label}: ${median(wall).toFixed(1)} ms, cpu ${median(cpu).toFixed(1)} ms (node, median of ${RUNS})`);
  benchRow(`op-report redact+parse, ${label} (node)`, under(50), wall);
}

test('operative-report import', async () => {
  const t0 = performance.now();
  await loadNlp();
  console.log(`[bench] opreport name tagger first load: ${(performance.now() - t0).toFixed(0)} ms (node)`);
  const dictation = longDictation();
  await report(`${words(NOTE)}-word note`, NOTE);
  await report(`${words(dictation)}-word dictation`, dictation);
  const all: number[] = [];
  for (let i = 0; i < Math.max(3, Math.floor(RUNS / 3)); i++) {
    const s = performance.now();
    for (const r of CORPUS) parseOperativeReport(await redactPatientIdentifiers(r.text));
    all.push(performance.now() - s);
  }
  console.log(`[bench] opreport redact+parse whole corpus (${CORPUS.length} reports): ${median(all).toFixed(1)} ms (node)`);
});
