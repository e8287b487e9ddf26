/** Previous, "Page <n> of <count>", the jump field and next. */
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useState } from 'react';

export interface WordPageBarProps {
  /** 0-based. */
  page: number;
  count: number;
  onGo: (page: number) => void;
}

export function WordPageBar({ page, count, onGo }: WordPageBarProps) {
  // What the field holds while typing; another page shows its own number.
  const [typed, setTyped] = useState<{ page: number; text: string } | null>(null);
  const draft = typed?.page === page ? typed.text : String(page + 1);
  const setDraft = (text: string | null) => setTyped(text === null ? null : { page, text });
  const jump = (text: string) => {
    setDraft(text);
    if (/^\d+$/.test(text.trim())) onGo(Math.min(Math.max(Number(text) - 1, 0), count - 1));
  };
  return (
    <nav className="word-pagebar" aria-label="Pages">
      <button type="button" className="btn btn-ghost btn-sm" title="Previous page" aria-label="Previous page" disabled={page <= 0} onClick={() => onGo(page - 1)}>
        <ChevronLeft size={16} />
      </button>
      <span aria-live="polite">{`Page ${page + 1} of ${count}`}</span>
      <input
        className="word-page-field"
        type="text"
        inputMode="numeric"
        title="Jump to page"
        aria-label="Jump to page"
        value={draft}
        onChange={(e) => jump(e.target.value)}
        onBlur={() => setDraft(null)}
      />
      <button type="button" className="btn btn-ghost btn-sm" title="Next page" aria-label="Next page" disabled={page >= count - 1} onClick={() => onGo(page + 1)}>
        <ChevronRight size={16} />
      </button>
    </nav>
  );
}
