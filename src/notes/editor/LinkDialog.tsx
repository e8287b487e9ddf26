import { useEffect, useRef, useState } from 'react';

/** A small modal asking for a link address; the empty text removes the link. */
export function LinkDialog({ initialUrl, onSubmit, onClose }: { initialUrl: string; onSubmit(text: string | null): void; onClose(): void }) {
  const [text, setText] = useState(initialUrl);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const submit = (value: string) => {
    onClose();
    onSubmit(value);
  };
  return (
    <div className="link-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-label="Link URL" className="link-dialog">
        <h3>Link URL</h3>
        <input
          ref={input}
          type="text"
          placeholder="https://example.com"
          aria-label="Link URL"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              submit(text);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              onClose();
            }
          }}
        />
        <div className="link-dialog-actions">
          {initialUrl && (
            <button type="button" className="danger" onClick={() => submit('')}>
              Remove link
            </button>
          )}
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary" onClick={() => submit(text)}>
            Apply
          </button>
        </div>
      </div>
    </div>
  );
}
