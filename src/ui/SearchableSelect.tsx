import { useEffect, useId, useRef, useState, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent } from 'react';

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

/** The entry the arrow keys point at: outlined, so it shows beside the chosen entry's accent. */
const activeStyle: CSSProperties = { outline: '2px solid var(--accent, #2563eb)', outlineOffset: -2 };

/** A select field whose list narrows to the options whose label contains the typed text. */
export function SearchableSelect({ options, value, onChange, placeholder, emptyLabel, listMaxHeight = 220, disabled = false, ariaLabel }: SearchableSelectProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  // The entry the arrow keys point at (an index into the shown entries), or -1 before any key.
  const [active, setActive] = useState(-1);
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
    setActive(-1);
  };

  // The entries in list order: the empty entry first when there is one, then the matches.
  const entries = [...(emptyLabel ? [''] : []), ...matches.map((o) => o.value)];
  const current = active >= 0 && active < entries.length ? active : -1;
  const optionId = (i: number) => `${listId}-option-${i}`;

  const onSearchKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (entries.length === 0) return;
      // The first press starts from the chosen entry when it is shown.
      const from = current >= 0 ? current : entries.indexOf(value);
      const down = e.key === 'ArrowDown';
      const next = from < 0 ? (down ? 0 : entries.length - 1) : (from + (down ? 1 : -1) + entries.length) % entries.length;
      setActive(next);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (current >= 0) choose(entries[current]);
      else if (matches.length === 1) choose(matches[0].value);
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      setOpen(false);
      setQuery('');
      setActive(-1);
    }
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
            aria-controls={listId}
            aria-activedescendant={current >= 0 ? optionId(current) : undefined}
            style={inputStyle}
            onKeyDown={onSearchKey}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(-1);
            }}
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
            <li
              id={optionId(0)}
              role="option"
              aria-selected={!value}
              data-active={current === 0 || undefined}
              style={{ ...entryStyle(!value), ...(current === 0 ? activeStyle : {}) }}
              onMouseDown={(e) => (e.preventDefault(), choose(''))}>
              {emptyLabel}
            </li>
          )}
          {matches.map((o, i) => {
            const at = i + (emptyLabel ? 1 : 0);
            return (
            <li
              key={o.value}
              id={optionId(at)}
              role="option"
              aria-selected={o.value === value}
              data-active={current === at || undefined}
              style={{ ...entryStyle(o.value === value), ...(current === at ? activeStyle : {}) }}
              onMouseDown={(e) => (e.preventDefault(), choose(o.value))}
            >
              {o.label}
            </li>
            );
          })}
          {matches.length === 0 && <li style={{ padding: '7px 10px', fontStyle: 'italic', color: 'var(--text-muted, #94a3b8)' }}>No matches</li>}
        </ul>
      )}
    </div>
  );
}
