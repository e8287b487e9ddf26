// @vitest-environment jsdom
// The AI key cards: their texts, the enabled buttons, the test of each
// service (Claude through a stand-in for the shell's `call_claude`, Gemini
// against a loopback HTTP stand-in for its API), saving with its passing
// "✓ Saved" flag, Disconnect, and a refused store write.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { act } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../../store';
import { byRole, byText, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { resetStore } from '../../ui/testing/store';
import type { IpcBridge } from '../../platform/ipcBridge';
import { ClaudeKeyCard } from './ClaudeKeyCard';
import { GeminiKeyCard } from './GeminiKeyCard';
import { SAVED_FLAG_MS } from './KeyCard';
import { GEMINI_TEST_PATH, testGeminiKey } from './services';

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

const field = () => document.querySelector<HTMLInputElement>('input[type="password"]')!;
const button = (label: string) => byRole('button', label) as HTMLButtonElement;

let claudeCalls: { request: { api_key: string; messages: unknown; system: string }; resolve(c: string): void; reject(t: string): void }[] = [];
let saved: [string, string][] = [];
let refuseWrites = false;

beforeEach(() => {
  claudeCalls = [];
  saved = [];
  refuseWrites = false;
  (window as { ipcBridge?: IpcBridge }).ipcBridge = {
    invoke: <T,>(cmd: string, args?: unknown) =>
      new Promise<T>((resolve, reject) => {
        if (cmd !== 'call_claude') return reject(`unexpected command ${cmd}`);
        claudeCalls.push({ request: (args as { request: never }).request, resolve: (content) => resolve({ content } as T), reject });
      }),
    transformCallback: () => 0,
    unregisterCallback: () => undefined,
    convertFileSrc: (p) => p,
  };
  const recorder = (fieldName: 'apiKey' | 'geminiKey') => async (key: string) => {
    if (refuseWrites) throw new Error('the vault is locked');
    saved.push([fieldName, key]);
    useStore.setState({ [fieldName]: key });
  };
  resetStore({}, { saveApiKey: recorder('apiKey'), saveGeminiKey: recorder('geminiKey') });
});
afterEach(() => {
  unmountAll();
  vi.useRealTimers();
  delete (window as { ipcBridge?: IpcBridge }).ipcBridge;
});

describe.each([
  [
    'Claude',
    ClaudeKeyCard,
    'apiKey',
    {
      title: 'Claude AI',
      description: 'Connect your Anthropic API key to enable the Claude AI assistant for procedure questions.',
      placeholder: 'sk-ant-...',
      link: "Don't have a key? Get one at console.anthropic.com →",
      href: 'https://console.anthropic.com/settings/keys',
      note: 'Your API key is stored locally on your device. Usage is billed directly through your Anthropic account.',
    },
  ],
  [
    'Gemini',
    GeminiKeyCard,
    'geminiKey',
    {
      title: 'Google Gemini',
      description: 'Connect your Google Gemini API key to enable AI-powered evidence summaries in Literature Search.',
      placeholder: 'AIza...',
      link: "Don't have a key? Get a free one at aistudio.google.com →",
      href: 'https://aistudio.google.com/app/apikey',
      note: 'Free tier: 15 requests/min, 1,500/day — more than enough for clinical use. Your key is stored locally.',
    },
  ],
] as const)('the %s card', (_, Card, storeField, texts) => {
  it('shows its texts, a masked field without auto-completion, and no badge while not connected', () => {
    mount(<Card />);
    expect(document.querySelector('h3')!.textContent?.trim()).toBe(texts.title);
    byText(texts.description);
    byText(texts.note);
    expect(field().placeholder).toBe(texts.placeholder);
    expect(field().autocomplete).toBe('off');
    const link = document.querySelector('a')!;
    expect(link.textContent).toBe(texts.link);
    expect(link.getAttribute('href')).toBe(texts.href);
    expect(document.body.textContent).not.toContain('● Connected');
    expect(() => button('Disconnect')).toThrow();
  });

  it.each([
    ['empty', '', true],
    ['only spaces', '   ', true],
    ['a key', ' k-1 ', false],
  ])('with a field that is %s, Test and Save are disabled (%s)', (_, text, disabled) => {
    mount(<Card />);
    typeInto(field(), text);
    expect(button('Test Connection').disabled).toBe(disabled);
    expect(button('Save & Connect').disabled).toBe(disabled);
  });

  it('stores the trimmed key, shows "✓ Saved" for two seconds, then "Update Key" with the badge', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    mount(<Card />);
    typeInto(field(), '  key-with-spaces  ');
    click(button('Save & Connect'));
    await settle();
    expect(saved).toEqual([[storeField, 'key-with-spaces']]);
    expect(field().value).toBe('key-with-spaces');
    button('✓ Saved');
    byText('● Connected');
    act(() => vi.advanceTimersByTime(SAVED_FLAG_MS - 1));
    button('✓ Saved');
    act(() => vi.advanceTimersByTime(1));
    button('Update Key');
  });

  it('Disconnect stores an empty key, empties the field and removes the badge and itself', async () => {
    act(() => useStore.setState({ [storeField]: 'stored-key' }));
    mount(<Card />);
    expect(field().value).toBe('stored-key');
    click(button('Disconnect'));
    await settle();
    expect(saved).toEqual([[storeField, '']]);
    expect(field().value).toBe('');
    expect(document.body.textContent).not.toContain('● Connected');
    expect(() => button('Disconnect')).toThrow();
    button('Save & Connect');
  });

  it('a refused write shows nothing, sets no flag and leaves the field', async () => {
    act(() => useStore.setState({ [storeField]: 'stored-key' }));
    mount(<Card />);
    refuseWrites = true;
    typeInto(field(), 'new-key');
    click(button('Update Key'));
    await settle();
    click(button('Disconnect'));
    await settle();
    expect(field().value).toBe('new-key');
    button('Update Key');
    expect(useStore.getState()[storeField]).toBe('stored-key');
    expect(document.querySelector('.key-card-error')).toBeNull();
  });

  it('follows the stored key when it changes elsewhere', () => {
    mount(<Card />);
    act(() => useStore.setState({ [storeField]: 'from-elsewhere' }));
    expect(field().value).toBe('from-elsewhere');
    byText('● Connected');
  });
});

