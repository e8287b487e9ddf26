// The system prompt of a large procedure (200 steps, 30 implants, a rich-text
// overview and setup of a few KB each) and the conversation filter on a long
// conversation, as sendAIMessage runs them before every question.
import { expect, it } from 'vitest';
import { buildAIPrompt, requestMessages, type AiMessage, type PromptSource } from '../../src/store';

const STEPS = 200;
const IMPLANTS = 30;
const TURNS = 200;
const RUNS = 200;

function source(): PromptSource {
  const para = '<p>Medial parapatellar arthrotomy &amp; eversion of the patella; the fat pad was <strong>partly</strong> excised.</p>';
  return {
    procedures: Array.from({ length: 150 }, (_, i) => ({ id: `proc_${i}`, subspecialty_id: 'knee', name: `Procedure ${i}` })),
    surgeons: Array.from({ length: 40 }, (_, i) => ({ id: `dr_${i}`, name: `Dr Surgeon ${i}`, role: 'surgeon', primary_specialty_id: null, subspecialty_ids: [] })),
    selectedProcId: 'proc_149',
    activeSurgeonId: 'dr_39',
    sharedContent: { overview: para.repeat(30), indications: null, anatomy: null, general_notes: null, evidence: [], video_links: [] },
    steps: Array.from({ length: STEPS }, (_, i) => ({
      step_number: i + 1,
      step_text: `Step ${i + 1}: release, expose and protect the structures of this stage before the next cut`,
      is_critical: i % 5 === 0 ? 1 : 0,
      comment: '',
      is_highlighted: 0,
    })),
    implants: Array.from({ length: IMPLANTS }, (_, i) => ({ id: i, implant_name: `Component ${i}`, size: `${i + 1}`, detail: null })),
    override: { setup: '<p>Supine, <em>bump</em> under the hip, lateral post &amp; foot roll.</p>'.repeat(20) } as unknown as PromptSource['override'],
  };
}

function conversation(): AiMessage[] {
  return Array.from({ length: TURNS }, (_, i) => ({
    role: i % 2 === 0 ? 'user' : 'assistant',
    content: i % 10 === 1 ? '' : `Turn ${i}: ${'a sentence of the exchange. '.repeat(20)}`,
  }));
}

function measure(fn: () => unknown): { median: number; mean: number; best: number } {
  for (let i = 0; i < 10; i++) fn();
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], mean: times.reduce((a, b) => a + b, 0) / times.length, best: times[0] };
}

const figure = (label: string, t: { median: number; mean: number; best: number }, extra = '') =>
  console.log(`[bench] ${label.padEnd(52)} median ${t.median.toFixed(3)} ms, mean ${t.mean.toFixed(3)} ms, best ${t.best.toFixed(3)} ms${extra}`);

it('builds the prompt of a 200-step procedure and the sent conversation', () => {
  const s = source();
  let prompt = '';
  figure(`system prompt, ${STEPS} steps, ${IMPLANTS} implants`, measure(() => (prompt = buildAIPrompt(s))), ` (${(prompt.length / 1024).toFixed(1)} KB)`);
  const turns = conversation();
  let sent: unknown[] = [];
  figure(`conversation of ${TURNS} entries as sent`, measure(() => (sent = requestMessages(turns))), ` (${sent.length} sent)`);
  expect(prompt).toContain(`${STEPS}. Step ${STEPS}`);
  expect(sent.length).toBeLessThan(TURNS);
});
