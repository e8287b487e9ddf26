/**
 * The Claude conversation of the research panel. The conversation itself is
 * the store's; only the text being typed belongs to this pane.
 */
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useStore } from '../../store';
import { AssistantIcon } from './AssistantIcon';

export const SUGGESTIONS = [
  'What are the key steps?',
  'What are the main pitfalls?',
  'What implants are typically used?',
  'What are the post-op protocols?',
] as const;

export function AssistantChat({ onGoToSettings }: { onGoToSettings: () => void }) {
  const connected = useStore((s) => s.apiKey !== '');
  const hasMessages = useStore((s) => s.aiMessages.length > 0);
  return (
    <div className="assistant-chat">
      <div className="assistant-head">
        <span className="assistant-head-icon">
          <AssistantIcon />
        </span>
        <span className="assistant-head-title">Claude AI</span>
        {connected && <span className="assistant-connected">● Connected</span>}
        {hasMessages && (
          <button type="button" className="assistant-clear" onClick={() => useStore.getState().clearAIMessages()}>
            Clear
          </button>
        )}
      </div>
      {connected ? <Conversation /> : <NoKeyNotice onGoToSettings={onGoToSettings} />}
    </div>
  );
}

function NoKeyNotice({ onGoToSettings }: { onGoToSettings: () => void }) {
  return (
    <div className="assistant-nokey">
      <span className="assistant-accent">
        <AssistantIcon size={40} />
      </span>
      <div className="assistant-nokey-title">Connect Claude AI</div>
      <p className="assistant-nokey-text">Add your Anthropic API key in Settings to enable the AI assistant for procedure questions.</p>
      <button type="button" className="assistant-accent-button" onClick={onGoToSettings}>
        Go to Settings →
      </button>
    </div>
  );
}

function Conversation() {
  const messages = useStore((s) => s.aiMessages);
  const loading = useStore((s) => s.aiLoading);
  const procName = useStore((s) => (s.selectedProcId ? s.procedures.find((p) => p.id === s.selectedProcId)?.name : undefined));
  const [input, setInput] = useState('');
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // jsdom has no scrolling; the real window does.
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [messages, loading]);

  const canSend = input.trim() !== '' && !loading;
  const send = async () => {
    const question = input.trim();
    if (!question || useStore.getState().aiLoading) return;
    setInput('');
    await useStore.getState().sendAIMessage(question);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void send();
    }
  };

  return (
    <>
      <div className="assistant-list" role="log" aria-label="Conversation">
        {messages.length === 0 && (
          <div className="assistant-empty">
            <span className="assistant-accent">
              <AssistantIcon size={34} />
            </span>
            <div className="assistant-empty-line">Ask anything about {procName ?? 'orthopedics'}</div>
            <div className="assistant-suggestions">
              {SUGGESTIONS.map((text) => (
                <button key={text} type="button" className="assistant-suggestion" onClick={() => void useStore.getState().sendAIMessage(text)}>
                  {text}
                </button>
              ))}
            </div>
          </div>
        )}
        {messages.map((m, i) =>
          m.role === 'user' ? (
            <div key={i} className="assistant-msg assistant-msg-user" data-role="user">
              {m.content}
            </div>
          ) : (
            <AssistantReply key={i}>{m.content}</AssistantReply>
          ),
        )}
        {loading && (
          <AssistantReply waiting>
            <span className="ai-dots" aria-label="Claude is answering">
              <span>●</span>
              <span>●</span>
              <span>●</span>
            </span>
          </AssistantReply>
        )}
        <div ref={end} className="assistant-end" />
      </div>
      <div className="assistant-input-area">
        <textarea
          className="assistant-input"
          rows={2}
          spellCheck
          placeholder="Ask about this procedure… (Enter to send)"
          aria-label="Question"
          value={input}
          disabled={loading}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <div className="assistant-send-row">
          <button type="button" className="assistant-accent-button assistant-send" disabled={!canSend} onClick={() => void send()}>
            Send
          </button>
        </div>
      </div>
    </>
  );
}

function AssistantReply({ children, waiting = false }: { children: ReactNode; waiting?: boolean }) {
  return (
    <div className="assistant-reply" data-role={waiting ? 'waiting' : 'assistant'}>
      <div className="assistant-reply-label">Claude</div>
      <div className="assistant-msg assistant-msg-assistant">{children}</div>
    </div>
  );
}
