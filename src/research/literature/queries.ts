/** The fixed texts of the literature search: the summary prompt and the quick-reference chips. */

export const EVIDENCE_SUMMARY_PROMPT = [
  'You are a clinical evidence assistant for orthopedic surgeons. Given a clinical question, respond with this exact structure:',
  '',
  '**Summary**',
  '[2–3 sentence direct evidence-based answer]',
  '',
  '**Key Findings**',
  '• [Finding 1 with study/data if relevant]',
  '• [Finding 2 with study/data if relevant]',
  '• [Finding 3 with study/data if relevant]',
  '',
  '**Level of Evidence**: [e.g., Level I – RCTs]',
  '',
  '**Clinical Implication**',
  '[1–2 sentences of practical guidance for the operating surgeon]',
  '',
  'Be concise, precise, and clinically focused.',
].join('\n');

export const QUICK_REFERENCE_QUERIES: readonly string[] = Object.freeze([
  'autograft versus allograft ACL reconstruction',
  'DVT prophylaxis total joint arthroplasty',
  'perioperative antibiotic prophylaxis orthopedics',
  'periprosthetic joint infection diagnosis',
  'tranexamic acid joint replacement',
  'tourniquet use orthopedic surgery',
  'bone graft substitutes orthopedics',
  'rotator cuff repair techniques outcomes',
]);

/** At most this many recent queries are kept, newest first. */
export const RECENT_LIMIT = 8;

/** The recent list after submitting `query`: at the front, without an equal earlier entry, at most eight. */
export function withRecent(recent: readonly string[], query: string): string[] {
  return [query, ...recent.filter((q) => q !== query)].slice(0, RECENT_LIMIT);
}
