// The AI request and the assistant conversation inside the desktop shell:
// the real `call_claude` of selvane-bridge-host against a loopback stand-in
// for the Messages API, and the AI keys in a real vault.
import WebSocket from 'ws';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { installMemoryStorage, repoMigrationLoader } from '../db/testing/vaultTesting';
import { createCloudClients, setCloudClients } from '../lib/cloud';
import { installBridgeHost, startBridgeHost } from '../platform/testing/bridgeHost';
import type { IpcBridge } from '../platform/ipcBridge';
import {
  askClaude,
  assistantFailureText,
  buildAIPrompt,
  initialStoreFields,
  NO_API_KEY_MESSAGE,
  useStore,
  type PromptSource,
} from './index';
import {
  apiError,
  closedLoopbackPort,
  emptyReply,
  startFakeMessagesApi,
  textReply,
  type FakeMessagesApi,
} from './testing/messagesApi';

const API_KEY = 'sk-ant-request-canary-5e1f';
const SAVED_KEYS = { apiKey: 'sk-ant-saved-canary-2b7c', geminiKey: 'gm-saved-canary-9d0a' };

let api: FakeMessagesApi;
// Filled in before the host starts, so its call_claude talks to the stand-in.
const hostEnv: Record<string, string> = { SELVANE_SECRET_STORE: 'file' };
beforeAll(async () => {
  api = await startFakeMessagesApi();
  hostEnv.SELVANE_ANTHROPIC_BASE_URL = api.url;
});
const bridge = installBridgeHost({ env: hostEnv });
const storage = installMemoryStorage();
afterAll(() => api?.stop());

// Every console line of the file, to show that no key ever reaches one.
const logged: string[] = [];
beforeAll(() => {
  for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      logged.push(args.map((a) => (typeof a === 'string' ? a : a instanceof Error ? `${a.message} ${a.stack}` : JSON.stringify(a))).join(' '));
    });
  }
});
afterAll(() => vi.restoreAllMocks());

const get = useStore.getState;
let vaultNo = 0;

beforeAll(() => db.setMigrationLoader(repoMigrationLoader()));
beforeEach(async () => {
  api.reset();
  useStore.setState(initialStoreFields());
  db.setVaultPassphrase('device-secret-for-ai-tests');
  await db.initDB({ kind: 'personal', userId: `ai-${process.pid}-${++vaultNo}` });
});
afterEach(() => setCloudClients(null));

const FIXED = [
  'You are an expert orthopedic surgical assistant embedded in Selvane, a surgical knowledge management platform.',
  'You help surgeons with procedure questions, operative planning, implant decisions, and clinical guidance.',
  'Be concise, evidence-based, and clinically precise. Use surgical terminology appropriately.',
];

const procedures = [{ id: 'tka', subspecialty_id: 'knee', name: 'Total Knee Arthroplasty' }];
const surgeons = [{ id: 'dr_ana', name: 'Dr Ana Moss', role: 'surgeon', primary_specialty_id: null, subspecialty_ids: [] }];
const step = (step_text: string) => ({ step_number: 0, step_text, is_critical: 0, comment: '', is_highlighted: 0 });
const implant = (id: number, implant_name: string, size: string | null) => ({ id, implant_name, size, detail: null });
const shared = (overview: string) => ({ overview, indications: null, anatomy: null, general_notes: null, evidence: [], video_links: [] });
const override = (setup: string | null) => ({ setup }) as unknown as PromptSource['override'];

const NOTHING_OPEN: PromptSource = {
  procedures,
  surgeons,
  selectedProcId: null,
  activeSurgeonId: null,
  sharedContent: null,
  steps: [],
  implants: [],
  override: null,
};

