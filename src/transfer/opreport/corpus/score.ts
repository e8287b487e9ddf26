/** Scores the reader and the redaction over the invented corpus: per-field figures and every surviving identifier. */
import { parseOperativeReport, type ParsedOperativeReport } from '../parse';
import { redactPatientIdentifiers } from '../redact';
import { CORPUS, type CorpusReport } from './reports';

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
/** A string survives when the text still holds it as a whole word (case ignored). */
export const survives = (text: string, s: string): boolean => new RegExp(`(?<![\\p{L}\\d])${escape(s)}(?![\\p{L}\\d])`, 'iu').test(text);

export interface CorpusScore {
  leaks: { id: string; kind: string; value: string }[];
  removedKeeps: { id: string; value: string }[];
  personAndDateTotal: number;
  personAndDateSurviving: number;
  tourniquet: [number, number];
  implantsFound: [number, number];
  implantsSpurious: [number, number];
  steps: [number, number];
  postop: Record<'weightbearing' | 'brace' | 'DVT' | 'followup', [number, number]>;
  perReport: { id: string; parsed: ParsedOperativeReport; redacted: string }[];
}

function postopHit(expected: string | null, value: string | undefined): boolean {
  if (expected === null) return value === undefined;
  if (expected === 'none') return value !== undefined && /^none\b/i.test(value);
  return value !== undefined && value.toLowerCase().includes(expected);
}

export async function scoreCorpus(reports: readonly CorpusReport[] = CORPUS): Promise<CorpusScore> {
  const score: CorpusScore = {
    leaks: [],
    removedKeeps: [],
    personAndDateTotal: 0,
    personAndDateSurviving: 0,
    tourniquet: [0, 0],
    implantsFound: [0, 0],
    implantsSpurious: [0, 0],
    steps: [0, 0],
    postop: { weightbearing: [0, 0], brace: [0, 0], DVT: [0, 0], followup: [0, 0] },
    perReport: [],
  };
  for (const r of reports) {
    const redacted = await redactPatientIdentifiers(r.text);
    const parsed = parseOperativeReport(redacted);
    score.perReport.push({ id: r.id, parsed, redacted });
    const e = r.expect;
    for (const [kind, list] of [['patient', e.patient], ['relative', e.relatives]] as const) {
      for (const value of list) if (survives(redacted, value)) score.leaks.push({ id: r.id, kind, value });
    }
    for (const value of [...e.patient, ...e.relatives, ...e.staff, ...e.dates, ...e.other]) {
      score.personAndDateTotal++;
      if (survives(redacted, value)) {
        score.personAndDateSurviving++;
        if (![...e.patient, ...e.relatives].includes(value)) score.leaks.push({ id: r.id, kind: 'staff/date/other', value });
      }
    }
    for (const value of e.keep) if (!redacted.includes(value)) score.removedKeeps.push({ id: r.id, value });
    score.tourniquet[1]++;
    if (parsed.tourniquet === e.tourniquet) score.tourniquet[0]++;
    const names = parsed.implants.map((i) => i.implant_name.toLowerCase());
    score.implantsFound[1] += e.implants.length;
    score.implantsFound[0] += e.implants.filter((f) => names.some((n) => n.includes(f))).length;
    score.implantsSpurious[1] += names.length;
    score.implantsSpurious[0] += names.filter((n) => !e.implants.some((f) => n.includes(f))).length;
    const steps = parsed.steps.map((s) => s.step_text.toLowerCase());
    score.steps[1] += e.steps.length;
    score.steps[0] += e.steps.filter((f) => steps.some((s) => s.includes(f))).length;
    for (const key of ['weightbearing', 'brace', 'DVT', 'followup'] as const) {
      score.postop[key][1]++;
      if (postopHit(e.postop[key], parsed.postop[key])) score.postop[key][0]++;
    }
  }
  return score;
}

const pct = ([a, b]: [number, number]) => `${a}/${b} (${b ? ((100 * a) / b).toFixed(1) : '0.0'} %)`;

export function formatScore(s: CorpusScore): string {
  return [
    `patient/relative identifiers surviving: ${s.leaks.filter((l) => l.kind !== 'staff/date/other').length}`,
    `all listed names, dates and numbers surviving: ${pct([s.personAndDateSurviving, s.personAndDateTotal])}`,
    `words that must stay but were removed: ${s.removedKeeps.length}`,
    `tourniquet: ${pct(s.tourniquet)}`,
    `implants found: ${pct(s.implantsFound)}; spurious: ${pct(s.implantsSpurious)}`,
    `step recall: ${pct(s.steps)}`,
    ...(['weightbearing', 'brace', 'DVT', 'followup'] as const).map((k) => `post-op ${k}: ${pct(s.postop[k])}`),
    ...s.leaks.map((l) => `  leak [${l.id}] ${l.kind}: ${l.value}`),
    ...s.removedKeeps.map((k) => `  removed [${k.id}]: ${k.value}`),
  ].join('\n');
}
