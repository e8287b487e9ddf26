// The system prompt of a large procedure (200 steps, 30 implants, a rich-text
// overview and setup of a few KB each) and the conversation filter on a long
// conversation, as sendAIMessage runs them before every question.
import { expect, it } from 'vitest';
import { buildAIPrompt, requestMessages, type AiMessage, type PromptSource } from '../../src/store';
import { figure, measure } from '../text/input';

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

it('builds the prompt of a 200-step procedure and the sent conversation', () => {
  const s = source();
  const prompt = buildAIPrompt(s);
  figure(`prompt: ${STEPS} steps, ${IMPLANTS} implants (${(prompt.length / 1024).toFixed(1)} KB)`, measure(() => buildAIPrompt(s), RUNS));
  const turns = conversation();
  const sent = requestMessages(turns);
  figure(`conversation: ${TURNS} entries, ${sent.length} sent`, measure(() => requestMessages(turns), RUNS));
  expect(prompt).toContain(`${STEPS}. Step ${STEPS}`);
  expect(sent.length).toBeLessThan(TURNS);
});
