/**
 * The AI request and the assistant conversation of the research panel.
 *
 * `askClaude` reaches the Anthropic Messages API on one of two roads: inside
 * the desktop shell always through the native command `call_claude` (the key
 * goes from this device straight to the API), in a plain browser through the
 * cloud backend's server function `claude-proxy`. The conversation lives in
 * memory only; the two AI keys live in the personal vault's settings, sealed
 * like every secret setting, and are never queued for the cloud or logged.
 */
import { getSetting, setSetting } from '../db';
import { htmlToPlainText } from '../lib/html';
import { getCloudClient } from '../lib/cloud';
import { hasNativeBridge, invoke } from '../platform/bridge';
import type { AiMessage, AppState, StoreSlice } from './types';

export interface AiActions {
  /** Asks the assistant; resolves once the reply or an "Error: …" entry has been appended. Never rejects. */
  sendAIMessage(question: string): Promise<void>;
  /** Copies the stored Anthropic key into `apiKey` when one is stored; a failed read changes nothing. */
  loadApiKey(): Promise<void>;
  /** Copies the stored Gemini key into `geminiKey` when one is stored; a failed read changes nothing. */
  loadGeminiKey(): Promise<void>;
  /** Both loads together, for start-up once the library is loaded. Never rejects. */
  loadAIKeys(): Promise<void>;
  /** Stores the Anthropic key in the vault, then in the store; a refused write rejects and leaves `apiKey`. */
  saveApiKey(key: string): Promise<void>;
  /** Stores the Gemini key in the vault, then in the store; a refused write rejects and leaves `geminiKey`. */
  saveGeminiKey(key: string): Promise<void>;
}

declare module './types' {
  interface StoreActions extends AiActions {}
}

export const NO_API_KEY_MESSAGE = 'No API key set. Add your Anthropic key in Settings.';
export const DEFAULT_CLAUDE_MODEL = 'claude-sonnet-4-6';
export const DEFAULT_CLAUDE_MAX_TOKENS = 4096;
/** The reply limit of the assistant conversation. */
export const ASSISTANT_MAX_TOKENS = 1024;

export const ANTHROPIC_KEY_SETTING = 'anthropic_api_key';
export const GEMINI_KEY_SETTING = 'gemini_api_key';

const TAG = '[Selvane]';

export interface ClaudeMessage {
  role: 'user' | 'assistant';
  content: string;
}

export interface AskClaudeRequest {
  apiKey: string;
  messages: ClaudeMessage[];
  system: string;
  /** Sent on the browser road only; the native command uses its own. */
  model?: string;
  /** Sent on the browser road only; the native command uses its own. */
  maxTokens?: number;
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  const message = (e as { message?: unknown } | null)?.message;
  if (typeof message === 'string') return message;
  return typeof e === 'object' && e !== null ? JSON.stringify(e) : String(e);
}

const textOr = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The `error` member of a server function's JSON error reply, when it has one. */
async function functionErrorText(error: unknown): Promise<string> {
  const fallback = errorText(error);
  const context = (error as { context?: { json?: unknown; clone?: unknown } } | null)?.context;
  if (!context || typeof context.json !== 'function') return fallback;
  try {
    const reply = (typeof context.clone === 'function' ? (context as Response).clone() : context) as Response;
    const body: unknown = await reply.json();
    const text = (body as { error?: unknown } | null)?.error;
    return typeof text === 'string' && text !== '' ? text : fallback;
  } catch {
    return fallback;
  }
}

async function askThroughShell(req: AskClaudeRequest): Promise<string> {
  let answer: { content?: unknown } | null;
  try {
    answer = await invoke('call_claude', { request: { api_key: req.apiKey, messages: req.messages, system: req.system } });
  } catch (rejection) {
    // The command rejects with a plain text; callers get an Error carrying it.
    throw new Error(errorText(rejection), { cause: rejection });
  }
  return textOr(answer?.content);
}

async function askThroughCloud(req: AskClaudeRequest): Promise<string> {
  const { data, error } = await getCloudClient().functions.invoke('claude-proxy', {
    body: {
      request: {
        api_key: req.apiKey,
        messages: req.messages,
        system: req.system,
        model: req.model ?? DEFAULT_CLAUDE_MODEL,
        max_tokens: req.maxTokens ?? DEFAULT_CLAUDE_MAX_TOKENS,
      },
    },
  });
  if (error) throw new Error(await functionErrorText(error));
  const reply = (data ?? null) as { content?: unknown; error?: unknown } | null;
  if (reply && reply.error !== undefined && reply.error !== null && reply.error !== '') throw new Error(errorText(reply.error));
  return textOr(reply?.content);
}

/**
 * Sends a conversation with a system prompt and answers the reply's text
 * ("" when the reply has none). Without a key it fails with
 * NO_API_KEY_MESSAGE and sends nothing; otherwise a failure carries the
 * command's or the server function's error text.
 */
export async function askClaude(req: AskClaudeRequest): Promise<string> {
  if (!req.apiKey) throw new Error(NO_API_KEY_MESSAGE);
  // Inside the shell the key must never travel through the cloud backend,
  // so the road is chosen by the bridge alone, at the moment of the call.
  return hasNativeBridge() ? askThroughShell(req) : askThroughCloud(req);
}

/** What the system prompt is built from: the open procedure as the store holds it. */
export type PromptSource = Pick<
  AppState,
  'procedures' | 'surgeons' | 'selectedProcId' | 'activeSurgeonId' | 'sharedContent' | 'steps' | 'implants' | 'override'
>;

