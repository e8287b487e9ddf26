/**
 * The PDF viewer's find: the query, its matches over the document's text
 * index, the find bar, and the lit text item of the active match on the
 * shown page. Its state lives here, so a keystroke redraws the find bar and
 * not the viewer's pages.
 */
import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { searchFindIndex, stepMatch, type FindIndex } from './core';
import { FindBar } from './FindBar';

const FIND_HIGHLIGHT = 'rgba(255,214,0,0.55)';

export interface PdfFindProps {
  index: FindIndex;
  /** The page shown. */
  page: number;
  /** The text items drawn on each page, by page number. */
  textEls: RefObject<Map<number, HTMLElement[]>>;
  /** Grows whenever a page's text items are drawn. */
  textVersion: number;
  goTo: (page: number) => void;
  onClose: () => void;
}

export function PdfFind({ index, page, textEls, textVersion, goTo, onClose }: PdfFindProps) {
  const [find, setFind] = useState({ query: '', active: 0 });
  const matches = useMemo(() => searchFindIndex(index, find.query), [index, find.query]);
  const activeMatch = matches.length > 0 ? matches[Math.min(find.active, matches.length - 1)] : null;

  const stepFind = (direction: 1 | -1) => {
    if (matches.length === 0) return;
    const next = stepMatch(find.active, matches.length, direction);
    setFind((f) => ({ ...f, active: next }));
    goTo(matches[next].page);
  };

  const litRef = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const el = activeMatch && activeMatch.page === page ? textEls.current?.get(activeMatch.page)?.[activeMatch.itemIndex] : undefined;
    if (litRef.current && litRef.current !== el) litRef.current.style.background = '';
    litRef.current = el ?? null;
    if (el) {
      el.style.background = FIND_HIGHLIGHT;
      el.scrollIntoView({ block: 'center', behavior: 'smooth' });
    }
  }, [activeMatch, page, textVersion, textEls]);
  // Closing the bar puts the lit item back.
  useEffect(
    () => () => {
      if (litRef.current) litRef.current.style.background = '';
    },
    [],
  );

  return (
    <FindBar
      query={find.query}
      onQueryChange={(query) => setFind({ query, active: 0 })}
      matchCount={matches.length}
      activeIndex={Math.min(find.active, Math.max(0, matches.length - 1))}
      onNext={() => stepFind(1)}
      onPrev={() => stepFind(-1)}
      onClose={onClose}
    />
  );
}