describe('testing the Claude key', () => {
  beforeEach(() => {
    act(() => useStore.setState({ apiKey: 'stored-key' }));
    mount(<ClaudeKeyCard />);
    typeInto(field(), '  typed-key  ');
  });

  it('asks with the typed, trimmed key and says so when it answers', async () => {
    click(button('Test Connection'));
    await settle();
    expect(claudeCalls.map((c) => c.request)).toEqual([
      { api_key: 'typed-key', messages: [{ role: 'user', content: 'Say ok.' }], system: 'You are a test.' },
    ]);
    expect(button('Testing…').disabled).toBe(true);
    click(button('Testing…'));
    await settle();
    expect(claudeCalls).toHaveLength(1);
    claudeCalls[0].resolve('ok');
    await settle();
    button('✓ Connected');
    byText('API key is valid. Claude AI is ready to use.');
    expect(saved).toEqual([]);
  });

  it.each([
    ['an empty answer', (c: (typeof claudeCalls)[number]) => c.resolve(''), 'Empty response — key may be invalid.'],
    ['a refusal', (c: (typeof claudeCalls)[number]) => c.reject('Claude API error (401): invalid x-api-key'), 'Claude API error (401): invalid x-api-key'],
  ])('fails on %s without a "Connected" badge, and typing brings back "Test Connection" while the text stays', async (_, answer, text) => {
    byText('● Connected');
    click(button('Test Connection'));
    await settle();
    answer(claudeCalls[0]);
    await settle();
    button('✗ Failed');
    byText(text);
    expect(document.body.textContent).not.toContain('● Connected');
    typeInto(field(), 'another-key');
    button('Test Connection');
    byText(text);
    click(button('Test Connection'));
    await settle();
    expect(document.querySelector('.key-card-error')).toBeNull();
  });
});

describe('testing the Gemini key', () => {
  let server: Server;
  let base = '';
  let seen: { url: string; headers: IncomingMessage['headers']; body: unknown }[] = [];
  let reply: { status: number; body: string } = { status: 200, body: '{}' };

  beforeAll(async () => {
    server = createServer((req, res) => {
      let data = '';
      req.on('data', (c: Buffer) => (data += c.toString()));
      req.on('end', () => {
        seen.push({ url: req.url ?? '', headers: req.headers, body: JSON.parse(data) as unknown });
        res.writeHead(reply.status, { 'content-type': 'application/json' }).end(reply.body);
      });
    });
    await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((r) => server.close(() => r())));
  beforeEach(() => {
    seen = [];
  });

  it('posts the fixed request with the key in its header, never in the address', async () => {
    expect(await testGeminiKey('AIza-good&key#x', base)).toEqual({ ok: true });
    expect(seen).toEqual([
      {
        url: GEMINI_TEST_PATH,
        headers: expect.objectContaining({ 'content-type': 'application/json', 'x-goog-api-key': 'AIza-good&key#x' }) as unknown,
        body: { contents: [{ parts: [{ text: 'Say ok.' }] }] },
      },
    ]);
  });

  it.each([
    ['a refusal with a message', 400, '{"error":{"code":400,"message":"API key not valid. Please pass a valid API key."}}', 'API key not valid. Please pass a valid API key.'],
    ['a refusal without one', 403, '{}', 'Invalid key'],
  ])('reports %s', async (_, status, body, error) => {
    reply = { status, body };
    expect(await testGeminiKey('AIza-bad', base)).toEqual({ ok: false, error });
  });

  it('reports a body that is not JSON and a closed port with their messages', async () => {
    reply = { status: 200, body: '<html>' };
    const notJson = await testGeminiKey('k', base);
    expect(notJson.ok).toBe(false);
    expect((notJson as { error: string }).error).toMatch(/JSON/);
    const closed = createServer();
    await new Promise<void>((r) => closed.listen(0, '127.0.0.1', r));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((r) => closed.close(() => r()));
    const refused = await testGeminiKey('k', `http://127.0.0.1:${port}`);
    expect(refused).toEqual({ ok: false, error: expect.any(String) as unknown });
    expect((refused as { error: string }).error).not.toBe('');
  });
});
