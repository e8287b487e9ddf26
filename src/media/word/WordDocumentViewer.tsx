/**
 * The Word document viewer: a .docx (mammoth) or legacy .doc (word-extractor)
 * shown as white pages of at most 900 px, with find and, given a media id,
 * highlight, underline, strike-through and note annotations anchored to
 * character offsets of the document's text.
 */
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import * as db from '../../db';
import type { DocumentAnnotation, MediaKey } from '../../db';
import { openExternalLink } from '../../lib/links';
import { confirmDialog } from '../../platform/files';
import { DEFAULT_ANNOTATION_COLOR } from '../annotations/colors';
import { parseAnchor } from '../annotations/history';
import { useAnnotationHistory } from '../annotations/useAnnotationHistory';
import { FindBar } from '../pdf/FindBar';
import { caretOffsetAtPoint, selectionOffsets } from './dom';
import { createTextFinder, pageBounds, pageIndexForOffset } from './pages';
import { ANNOTATION_ID_ATTR, drawPage, moveFindMark, type SheetAnnotation } from './sheet';
import { useWordHtml, useWordLayout } from './useWordDocument';
import { WordNoteCard } from './WordNoteCard';
import { WordPageBar } from './WordPageBar';
import { isMarkingTool, WordToolbar, type WordTool } from './WordToolbar';
import './word.css';

export interface WordDocumentViewerProps {
  filePath: string;
  mediaId?: number | string | null;
  fileName?: string;
}

const TAG = '[Selvane]';
const DELETE_QUESTION = 'Delete this annotation?';

const hasId = (id: MediaKey | null | undefined): id is MediaKey => id !== null && id !== undefined && id !== '';

function useDocumentAnnotations(mediaId: MediaKey | null | undefined) {
  // The rows read for a media id; another id shows none until its own arrive.
  const [held, setHeld] = useState<{ mediaId: MediaKey; rows: DocumentAnnotation[] } | null>(null);
  const read = useCallback(
    (isCurrent: () => boolean = () => true) =>
      hasId(mediaId)
        ? db.getAnnotationsForMedia(mediaId).then(
            (rows) => {
              if (isCurrent()) setHeld({ mediaId, rows });
            },
            (e: unknown) => console.error(TAG, 'Failed to load document annotations', e),
          )
        : Promise.resolve(),
    [mediaId],
  );
  useEffect(() => {
    let current = true;
    void read(() => current);
    return () => {
      current = false;
    };
  }, [read]);
  const reload = useCallback(() => read(), [read]);
  const rows = useMemo(() => (held && hasId(mediaId) && held.mediaId === mediaId ? held.rows : []), [held, mediaId]);
  const list = useMemo<SheetAnnotation[]>(
    () => rows.map((r) => ({ id: r.id, type: r.type, color: r.color || DEFAULT_ANNOTATION_COLOR, text: r.text || '', anchor: parseAnchor(r.anchor) })),
    [rows],
  );
  return { rows, list, reload };
}

function Screen({ children }: { children: React.ReactNode }) {
  return <div className="word-state">{children}</div>;
}