const EVERYTHING: PromptSource = {
  ...NOTHING_OPEN,
  selectedProcId: 'tka',
  activeSurgeonId: 'dr_ana',
  sharedContent: shared('<p>Resurface the <strong>knee</strong> &amp; balance the gaps.</p>'),
  steps: [step('Medial parapatellar exposure'), step('Distal femoral cut'), step('Balance')],
  implants: [implant(1, 'Femoral component', '5'), implant(2, 'Tibial insert', '10 mm'), implant(3, 'Bone cement', null)],
  override: override('<p>Supine, <em>bump</em> under the hip</p>'),
};
const EVERYTHING_LINES = [
  ...FIXED,
  'Current procedure: Total Knee Arthroplasty',
  'Active surgeon: Dr Ana Moss',
  'Procedure overview: Resurface the knee & balance the gaps.',
  'Surgical steps: 1. Medial parapatellar exposure; 2. Distal femoral cut; 3. Balance',
  'Implants: Femoral component 5, Tibial insert 10 mm, Bone cement',
  'Patient setup: Supine, bump under the hip',
];

describe('the system prompt', () => {
  it.each<[string, PromptSource, string[]]>([
    ['no procedure open: the three fixed lines', { ...NOTHING_OPEN, steps: [step('left over')] }, FIXED],
    ['no procedure open, a surgeon set', { ...NOTHING_OPEN, activeSurgeonId: 'dr_ana' }, [...FIXED, 'Active surgeon: Dr Ana Moss']],
    ['a full procedure: nine lines, rich text as plain text', EVERYTHING, EVERYTHING_LINES],
    [
      'a procedure and surgeon missing from the library: only their content',
      { ...NOTHING_OPEN, selectedProcId: 'gone', activeSurgeonId: 'dr_gone', steps: [step('Only step')] },
      [...FIXED, 'Surgical steps: 1. Only step'],
    ],
    [
      'an overview and a setup without text are left out',
      { ...EVERYTHING, sharedContent: shared('<p></p>'), override: override(''), steps: [], implants: [] },
      [...FIXED, 'Current procedure: Total Knee Arthroplasty', 'Active surgeon: Dr Ana Moss'],
    ],
  ])('%s', (_name, source, lines) => {
    expect(buildAIPrompt(source).split('\n')).toEqual(lines);
  });

  it('reaches the Messages API through call_claude with the conversation and the 1,024-token limit', async () => {
    useStore.setState({ ...EVERYTHING, apiKey: API_KEY });
    api.script(textReply('Use a medial parapatellar approach.'));
    await get().sendAIMessage('Which approach?');
    expect(api.seen).toHaveLength(1);
    const [sent] = api.seen;
    expect(sent.path).toBe('/v1/messages');
    expect(sent.headers['x-api-key']).toBe(API_KEY);
    expect(sent.body).toEqual({
      max_tokens: 1024,
      messages: [{ content: 'Which approach?', role: 'user' }],
      model: 'claude-sonnet-4-6',
      system: EVERYTHING_LINES.join('\n'),
    });
    expect(get().aiMessages).toEqual([
      { role: 'user', content: 'Which approach?' },
      { role: 'assistant', content: 'Use a medial parapatellar approach.' },
    ]);
    expect(get().aiLoading).toBe(false);
  });
});

describe('askClaude inside the shell', () => {
  const ask = (extra: Partial<Parameters<typeof askClaude>[0]> = {}) =>
    askClaude({ apiKey: API_KEY, messages: [{ role: 'user', content: 'Hello' }], system: 'You are a test.', ...extra });

  it('fails without a key and sends nothing', async () => {
    await expect(ask({ apiKey: '' })).rejects.toThrow(NO_API_KEY_MESSAGE);
    expect(api.seen).toEqual([]);
  });

  it('answers the first text block, or "" when the reply has none', async () => {
    api.script(textReply('Hi there'), emptyReply());
    expect(await ask()).toBe('Hi there');
    expect(await ask()).toBe('');
  });

  it('never takes the cloud road, whatever the cloud clients and the asked model', async () => {
    const cloudCalls: string[] = [];
    const recorder: typeof fetch = async (input) => {
      cloudCalls.push(String(input instanceof Request ? input.url : input));
      return new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } });
    };
    setCloudClients(
      createCloudClients({ url: 'http://127.0.0.1:1', anonKey: 'anon', fetch: recorder, desktopShell: true, realtime: { transport: WebSocket as never } }),
    );
    await ask({ model: 'claude-haiku-4-5-20251001', maxTokens: 10 });
    expect(cloudCalls).toEqual([]);
    expect(api.seen).toHaveLength(1);
    expect(api.seen[0].body).toMatchObject({ model: 'claude-sonnet-4-6', max_tokens: 1024 });
  });

  it("fails with the command's text for a refused key", async () => {
    api.script(apiError(401, 'invalid x-api-key'));
    await expect(ask()).rejects.toThrow(new Error('API error 401 Unauthorized: invalid x-api-key'));
  });

  it("fails with the command's text when the service cannot be reached", async () => {
    const port = await closedLoopbackPort();
    const offline = await startBridgeHost({ env: { SELVANE_ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}` } });
    const w = globalThis as unknown as { ipcBridge: IpcBridge; ipcBridgeAlias: IpcBridge };
    w.ipcBridge = w.ipcBridgeAlias = offline;
    try {
      await expect(ask()).rejects.toThrow(new Error(`Request failed: error sending request for url (http://127.0.0.1:${port}/v1/messages)`));
    } finally {
      w.ipcBridge = w.ipcBridgeAlias = bridge.host;
      await offline.stop();
    }
  });
});