const PROMPT_HEAD = [
  'You are an expert orthopedic surgical assistant embedded in Selvane, a surgical knowledge management platform.',
  'You help surgeons with procedure questions, operative planning, implant decisions, and clinical guidance.',
  'Be concise, evidence-based, and clinically precise. Use surgical terminology appropriately.',
];

/**
 * The assistant's system prompt: three fixed lines, then one line for each
 * part of the open procedure that has content, joined by line breaks.
 */
export function buildAIPrompt(s: PromptSource): string {
  const lines = [...PROMPT_HEAD];
  const procId = s.selectedProcId;
  const procedure = procId ? s.procedures.find((p) => p.id === procId) : undefined;
  if (procedure) lines.push(`Current procedure: ${procedure.name}`);
  const surgeonId = s.activeSurgeonId;
  const surgeon = surgeonId ? s.surgeons.find((x) => x.id === surgeonId) : undefined;
  if (surgeon) lines.push(`Active surgeon: ${surgeon.name}`);
  // The content lists describe the open procedure; with none open they say nothing.
  if (procId) {
    const overview = htmlToPlainText(s.sharedContent?.overview);
    if (overview) lines.push(`Procedure overview: ${overview}`);
    if (s.steps.length > 0) lines.push(`Surgical steps: ${s.steps.map((st, i) => `${i + 1}. ${st.step_text}`).join('; ')}`);
    if (s.implants.length > 0) {
      lines.push(`Implants: ${s.implants.map((im) => `${im.implant_name} ${im.size ?? ''}`.trimEnd()).join(', ')}`);
    }
    const setup = htmlToPlainText(s.override?.setup);
    if (setup) lines.push(`Patient setup: ${setup}`);
  }
  return lines.join('\n');
}

/**
 * The conversation as it is sent: every entry in order, "Error: …" entries
 * included, but without empty replies, which the Messages API refuses in
 * every later request. They stay shown in the panel.
 */
export function requestMessages(conversation: readonly AiMessage[]): ClaudeMessage[] {
  return conversation
    .filter((m) => !(m.role === 'assistant' && m.content.trim() === ''))
    .map((m) => ({ role: m.role, content: m.content }));
}

type KeyField = 'apiKey' | 'geminiKey';

/** One plain sentence for a failed assistant request, from the request's technical text. */
export function assistantFailureText(technical: string): string {
  const status = /^API error (\d{3})\b/.exec(technical)?.[1];
  if (status === '401' || status === '403') return 'The Claude API key was refused. Check the key in Settings and try again.';
  if (status === '429') return 'The Claude API is busy or the account has reached its limit. Wait a moment and try again.';
  if (status && status.startsWith('5')) return 'The Claude API had a problem answering. Try again in a few minutes.';
  if (status) return 'The Claude API did not accept the request. Try again, and check the key in Settings if it keeps failing.';
  if (technical.startsWith('Request failed')) return 'The assistant could not be reached. Check the internet connection and try again.';
  return 'The assistant could not answer. Try again in a moment.';
}

export const aiActions: StoreSlice<AiActions> = (set, get) => {
  async function loadKey(setting: string, field: KeyField, what: string): Promise<void> {
    try {
      const stored = await getSetting(setting);
      if (typeof stored === 'string' && stored !== '') set({ [field]: stored });
    } catch (e) {
      // The message names the failure, never the key.
      console.warn(TAG, `the ${what} key could not be read:`, errorText(e));
    }
  }

  async function saveKey(setting: string, field: KeyField, key: string): Promise<void> {
    const text = typeof key === 'string' ? key : '';
    await setSetting(setting, text);
    set({ [field]: text });
  }

  return {
    async sendAIMessage(question) {
      const apiKey = get().apiKey;
      if (!apiKey) return;
      // A blank question would be refused by the API in this and every later request.
      if (typeof question !== 'string' || question.trim() === '') return;
      const asked: AiMessage = { role: 'user', content: question };
      const conversation = [...get().aiMessages, asked];
      set({ aiMessages: conversation, aiLoading: true });

      let content: string;
      try {
        const system = buildAIPrompt(get());
        content = await askClaude({ apiKey, messages: requestMessages(conversation), system, maxTokens: ASSISTANT_MAX_TOKENS });
      } catch (e) {
        // The user reads one sentence on what happened and what to do; the technical text goes to the log.
        console.warn(TAG, 'the assistant request failed:', errorText(e));
        content = `Error: ${assistantFailureText(errorText(e))}`;
      }

      const now = get().aiMessages;
      const at = now.indexOf(asked);
      if (at < 0) {
        // The conversation was cleared while the request ran: the reply belongs to no conversation.
        set({ aiLoading: false });
        return;
      }
      const reply: AiMessage = { role: 'assistant', content };
      // Right behind its own question, so entries added meanwhile are kept.
      set({ aiMessages: [...now.slice(0, at + 1), reply, ...now.slice(at + 1)], aiLoading: false });
    },

    loadApiKey: () => loadKey(ANTHROPIC_KEY_SETTING, 'apiKey', 'Anthropic'),
    loadGeminiKey: () => loadKey(GEMINI_KEY_SETTING, 'geminiKey', 'Gemini'),
    async loadAIKeys() {
      await Promise.all([get().loadApiKey(), get().loadGeminiKey()]);
    },

    saveApiKey: (key) => saveKey(ANTHROPIC_KEY_SETTING, 'apiKey', key),
    saveGeminiKey: (key) => saveKey(GEMINI_KEY_SETTING, 'geminiKey', key),
  };
};