export function WordDocumentViewer({ filePath, mediaId, fileName }: WordDocumentViewerProps) {
  const load = useWordHtml(filePath, mediaId, fileName);
  const measurer = useRef<HTMLDivElement>(null);
  const { blocks, layout } = useWordLayout(load.status === 'ready' ? load.html : null, measurer);
  const annotating = hasId(mediaId);
  const { rows, list, reload } = useDocumentAnnotations(mediaId);
  const { history, canUndo, canRedo } = useAnnotationHistory(annotating ? mediaId : '', reload);

  // The page shown, for the layout it was chosen in: a new layout starts on its first page.
  const [shown, setShown] = useState<{ layout: typeof layout; index: number }>({ layout: null, index: 0 });
  const [tool, setTool] = useState<WordTool>('cursor');
  const [color, setColor] = useState<string>(DEFAULT_ANNOTATION_COLOR);
  const [find, setFind] = useState({ open: false, query: '', active: 0 });
  const [openNote, setOpenNote] = useState<{ id: number; left: number; top: number } | null>(null);

  const sheet = useRef<HTMLDivElement>(null);
  const frame = useRef<HTMLDivElement>(null);
  // Set when a mouse release made a mark, so the click that follows it does not read as a click on that mark.
  const justMarked = useRef(false);

  const pages = useMemo(() => layout?.pages ?? [], [layout]);
  const pageIndex = shown.layout === layout ? Math.min(shown.index, Math.max(pages.length - 1, 0)) : 0;
  const page = pages[pageIndex];
  const bounds = useMemo(() => pageBounds(pages, pageIndex), [pages, pageIndex]);
  const finder = useMemo(() => (layout ? createTextFinder(layout.fullText) : null), [layout]);
  const matches = useMemo(() => (find.open && finder ? finder(find.query) : []), [find.open, find.query, finder]);
  // Kept by value, so a keystroke that leaves the active match where it was does not draw the page again.
  const active = matches[find.active];
  const activeStart = active?.start ?? -1;
  const activeEnd = active?.end ?? -1;
  const activeMatch = useMemo(() => (activeStart < 0 ? null : { start: activeStart, end: activeEnd }), [activeStart, activeEnd]);

  const goTo = useCallback(
    (index: number) => {
      setOpenNote(null);
      setShown({ layout, index: Math.max(0, Math.min(index, pages.length - 1)) });
    },
    [layout, pages.length],
  );

  // Showing the page: blocks, marks, the find match, pins. When only the find match moved, only it is redrawn.
  const drawn = useRef<{ el: HTMLElement; blocks: typeof blocks; page: typeof page; bounds: typeof bounds; list: typeof list } | null>(null);
  useLayoutEffect(() => {
    const el = sheet.current;
    if (!el || !page) return;
    const started = performance.now();
    const d = drawn.current;
    let mark: HTMLElement | null;
    if (d && d.el === el && d.blocks === blocks && d.page === page && d.bounds === bounds && d.list === list) {
      mark = moveFindMark(el, bounds, activeMatch);
    } else {
      mark = drawPage(el, { blocks, page, bounds, annotations: list, activeMatch });
      drawn.current = { el, blocks, page, bounds, list };
      performance.measure('selvane:word-page-draw', { start: started, end: performance.now() });
    }
    mark?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }, [blocks, page, bounds, list, activeMatch]);

  // The open card follows its pin; it closes when the pin is gone.
  useLayoutEffect(() => {
    if (!openNote) return;
    const pin = sheet.current?.querySelector(`.word-pin[${ANNOTATION_ID_ATTR}="${openNote.id}"]`);
    const box = frame.current?.getBoundingClientRect();
    if (!pin || !box) {
      setOpenNote(null);
      return;
    }
    const r = pin.getBoundingClientRect();
    const left = Math.max(0, Math.min(r.left - box.left - 10, box.width - 220));
    const top = r.top - box.top;
    if (left !== openNote.left || top !== openNote.top) setOpenNote({ id: openNote.id, left, top });
  }, [openNote, list, page]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'f') {
        e.preventDefault();
        setFind((f) => ({ ...f, open: true }));
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const moveMatch = (step: number) => {
    if (matches.length === 0) return;
    const active = (find.active + step + matches.length) % matches.length;
    setFind((f) => ({ ...f, active }));
    goTo(pageIndexForOffset(pages, matches[active].start));
  };

  const create = async (input: Parameters<typeof history.create>[0], failure: string) => {
    try {
      await history.create(input);
    } catch (e) {
      console.error(TAG, failure, e);
    }
  };

  const removeAnnotation = async (id: number) => {
    const row = rows.find((r) => r.id === id);
    if (!row || !(await confirmDialog(DELETE_QUESTION, { action: 'Delete' }))) return;
    try {
      await history.remove(row);
    } catch (e) {
      console.error(TAG, 'Failed to delete annotation', e);
    }
  };

  const onMouseUp = () => {
    const el = sheet.current;
    if (!annotating || !el || !isMarkingTool(tool) || !page) return;
    const offsets = selectionOffsets(el, window.getSelection());
    if (!offsets) return;
    justMarked.current = true;
    void create({ type: tool, page: null, anchor: { start: offsets.start + bounds.start, end: offsets.end + bounds.start }, color }, 'Failed to save annotation');
  };

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    const marked = justMarked.current;
    justMarked.current = false;
    const pin = target.closest('.word-pin');
    if (pin) {
      const id = Number(pin.getAttribute(ANNOTATION_ID_ATTR));
      setOpenNote((open) => (open?.id === id ? null : { id, left: 0, top: 0 }));
      return;
    }
    const mark = target.closest(`mark[${ANNOTATION_ID_ATTR}]`);
    if (mark) {
      if (!marked) void removeAnnotation(Number(mark.getAttribute(ANNOTATION_ID_ATTR)));
      return;
    }
    // Links open in the system's browser; the app's window never leaves the app.
    const link = target.closest('a[href]');
    if (link) {
      e.preventDefault();
      const href = link.getAttribute('href') ?? '';
      if (!href.startsWith('#')) void openExternalLink(href);
      return;
    }
    if (annotating && tool === 'note' && sheet.current && page) {
      const at = caretOffsetAtPoint(sheet.current, e.clientX, e.clientY);
      if (at !== null) void create({ type: 'note', page: null, anchor: { offset: at + bounds.start }, color, text: '' }, 'Failed to create note');
    }
  };

  const onAuxClick = (e: MouseEvent<HTMLDivElement>) => {
    if ((e.target as Element).closest('a[href]')) e.preventDefault();
  };

  const noteRow = openNote ? rows.find((r) => r.id === openNote.id) : undefined;
  const closeNote = useCallback(() => setOpenNote(null), []);
  const pinOf = useCallback(
    () => (openNote ? sheet.current?.querySelector(`.word-pin[${ANNOTATION_ID_ATTR}="${openNote.id}"]`) ?? null : null),
    [openNote],
  );
  const saveNote = async (text: string) => {
    if (!noteRow) return;
    setOpenNote(null);
    try {
      await history.change(noteRow.id, { text: noteRow.text || '' }, { text });
    } catch (e) {
      console.error(TAG, 'Failed to update note', e);
    }
  };
  const deleteNote = () => {
    if (!noteRow) return;
    setOpenNote(null);
    void removeAnnotation(noteRow.id);
  };

  const measuring = <div ref={measurer} className="word-measure word-content" aria-hidden="true" />;

  if (load.status === 'error') {
    return (
      <div className="word-viewer">
        <Screen>
          <h2>Could not render document</h2>
          <p>{load.message}</p>
        </Screen>
        {measuring}
      </div>
    );
  }
  if (load.status === 'loading' || !layout) {
    return (
      <div className="word-viewer">
        <Screen>
          <div className="word-spinner" aria-hidden="true" />
          <p role="status">Rendering document…</p>
        </Screen>
        {measuring}
      </div>
    );
  }

  const sheetClass = `word-sheet word-content${annotating && isMarkingTool(tool) ? ' tool-mark' : ''}${annotating && tool === 'note' ? ' tool-note' : ''}`;
  return (
    <div className="word-viewer">
      <WordToolbar
        annotating={annotating}
        tool={tool}
        onTool={setTool}
        color={color}
        onColor={setColor}
        canUndo={canUndo}
        canRedo={canRedo}
        onUndo={() => void history.undo()}
        onRedo={() => void history.redo()}
        onFind={() => setFind((f) => ({ ...f, open: true }))}
      />
      {pages.length > 1 && <WordPageBar page={pageIndex} count={pages.length} onGo={goTo} />}
      <div className="word-body">
        {find.open && (
          <FindBar
            query={find.query}
            onQueryChange={(query) => setFind((f) => ({ ...f, query, active: 0 }))}
            matchCount={matches.length}
            activeIndex={find.active}
            onNext={() => moveMatch(1)}
            onPrev={() => moveMatch(-1)}
            onClose={() => setFind({ open: false, query: '', active: 0 })}
          />
        )}
        <div className="word-scroll">
          <div ref={frame} className="word-sheet-wrap">
            <div ref={sheet} className={sheetClass} role="document" aria-label={fileName || 'Document'} onMouseDown={() => (justMarked.current = false)} onMouseUp={onMouseUp} onClick={onClick} onAuxClick={onAuxClick} />
            {openNote && noteRow && (
              <WordNoteCard
                key={openNote.id}
                text={noteRow.text || ''}
                left={openNote.left}
                top={openNote.top}
                pin={pinOf}
                onSave={(t) => void saveNote(t)}
                onDelete={deleteNote}
                onClose={closeNote}
              />
            )}
          </div>
        </div>
      </div>
      {measuring}
    </div>
  );
}

export default WordDocumentViewer;
