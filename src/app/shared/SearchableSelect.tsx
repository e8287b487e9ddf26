import { useEffect, useId, useRef, useState, type CSSProperties } from 'react';

export interface SelectOption {
  value: string;
  label: string;
}

export interface SearchableSelectProps {
  options: SelectOption[];
  /** The chosen value; "" for none. */
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** When given, the first entry of the list, choosing the empty value. */
  emptyLabel?: string;
  /** Height limit of the open list (220 px unless the dialog asks for less). */
  listMaxHeight?: number;
  /** Shown at 45 % opacity and takes no input. */
  disabled?: boolean;
  /** The field's accessible name (its visible label stands beside it). */
  ariaLabel?: string;
}

const boxStyle: CSSProperties = {
  display: 'flex',
  alignItems: 'center',
  gap: 6,
  height: 36,
  padding: '0 10px',
  boxSizing: 'border-box',
  border: '1px solid var(--border, #e2e8f0)',
  borderRadius: 8,
  background: 'var(--bg-white, #fff)',
  cursor: 'pointer',
  fontSize: 13.5,
};

const labelStyle: CSSProperties = { flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' };

const inputStyle: CSSProperties = { flex: 1, minWidth: 0, border: 'none', outline: 'none', background: 'transparent', font: 'inherit', color: 'inherit', padding: 0 };

const markStyle: CSSProperties = {
  flexShrink: 0,
  border: 'none',
  background: 'transparent',
  padding: '0 2px',
  color: 'var(--text-muted, #94a3b8)',
  font: 'inherit',
  fontSize: 14,
  lineHeight: 1,
  cursor: 'pointer',
};

function listStyle(maxHeight: number): CSSProperties {
  return {
    position: 'absolute',
    top: 'calc(100% + 4px)',
    left: 0,
    right: 0,
    zIndex: 30,
    maxHeight,
    overflowY: 'auto',
    margin: 0,
    padding: '4px 0',
    listStyle: 'none',
    border: '1px solid var(--border, #e2e8f0)',
    borderRadius: 8,
    background: 'var(--bg-white, #fff)',
    boxShadow: '0 8px 24px rgba(15, 23, 42, 0.15)',
    fontSize: 13.5,
  };
}

function entryStyle(chosen: boolean): CSSProperties {
  return {
    padding: '7px 10px',
    cursor: 'pointer',
    fontWeight: chosen ? 600 : 400,
    background: chosen ? 'var(--accent-light, #dbeafe)' : undefined,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
  };
}

/** A select field whose list narrows to the options whose label contains the typed text. */
export function SearchableSelect({ options, value, onChange, placeholder, emptyLabel, listMaxHeight = 220, disabled = false, ariaLabel }: SearchableSelectProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const field = useRef<HTMLDivElement>(null);
  const listId = useId();

  // A field disabled while open closes.
  if (disabled && open) {
    setOpen(false);
    setQuery('');
  }

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (field.current && e.target instanceof Node && field.current.contains(e.target)) return;
      setOpen(false);
      setQuery('');
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const chosen = value ? options.find((o) => o.value === value) : undefined;
  const needle = query.trim().toLowerCase();
  const matches = needle ? options.filter((o) => o.label.toLowerCase().includes(needle)) : options;

  const choose = (next: string) => {
    onChange(next);
    setQuery('');
    setOpen(false);
  };

  const shown = chosen?.label ?? (emptyLabel || placeholder || '');
  return (
    <div
      ref={field}
      className="searchable-select"
      style={{ position: 'relative', opacity: disabled ? 0.45 : undefined, pointerEvents: disabled ? 'none' : undefined }}
    >
      <div
        role="combobox"
        aria-label={ariaLabel}
        aria-expanded={open}
        aria-controls={listId}
        aria-haspopup="listbox"
        aria-disabled={disabled || undefined}
        tabIndex={open || disabled ? -1 : 0}
        style={boxStyle}
        onClick={() => !disabled && setOpen(true)}
        onKeyDown={(e) => {
          if (!open && !disabled && (e.key === 'Enter' || e.key === ' ' || e.key === 'ArrowDown')) {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        {open ? (
          <input
            autoFocus
            type="text"
            value={query}
            placeholder="Type to search…"
            aria-autocomplete="list"
            style={inputStyle}
            onChange={(e) => setQuery(e.target.value)}
          />
        ) : (
          <span style={{ ...labelStyle, color: chosen ? undefined : 'var(--text-muted, #94a3b8)' }}>{shown}</span>
        )}
        {value && !disabled ? (
          <button
            type="button"
            aria-label="Clear"
            style={markStyle}
            onClick={(e) => {
              e.stopPropagation();
              onChange('');
            }}
          >
            ×
          </button>
        ) : (
          <span aria-hidden="true" style={{ ...markStyle, cursor: 'inherit' }}>
            ▾
          </span>
        )}
      </div>
      {open && (
        <ul id={listId} role="listbox" style={listStyle(listMaxHeight)}>
          {emptyLabel && (
            <li role="option" aria-selected={!value} style={entryStyle(!value)} onMouseDown={(e) => (e.preventDefault(), choose(''))}>
              {emptyLabel}
            </li>
          )}
          {matches.map((o) => (
            <li
              key={o.value}
              role="option"
              aria-selected={o.value === value}
              style={entryStyle(o.value === value)}
              onMouseDown={(e) => (e.preventDefault(), choose(o.value))}
            >
              {o.label}
            </li>
          ))}
          {matches.length === 0 && <li style={{ padding: '7px 10px', fontStyle: 'italic', color: 'var(--text-muted, #94a3b8)' }}>No matches</li>}
        </ul>
      )}
    </div>
  );
}
