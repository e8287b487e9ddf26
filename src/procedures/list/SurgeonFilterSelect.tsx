/**
 * A surgeon picker for one row of the procedure list: an input that shows the
 * chosen surgeon and opens a floating list belonging to the page (so the row
 * does not clip it), filtered by what is typed.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import type { Surgeon } from '../../db';

export const ANY_SURGEON = '— Any surgeon —';

const NO_SURGEONS: readonly Surgeon[] = [];

export interface SurgeonFilterSelectProps {
  surgeons: readonly Surgeon[];
  value: string | null | undefined;
  onChange: (surgeonId: string | null) => void;
}

export interface ListPlace {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
  above: boolean;
}

/** Where the list goes: below when 140 px are free there (or there is no more room above), 2 px from the input. */
export function placeList(input: Pick<DOMRect, 'top' | 'bottom' | 'left' | 'width'>, windowHeight: number): ListPlace {
  const below = windowHeight - input.bottom - 8;
  const above = input.top - 8;
  const goBelow = below >= 140 || below >= above;
  const room = goBelow ? below : above;
  const maxHeight = Math.max(120, Math.min(220, room));
  return goBelow
    ? { top: input.bottom + 2, left: input.left, width: input.width, maxHeight, above: false }
    : { top: input.top - 2 - maxHeight, left: input.left, width: input.width, maxHeight, above: true };
}

export function SurgeonFilterSelect({ surgeons, value, onChange }: SurgeonFilterSelectProps) {
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [place, setPlace] = useState<ListPlace | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const chosen = surgeons.find((s) => s.id === value) ?? null;

  const close = useCallback(() => {
    setOpen(false);
    setTyped('');
  }, []);

  const replace = useCallback(() => {
    if (input.current) setPlace(placeList(input.current.getBoundingClientRect(), window.innerHeight));
  }, []);

  useLayoutEffect(() => {
    if (open) replace();
  }, [open, replace]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      const t = e.target as Node;
      if (input.current?.contains(t) || list.current?.contains(t)) return;
      close();
    };
    window.addEventListener('scroll', replace, true);
    window.addEventListener('resize', replace);
    document.addEventListener('mousedown', onPress);
    return () => {
      window.removeEventListener('scroll', replace, true);
      window.removeEventListener('resize', replace);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open, replace, close]);

  // Only an open list shows the matches: a closed one (every row of the procedure list but one) filters nothing.
  const needle = typed.trim().toLowerCase();
  const shown = open ? surgeons.filter((s) => s.name.toLowerCase().includes(needle)) : NO_SURGEONS;
  const choose = (id: string | null) => {
    onChange(id);
    close();
    input.current?.blur();
  };

  const style: CSSProperties | undefined = place
    ? { position: 'fixed', top: place.top, left: place.left, width: place.width, maxHeight: place.maxHeight }
    : undefined;

  return (
    <>
      <input
        ref={input}
        className="surgeon-filter-input"
        role="combobox"
        aria-expanded={open}
        aria-label="Surgeon"
        placeholder={ANY_SURGEON}
        value={open ? typed : (chosen?.name ?? '')}
        onFocus={() => setOpen(true)}
        onClick={() => setOpen(true)}
        onChange={(e) => {
          setTyped(e.target.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            close();
            input.current?.blur();
          }
        }}
      />
      {open && place
        ? createPortal(
            <div ref={list} className={`surgeon-filter-list${place.above ? ' above' : ''}`} role="listbox" style={style}>
              <div role="option" aria-selected={!chosen} className="surgeon-filter-option any" onMouseDown={(e) => (e.preventDefault(), choose(null))}>
                {ANY_SURGEON}
              </div>
              {shown.length === 0 ? (
                <div className="surgeon-filter-empty">No surgeons found</div>
              ) : (
                shown.map((s) => (
                  <div
                    key={s.id}
                    role="option"
                    aria-selected={s.id === value}
                    className={`surgeon-filter-option${s.id === value ? ' chosen' : ''}`}
                    onMouseDown={(e) => (e.preventDefault(), choose(s.id))}
                  >
                    {s.name}
                  </div>
                ))
              )}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
