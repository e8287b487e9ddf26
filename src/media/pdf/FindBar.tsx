/**
 * The find bar of the document viewers, at the upper right of the page area:
 * the field (focused when it opens), the match count, previous, next and close.
 * Enter is next, Shift+Enter previous, Escape closes.
 */
import { ChevronDown, ChevronUp, X } from 'lucide-react';
import { useEffect, useRef, type CSSProperties, type KeyboardEvent } from 'react';
import { matchCountLabel } from './core';

export interface FindBarProps {
  query: string;
  onQueryChange: (query: string) => void;
  matchCount: number;
  activeIndex: number;
  onNext: () => void;
  onPrev: () => void;
  onClose: () => void;
}

const barStyle: CSSProperties = {
  position: 'absolute',
  top: 8,
  right: 16,
  zIndex: 20,
  display: 'flex',
  alignItems: 'center',
  gap: 4,
  padding: '4px 6px',
  background: 'var(--bg-elevated, #fff)',
  border: '1px solid var(--border, #e2e8f0)',
  borderRadius: 8,
  boxShadow: 'var(--shadow-md, 0 4px 12px rgba(15,23,42,0.12))',
};
const fieldStyle: CSSProperties = { width: 200, padding: '4px 8px', fontSize: 13, border: '1px solid var(--border, #e2e8f0)', borderRadius: 6 };
const countStyle: CSSProperties = { minWidth: 44, textAlign: 'center', fontSize: 12, color: 'var(--text-muted, #64748b)', fontVariantNumeric: 'tabular-nums' };

export function FindBar({ query, onQueryChange, matchCount, activeIndex, onNext, onPrev, onClose }: FindBarProps) {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (matchCount > 0) (e.shiftKey ? onPrev : onNext)();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };
  const none = matchCount === 0;
  return (
    <div role="search" style={barStyle}>
      <input
        ref={field}
        type="text"
        aria-label="Find in document"
        placeholder="Find in document…"
        value={query}
        onChange={(e) => onQueryChange(e.target.value)}
        onKeyDown={onKeyDown}
        style={fieldStyle}
      />
      <span style={countStyle} aria-live="polite">
        {matchCountLabel(query, matchCount, activeIndex)}
      </span>
      <button type="button" className="btn btn-ghost btn-sm" title="Previous match" aria-label="Previous match" disabled={none} onClick={onPrev}>
        <ChevronUp size={16} />
      </button>
      <button type="button" className="btn btn-ghost btn-sm" title="Next match" aria-label="Next match" disabled={none} onClick={onNext}>
        <ChevronDown size={16} />
      </button>
      <button type="button" className="btn btn-ghost btn-sm" title="Close (Esc)" aria-label="Close (Esc)" onClick={onClose}>
        <X size={16} />
      </button>
    </div>
  );
}
