/**
 * The addresses the key cards reach: the Gemini API and the two vendors' key
 * consoles, read from the research service settings, so tests and private
 * deployments point them elsewhere in one place.
 */
import { askClaude } from '../../store';
import { serviceUrl } from '../services';

// The addresses are the research service settings (build, shell or test overrides).
export const geminiApiUrl = () => serviceUrl('geminiUrl');
export const anthropicConsoleUrl = () => serviceUrl('anthropicConsoleUrl');
export const geminiConsoleUrl = () => serviceUrl('geminiConsoleUrl');

export type KeyTestResult = { ok: true } | { ok: false; error: string };

const messageOf = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : String(e));

export const CLAUDE_TEST_MODEL = 'claude-haiku-4-5-20251001';
export const EMPTY_CLAUDE_REPLY = 'Empty response — key may be invalid.';

/** A tiny request with the given key (not the stored one); nothing is stored. */
export async function testClaudeKey(key: string): Promise<KeyTestResult> {
  try {
    const answer = await askClaude({
      apiKey: key,
      messages: [{ role: 'user', content: 'Say ok.' }],
      system: 'You are a test.',
      model: CLAUDE_TEST_MODEL,
      maxTokens: 10,
    });
    return answer ? { ok: true } : { ok: false, error: EMPTY_CLAUDE_REPLY };
  } catch (e) {
    return { ok: false, error: messageOf(e) };
  }
}

export const GEMINI_TEST_PATH = '/v1beta/models/gemini-2.0-flash-lite:generateContent';

/** One generation request with the given key; the service's own error message on refusal. */
export async function testGeminiKey(key: string, base: string = geminiApiUrl()): Promise<KeyTestResult> {
  try {
    // The key goes in the service's key header, never in the address (logs and error texts show addresses).
    const reply = await fetch(`${base}${GEMINI_TEST_PATH}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-goog-api-key': key },
      body: JSON.stringify({ contents: [{ parts: [{ text: 'Say ok.' }] }] }),
    });
    const body: unknown = await reply.json();
    if (reply.ok) return { ok: true };
    const message = (body as { error?: { message?: unknown } } | null)?.error?.message;
    return { ok: false, error: typeof message === 'string' && message !== '' ? message : 'Invalid key' };
  } catch (e) {
    return { ok: false, error: messageOf(e) };
  }
}