describe('the assistant conversation', () => {
  beforeEach(() => useStore.setState({ apiKey: API_KEY }));
  const sentMessages = (n: number) => api.seen[n]?.body?.messages;

  it('without a key appends nothing and sends nothing', async () => {
    useStore.setState({ apiKey: '' });
    await get().sendAIMessage('Anyone there?');
    expect(get().aiMessages).toEqual([]);
    expect(get().aiLoading).toBe(false);
    expect(api.seen).toEqual([]);
  });

  it('ignores a blank question', async () => {
    await get().sendAIMessage('   ');
    expect(get().aiMessages).toEqual([]);
    expect(api.seen).toEqual([]);
  });

  it('shows a refused key as an "Error: " entry and sends that entry with the next question', async () => {
    api.script(apiError(401, 'invalid x-api-key'), textReply('Now it works.'));
    await expect(get().sendAIMessage('First?')).resolves.toBeUndefined();
    expect(get().aiMessages).toEqual([
      { role: 'user', content: 'First?' },
      { role: 'assistant', content: 'Error: The Claude API key was refused. Check the key in Settings and try again.' },
    ]);
    expect(get().aiLoading).toBe(false);
    await get().sendAIMessage('Second?');
    expect(sentMessages(1)).toEqual([
      { content: 'First?', role: 'user' },
      { content: 'Error: The Claude API key was refused. Check the key in Settings and try again.', role: 'assistant' },
      { content: 'Second?', role: 'user' },
    ]);
  });

  it.each([
    ['API error 401 Unauthorized: invalid x-api-key', 'The Claude API key was refused. Check the key in Settings and try again.'],
    ['API error 429 Too Many Requests: rate limited', 'The Claude API is busy or the account has reached its limit. Wait a moment and try again.'],
    ['API error 529 Overloaded: overloaded', 'The Claude API had a problem answering. Try again in a few minutes.'],
    ['API error 400 Bad Request: bad', 'The Claude API did not accept the request. Try again, and check the key in Settings if it keeps failing.'],
    ['Request failed: error sending request for url (https://api.example.test/v1/messages)', 'The assistant could not be reached. Check the internet connection and try again.'],
  ])('a failure %j is told as one sentence', (technical, sentence) => {
    expect(assistantFailureText(technical)).toBe(sentence);
  });

  it('keeps an empty reply shown but leaves it out of later requests', async () => {
    api.script(emptyReply(), textReply('Second answer.'));
    await get().sendAIMessage('First?');
    expect(get().aiMessages).toEqual([
      { role: 'user', content: 'First?' },
      { role: 'assistant', content: '' },
    ]);
    await get().sendAIMessage('Second?');
    expect(sentMessages(1)).toEqual([
      { content: 'First?', role: 'user' },
      { content: 'Second?', role: 'user' },
    ]);
    expect(get().aiMessages.map((m) => m.content)).toEqual(['First?', '', 'Second?', 'Second answer.']);
  });

  it('drops a reply that arrives after the conversation was cleared', async () => {
    const held = api.holdNext();
    api.script(textReply('Late answer.'), textReply('Fresh answer.'));
    const asking = get().sendAIMessage('Slow question?');
    await held.arrived;
    expect(get().aiLoading).toBe(true);
    get().clearAIMessages();
    held.release();
    await asking;
    expect(get().aiMessages).toEqual([]);
    expect(get().aiLoading).toBe(false);

    await get().sendAIMessage('New question?');
    expect(sentMessages(1)).toEqual([{ content: 'New question?', role: 'user' }]);
    expect(get().aiMessages).toEqual([
      { role: 'user', content: 'New question?' },
      { role: 'assistant', content: 'Fresh answer.' },
    ]);
  });
});

