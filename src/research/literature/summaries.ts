/**
 * The AI evidence summary of a query, from Gemini (its generateContent API,
 * straight from the page) or from Claude (the store's `askClaude`).
 */
import { askClaude } from '../../store';
import { serviceUrl } from '../services';
import { EVIDENCE_SUMMARY_PROMPT } from './queries';

export const GEMINI_SUMMARY_PATH = '/v1beta/models/gemini-2.0-flash-lite:generateContent';
export const CLAUDE_SUMMARY_MODEL = 'claude-haiku-4-5-20251001';
export const SUMMARY_MAX_TOKENS = 600;
export const NO_RESPONSE = 'No response';

/** Why a summary has none: no key stored, the Gemini quota used up, or a message. */
export type SummaryError = 'no_key' | 'quota_exceeded' | string;

export class SummaryFailure extends Error {
  constructor(readonly code: SummaryError) {
    super(code);
  }
}

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : String(e));

/** The request body, its members in the order the service documents. */
export function geminiSummaryBody(query: string): string {
  return JSON.stringify({
    system_instruction: { parts: [{ text: EVIDENCE_SUMMARY_PROMPT }] },
    contents: [{ parts: [{ text: query }] }],
    generationConfig: { maxOutputTokens: SUMMARY_MAX_TOKENS, temperature: 0.3 },
  });
}

/**
 * Gemini's summary. The key travels in the "x-goog-api-key" header, never in
 * the address, where a "&" or "#" in it would rewrite the request and where
 * logs and error texts would show it.
 */
export async function summarizeWithGemini(
  query: string,
  key: string,
  { base = serviceUrl('geminiUrl'), fetchFn = fetch }: { base?: string; fetchFn?: typeof fetch } = {},
): Promise<string> {
  if (!key) throw new SummaryFailure('no_key');
  let body: unknown;
  let ok: boolean;
  try {
    const reply = await fetchFn(`${base}${GEMINI_SUMMARY_PATH}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-goog-api-key': key },
      body: geminiSummaryBody(query),
    });
    ok = reply.ok;
    body = await reply.json();
  } catch (e) {
    throw new SummaryFailure(messageOf(e));
  }
  if (!ok) {
    const message = (body as { error?: { message?: unknown } } | null)?.error?.message;
    const text = typeof message === 'string' && message !== '' ? message : 'Gemini API error';
    throw new SummaryFailure(text.includes('quota') || text.includes('limit: 0') ? 'quota_exceeded' : text);
  }
  const candidates = (body as { candidates?: { content?: { parts?: { text?: unknown }[] } }[] } | null)?.candidates;
  const answer = Array.isArray(candidates) ? candidates[0]?.content?.parts?.[0]?.text : undefined;
  return typeof answer === 'string' && answer !== '' ? answer : NO_RESPONSE;
}

export async function summarizeWithClaude(query: string, key: string): Promise<string> {
  if (!key) throw new SummaryFailure('no_key');
  try {
    const answer = await askClaude({
      apiKey: key,
      messages: [{ role: 'user', content: query }],
      system: EVIDENCE_SUMMARY_PROMPT,
      model: CLAUDE_SUMMARY_MODEL,
      maxTokens: SUMMARY_MAX_TOKENS,
    });
    return answer || NO_RESPONSE;
  } catch (e) {
    throw new SummaryFailure(messageOf(e));
  }
}
