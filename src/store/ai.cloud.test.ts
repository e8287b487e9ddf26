// The AI request in a plain browser: the server function `claude-proxy` of a
// private selvane-cloud, pointed at a loopback stand-in for the Messages API,
// reached through the app's own cloud clients. Skipped only when the server
// binary has not been built.
import WebSocket from 'ws';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import * as db from '../db';
import { createCloudClients, setCloudClients } from '../lib/cloud';
import { hasCloudServer, startLocalCloud, type LocalCloud, type SignedIn } from '../lib/testing/localCloud';
import { askClaude, initialStoreFields, NO_API_KEY_MESSAGE, useStore } from './index';
import { apiError, closedLoopbackPort, emptyReply, startFakeMessagesApi, textReply, type FakeMessagesApi } from './testing/messagesApi';

const API_KEY = 'sk-ant-browser-canary-41c9';
const get = useStore.getState;

// Every console line of the file, to show that no key ever reaches one.
const logged: string[] = [];

describe.skipIf(!hasCloudServer)('askClaude outside the shell, through claude-proxy (needs build/cloud/selvane-cloud)', () => {
  let api: FakeMessagesApi;
  let cloud: LocalCloud;
  let ann: SignedIn;

  beforeAll(async () => {
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void logged.push(args.map(String).join(' ')));
    }
    api = await startFakeMessagesApi();
    cloud = await startLocalCloud({ SELVANE_ANTHROPIC_BASE_URL: api.url });
    ann = await cloud.signedIn(`ann-${process.pid}@example.test`);
  });
  afterAll(async () => {
    setCloudClients(null);
    await cloud?.stop();
    await api?.stop();
    vi.restoreAllMocks();
  });
  beforeEach(async () => {
    api.reset();
    setCloudClients(ann.clients);
    db.resetInMemoryVault();
    await db.initDB({ kind: 'personal', userId: ann.userId });
    useStore.setState(initialStoreFields());
  });
  afterEach(() => setCloudClients(null));

  const ask = (extra: Partial<Parameters<typeof askClaude>[0]> = {}) =>
    askClaude({ apiKey: API_KEY, messages: [{ role: 'user', content: 'Summarise.' }], system: 'You summarise evidence.', ...extra });

  it('is outside the shell here', () => expect(db.isDesktopShell()).toBe(false));

  it('sends the key, conversation, prompt, model and token limit, and answers the first text', async () => {
    api.script(textReply('Three trials agree.'), emptyReply());
    expect(await ask({ model: 'claude-haiku-4-5-20251001', maxTokens: 600 })).toBe('Three trials agree.');
    expect(api.seen[0].headers['x-api-key']).toBe(API_KEY);
    expect(api.seen[0].body).toEqual({
      max_tokens: 600,
      messages: [{ role: 'user', content: 'Summarise.' }],
      model: 'claude-haiku-4-5-20251001',
      system: 'You summarise evidence.',
    });
    expect(await ask()).toBe('');
    expect(api.seen[1].body).toMatchObject({ model: 'claude-sonnet-4-6', max_tokens: 4096 });
  });

  it('fails without a key and sends nothing', async () => {
    await expect(ask({ apiKey: '' })).rejects.toThrow(NO_API_KEY_MESSAGE);
    expect(api.seen).toEqual([]);
  });

  it.each([
    ['a refused key', () => api.script(apiError(401, 'invalid x-api-key')), 'API error 401 Unauthorized: invalid x-api-key'],
    ['an overloaded service', () => api.script(apiError(529, 'Overloaded', 'overloaded_error')), 'API error 529 <unknown status code>: Overloaded'],
  ])("fails with the function's error text for %s", async (_name, arrange, text) => {
    arrange();
    await expect(ask()).rejects.toThrow(new Error(text));
  });

  it("fails with the function's text when the caller is not signed in", async () => {
    setCloudClients(createCloudClients({ url: cloud.server.url, anonKey: cloud.server.anonKey, realtime: { transport: WebSocket as never } }));
    await expect(ask()).rejects.toThrow(new Error('Sign in to use this function.'));
    expect(api.seen).toEqual([]);
  });

  it('fails with the text of an unreachable service, and the conversation says so in a sentence', async () => {
    const port = await closedLoopbackPort();
    const offline = await startLocalCloud({ SELVANE_ANTHROPIC_BASE_URL: `http://127.0.0.1:${port}` });
    try {
      const bea = await offline.signedIn(`bea-${process.pid}@example.test`);
      setCloudClients(bea.clients);
      const text = `Request failed: error sending request for url (http://127.0.0.1:${port}/v1/messages)`;
      await expect(ask()).rejects.toThrow(new Error(text));

      useStore.setState({ apiKey: API_KEY });
      await get().sendAIMessage('Still there?');
      expect(get().aiMessages).toEqual([
        { role: 'user', content: 'Still there?' },
        { role: 'assistant', content: 'Error: The assistant could not be reached. Check the internet connection and try again.' },
      ]);
      expect(get().aiLoading).toBe(false);
      expect(offline.server.log()).not.toContain(API_KEY);
    } finally {
      await offline.stop();
    }
  });

  it('keeps an empty reply shown in the conversation but leaves it out of the next request', async () => {
    useStore.setState({ apiKey: API_KEY });
    api.script(emptyReply(), textReply('Second answer.'));
    await get().sendAIMessage('First?');
    await get().sendAIMessage('Second?');
    expect(get().aiMessages.map((m) => m.content)).toEqual(['First?', '', 'Second?', 'Second answer.']);
    expect(api.seen[1].body?.messages).toEqual([
      { role: 'user', content: 'First?' },
      { role: 'user', content: 'Second?' },
    ]);
    expect(api.seen[1].body?.max_tokens).toBe(1024);
  });

  it('keeps the key out of browser storage and out of every log line', async () => {
    await get().saveApiKey(API_KEY);
    expect(get().apiKey).toBe(API_KEY);
    const storage = (globalThis as { localStorage?: Storage }).localStorage;
    for (let i = 0; i < (storage?.length ?? 0); i++) expect(storage?.getItem(storage.key(i) ?? '')).not.toContain(API_KEY);
    expect(cloud.server.log()).not.toContain(API_KEY);
    expect(logged.filter((line) => line.includes(API_KEY))).toEqual([]);
  });
});