describe('the AI keys', () => {
  const KEYS = [
    { field: 'apiKey', setting: 'anthropic_api_key', save: 'saveApiKey', load: 'loadApiKey' },
    { field: 'geminiKey', setting: 'gemini_api_key', save: 'saveGeminiKey', load: 'loadGeminiKey' },
  ] as const;
  const storedValue = async (setting: string) =>
    (await db.rawQuery<{ value: string }>('SELECT value FROM settings WHERE key = ?', [setting]))[0]?.value;

  describe.each(KEYS)('$field', ({ field, setting, save, load }) => {
    const key = SAVED_KEYS[field];

    it('is stored sealed, loaded back, and never queued for the cloud or put in browser storage', async () => {
      useStore.setState({ authUser: { id: 'acct-ai', email: 'a@example.test', name: 'Ana', role: 'surgeon' }, isAuthenticated: true });
      await get()[save](key);
      expect(get()[field]).toBe(key);
      const sealed = await storedValue(setting);
      expect(sealed).toMatch(/^kzenc1:/);
      expect(sealed).not.toContain(key);
      expect(await db.rawQuery('SELECT * FROM sync_outbox')).toEqual([]);
      for (let i = 0; i < storage.length; i++) expect(storage.getItem(storage.key(i) ?? '')).not.toContain(key);

      useStore.setState({ [field]: '' });
      await get()[load]();
      expect(get()[field]).toBe(key);
    });

    it('is left as it was when the write is refused for want of a vault key', async () => {
      await get()[save](key);
      db.setVaultPassphrase(null);
      await expect(get()[save]('replacement')).rejects.toThrow(db.SECRET_SETTING_LOCKED_MESSAGE);
      expect(get()[field]).toBe(key);
      db.setVaultPassphrase('device-secret-for-ai-tests');
      expect(await db.getSetting(setting)).toBe(key);
    });

    it('saved empty, stays empty: a load then changes nothing', async () => {
      await get()[save](key);
      await get()[save]('');
      expect(get()[field]).toBe('');
      expect(await db.getSetting(setting)).toBe('');
      useStore.setState({ [field]: 'typed meanwhile' });
      await get()[load]();
      expect(get()[field]).toBe('typed meanwhile');
    });
  });

  it('loads both at start-up, and leaves both fields when nothing can be read', async () => {
    await get().saveApiKey(SAVED_KEYS.apiKey);
    await get().saveGeminiKey(SAVED_KEYS.geminiKey);
    useStore.setState({ apiKey: '', geminiKey: '' });
    await get().loadAIKeys();
    expect([get().apiKey, get().geminiKey]).toEqual([SAVED_KEYS.apiKey, SAVED_KEYS.geminiKey]);

    useStore.setState({ apiKey: '', geminiKey: '' });
    db.setVaultPassphrase(null);
    await expect(get().loadAIKeys()).resolves.toBeUndefined();
    expect([get().apiKey, get().geminiKey]).toEqual(['', '']);
  });
});

describe('logging', () => {
  it('never writes a key into a log line', () => {
    expect(logged.length).toBeGreaterThan(0);
    for (const key of [API_KEY, ...Object.values(SAVED_KEYS)]) {
      expect(logged.filter((line) => line.includes(key))).toEqual([]);
    }
  });
});
