// @vitest-environment jsdom
// The research and AI panel: opening and closing, the notice without a key,
// the empty conversation, sending (input rules, Enter and Shift+Enter), the
// waiting dots and the replies. The answers come from a stand-in for the
// shell's `call_claude` command that the test answers by hand, so the
// store's real `sendAIMessage` runs in between.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../../store';
import { byRole, byText, click, mount, typeInto, unmountAll } from '../../ui/testing/dom';
import { procedure, resetStore } from '../../ui/testing/store';
import type { IpcBridge } from '../../platform/ipcBridge';
import { ResearchPanel } from './ResearchPanel';
import { SUGGESTIONS } from './AssistantChat';

interface Call {
  request: { api_key: string; messages: { role: string; content: string }[]; system: string };
  resolve(content: string): void;
  reject(text: string): void;
}
let calls: Call[] = [];

function installClaudeStandIn(): void {
  const bridge: IpcBridge = {
    invoke: <T,>(cmd: string, args?: unknown) =>
      new Promise<T>((resolve, reject) => {
        if (cmd !== 'call_claude') return reject(`unexpected command ${cmd}`);
        calls.push({
          request: (args as { request: Call['request'] }).request,
          resolve: (content) => resolve({ content } as T),
          reject: (text) => reject(text),
        });
      }),
    transformCallback: () => 0,
    unregisterCallback: () => undefined,
    convertFileSrc: (p) => p,
  };
  (window as { ipcBridge?: IpcBridge }).ipcBridge = bridge;
}

async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

const KEY = 'sk-ant-panel-test';
const input = () => byRole('textbox', 'Question') as HTMLTextAreaElement;
const sendButton = () => byRole('button', 'Send') as HTMLButtonElement;
const messages = () =>
  [...document.querySelectorAll<HTMLElement>('[data-role]')].map((el) => [
    el.dataset.role,
    el.dataset.role === 'user' ? el.textContent : el.querySelector('.assistant-msg')!.textContent,
  ]);

function keyDown(el: Element, key: string, shiftKey = false): boolean {
  let ev!: KeyboardEvent;
  act(() => {
    ev = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
    el.dispatchEvent(ev);
  });
  return ev.defaultPrevented;
}

beforeEach(() => {
  calls = [];
  installClaudeStandIn();
  resetStore({ aiPanelOpen: true, apiKey: KEY, procedures: [procedure('p1', 'Total Knee Arthroplasty')] });
  mount(<ResearchPanel />);
});
afterEach(() => {
  unmountAll();
  delete (window as { ipcBridge?: IpcBridge }).ipcBridge;
});

describe('opening and closing', () => {
  it('renders nothing while closed, and the titled panel with the mobile sheet class while open', () => {
    expect(byText('Research & AI').closest('aside')!.classList.contains('mobile-sheet')).toBe(true);
    act(() => useStore.getState().closeAIPanel());
    expect(document.querySelector('aside')).toBeNull();
    expect(document.querySelector('[data-testid="research-backdrop"]')).toBeNull();
  });

  it.each([
    ['the backdrop', () => document.querySelector('[data-testid="research-backdrop"]')!],
    ['the ✕ button', () => byRole('button', 'Close')],
  ])('closes through %s', (_, target) => {
    click(target());
    expect(useStore.getState().aiPanelOpen).toBe(false);
  });

  it('keeps the conversation but not the typed text across closing and reopening', () => {
    act(() => useStore.setState({ aiMessages: [{ role: 'user', content: 'Earlier question' }, { role: 'assistant', content: 'Earlier answer' }] }));
    typeInto(input(), 'half typed');
    act(() => useStore.getState().closeAIPanel());
    act(() => useStore.getState().openAIPanel());
    expect(messages()).toEqual([
      ['user', 'Earlier question'],
      ['assistant', 'Earlier answer'],
    ]);
    expect(input().value).toBe('');
  });
});

describe('without a key', () => {
  beforeEach(() => act(() => useStore.setState({ apiKey: '', activeNav: 'procedures' })));

  it('shows the notice instead of the chat, and "Go to Settings →" opens the settings and closes the panel', () => {
    byText('Connect Claude AI');
    byText('Add your Anthropic API key in Settings to enable the AI assistant for procedure questions.');
    expect(document.querySelector('textarea')).toBeNull();
    expect(document.body.textContent).not.toContain('● Connected');
    click(byRole('button', 'Go to Settings →'));
    expect(useStore.getState().activeNav).toBe('settings');
    expect(useStore.getState().aiPanelOpen).toBe(false);
  });

  it('follows the stored key at once, keeping the conversation', () => {
    act(() => useStore.setState({ aiMessages: [{ role: 'user', content: 'Kept' }] }));
    act(() => useStore.setState({ apiKey: KEY }));
    byText('● Connected');
    expect(messages()).toEqual([['user', 'Kept']]);
    act(() => useStore.setState({ apiKey: '' }));
    byText('Connect Claude AI');
  });
});

