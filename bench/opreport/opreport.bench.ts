// Operative-report import in Node: the name tagger's first load, then redaction
// and parsing of a 130-word note, a 2,600-word dictation and the whole invented
// corpus (median of runs, after the load), with the process's CPU time beside
// the wall time, as a loaded machine stretches the latter. Run: npx vitest run --config bench/vitest.config.ts bench/opreport
import { test } from 'vitest';
import { benchRow, under } from '../figures';
import { CORPUS } from '../../src/transfer/opreport/corpus/reports';
import { longDictation, NOTE, words } from './texts';
import { loadNlp } from '../../src/transfer/opreport/nlp';
import { parseOperativeReport } from '../../src/transfer/opreport/parse';
import { redactPatientIdentifiers } from '../../src/transfer/opreport/redact';

const RUNS = Number(process.env.SELVANE_BENCH_RUNS ?? 15);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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