describe('the empty conversation', () => {
  it.each([
    ['the open procedure', 'p1', 'Ask anything about Total Knee Arthroplasty'],
    ['no procedure', null, 'Ask anything about orthopedics'],
    ['an unknown procedure', 'gone', 'Ask anything about orthopedics'],
  ])('names %s', (_, selectedProcId, line) => {
    act(() => useStore.setState({ selectedProcId }));
    byText(line);
  });

  it('offers the four suggestions in order, and one sends its text as the first question', async () => {
    const chips = [...document.querySelectorAll('.assistant-suggestion')].map((b) => b.textContent);
    expect(chips).toEqual([...SUGGESTIONS]);
    expect(() => byRole('button', 'Clear')).toThrow();
    click(byRole('button', 'What are the main pitfalls?'));
    await settle();
    expect(calls.map((c) => c.request.messages)).toEqual([[{ role: 'user', content: 'What are the main pitfalls?' }]]);
    expect(document.querySelector('.assistant-suggestion')).toBeNull();
    expect(messages()).toEqual([
      ['user', 'What are the main pitfalls?'],
      ['waiting', '●●●'],
    ]);
  });
});

describe('sending', () => {
  it.each([
    ['empty', ''],
    ['only spaces', '   '],
    ['only a line break', '\n'],
  ])('an input that is %s leaves Send disabled and Enter sends nothing', (_, text) => {
    typeInto(input(), text);
    expect(sendButton().disabled).toBe(true);
    keyDown(input(), 'Enter');
    expect(calls).toHaveLength(0);
    expect(input().value).toBe(text);
  });

  it('sends the trimmed text with Enter, empties the input, and waits with disabled controls', async () => {
    typeInto(input(), '  What about the tourniquet?  ');
    expect(keyDown(input(), 'Enter')).toBe(true);
    await settle();
    expect(calls[0].request.messages).toEqual([{ role: 'user', content: 'What about the tourniquet?' }]);
    expect(calls[0].request.api_key).toBe(KEY);
    expect(input().value).toBe('');
    expect(input().disabled).toBe(true);
    expect(sendButton().disabled).toBe(true);
    expect(document.querySelector('.ai-dots')!.querySelectorAll('span')).toHaveLength(3);

    calls[0].resolve('Use it for **cementing** only.\n\n  Deflate before closure.');
    await settle();
    expect(messages()).toEqual([
      ['user', 'What about the tourniquet?'],
      ['assistant', 'Use it for **cementing** only.\n\n  Deflate before closure.'],
    ]);
    expect(document.querySelector('strong')).toBeNull();
    expect(input().disabled).toBe(false);
  });

  it('lets Shift+Enter add a line, which the question keeps', async () => {
    typeInto(input(), 'First line');
    expect(keyDown(input(), 'Enter', true)).toBe(false);
    typeInto(input(), 'First line\nSecond line');
    click(sendButton());
    await settle();
    expect(calls[0].request.messages[0].content).toBe('First line\nSecond line');
    expect(messages()[0]).toEqual(['user', 'First line\nSecond line']);
  });

  it('shows a failed request as "Error: " and one sentence for the command\'s text, sent along with the next question', async () => {
    typeInto(input(), 'One');
    click(sendButton());
    await settle();
    calls[0].reject('API error 401 Unauthorized: invalid x-api-key');
    await settle();
    expect(messages()).toEqual([
      ['user', 'One'],
      ['assistant', 'Error: The Claude API key was refused. Check the key in Settings and try again.'],
    ]);
    typeInto(input(), 'Two');
    click(sendButton());
    await settle();
    expect(calls[1].request.messages.map((m) => m.content)).toEqual(['One', 'Error: The Claude API key was refused. Check the key in Settings and try again.', 'Two']);
  });

  it('adds an empty answer as an empty bubble', async () => {
    typeInto(input(), 'Anything?');
    click(sendButton());
    await settle();
    calls[0].resolve('');
    await settle();
    expect(messages()).toEqual([
      ['user', 'Anything?'],
      ['assistant', ''],
    ]);
  });
});

it('"Clear" empties the conversation, disappears and brings the suggestions back', () => {
  act(() => useStore.setState({ aiMessages: [{ role: 'user', content: 'Q' }, { role: 'assistant', content: 'A' }] }));
  click(byRole('button', 'Clear'));
  expect(useStore.getState().aiMessages).toEqual([]);
  expect(() => byRole('button', 'Clear')).toThrow();
  expect(document.querySelectorAll('.assistant-suggestion')).toHaveLength(4);
});
