/**
 * The PDF viewer: every page rendered once to a picture, four layouts, zoom
 * and fitting, rotation, fullscreen, thumbnails and the table of contents,
 * find, the magnifier and, for a document with a media id, highlights,
 * underlines, strike-throughs and pinned notes with undo and redo.
 */
import {
  AlignJustify,
  AlertTriangle,
  BookOpen,
  ChevronFirst,
  ChevronLast,
  ChevronLeft,
  ChevronRight,
  Columns2,
  Expand,
  Highlighter,
  Images,
  List,
  Loader2,
  Maximize,
  Minimize,
  MousePointer2,
  MoveHorizontal,
  Redo2,
  RotateCw,
  Search,
  Square,
  StickyNote,
  Strikethrough,
  Trash2,
  Underline,
  Undo2,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { getAnnotationsForMedia, type MediaKey } from '../../db';
import { confirmDialog } from '../../platform/files';
import { ANNOTATION_COLORS, DEFAULT_ANNOTATION_COLOR, useAnnotationHistory, type AnnotationAnchor } from '../annotations';
import { loadDocumentBytes } from '../documentSource';
import {
  buildSpreads,
  clampPage,
  currentSpread,
  effectiveZoom,
  buildFindIndex,
  isSpreadMode,
  pageMoves,
  readPdfPrefs,
  steppedZoom,
  writePdfPrefs,
  zoomLabel,
  type PdfFitMode,
  type PdfLayoutMode,
  type PdfViewerPrefs,
} from './core';
import { PdfFind } from './PdfFind';
import { loadPdfLibrary, type PdfLibrary } from './library';
import { LoadCancelled, loadPdf, type LoadedPdf } from './load';
import { boxBetween, clamp01, countLabel, isBigEnough, isMarkTool, markRects, NOTE_DRAG_THRESHOLD, pinPoint, selectionRects, withParsedAnchor, type PdfAnnotation, type PdfTool } from './marks';
import { PdfPage, type HoveredMark } from './PdfPage';
import { PdfOutlineRail, PdfThumbnailRail } from './rails';
import './pdfViewer.css';

export { buildSpreads, resolveOutline, workerScriptAsBlobUrl } from './core';
export { loadPdfLibrary } from './library';
export { repairMediaPath } from '../../lib/media';
export { PdfPage } from './PdfPage';
export { PdfMagnifier } from './PdfMagnifier';
export { PdfOutlineRail, PdfThumbnailRail } from './rails';
export { FindBar } from './FindBar';

const TAG = '[Selvane]';
const ROTATE_BACK = 'Rotate back to 0° to annotate';

export interface PdfViewerProps {
  filePath: string;
  mediaId?: number | string | null;
}

type Load = { status: 'idle' } | { status: 'loading' } | { status: 'error'; message: string } | { status: 'ready'; doc: LoadedPdf; TextLayer: PdfLibrary['TextLayer'] };

type Panel = 'thumbnails' | 'outline' | null;

interface Draft {
  page: number;
  x0: number;
  y0: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

interface PinPress {
  note: PdfAnnotation;
  startX: number;
  startY: number;
  pageBox: DOMRect;
  moved: boolean;
  at: { x: number; y: number };
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e)) || 'The file could not be opened.';

const isTyping = (t: EventTarget | null) => {
  const tag = (t as HTMLElement | null)?.tagName?.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA';
};

function ToolButton({ title, active, disabled, onClick, children, label }: { title: string; active?: boolean; disabled?: boolean; onClick: () => void; children: ReactNode; label?: string }) {
  return (
    <button type="button" className={`pdf-tb-btn${active ? ' is-active' : ''}`} title={title} aria-label={label ?? title} aria-pressed={active} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** The open note's card: its text, delete, Cancel and Save. */
function NoteCard({ draft, onDraft, onSave, onCancel, onDelete }: { draft: string; onDraft: (t: string) => void; onSave: () => void; onCancel: () => void; onDelete: () => void }) {
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  const onKeyDown = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      onSave();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };
  return (
    <div className="pdf-note-card" role="dialog" aria-label="Note">
      <textarea ref={field} rows={3} placeholder="Add a note…" aria-label="Add a note…" value={draft} onChange={(e: ChangeEvent<HTMLTextAreaElement>) => onDraft(e.target.value)} onKeyDown={onKeyDown} />
      <div className="pdf-note-card-actions">
        <button type="button" className="pdf-tb-btn pdf-note-delete" title="Delete note" aria-label="Delete note" onClick={onDelete}>
          <Trash2 size={14} />
        </button>
        <span style={{ flex: 1 }} />
        <button type="button" className="btn btn-sm" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary btn-sm" onClick={onSave}>
          Save
        </button>
      </div>
    </div>
  );
}

/** Another file or media id starts the viewer afresh: pages, view state, list and history. */
export function PdfViewer({ filePath, mediaId }: PdfViewerProps) {
  return <PdfDocumentView key={`${filePath}\u0000${mediaId ?? ''}`} filePath={filePath} mediaId={mediaId} />;
}

function PdfDocumentView({ filePath, mediaId }: PdfViewerProps) {
  const hasMedia = mediaId !== null && mediaId !== undefined && mediaId !== '';
  const [load, setLoad] = useState<Load>(() => (filePath || hasMedia ? { status: 'loading' } : { status: 'idle' }));
  const [prefs, setPrefs] = useState<PdfViewerPrefs>(() => readPdfPrefs());
  const [page, setPage] = useState(1);
  const [rotation, setRotation] = useState(0);
  const [panel, setPanel] = useState<Panel>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [area, setArea] = useState({ width: 0, height: 0 });
  const [tool, setTool] = useState<PdfTool>('cursor');
  const [color, setColor] = useState<string>(DEFAULT_ANNOTATION_COLOR);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [openNote, setOpenNote] = useState<{ id: number; draft: string } | null>(null);
  const [hovered, setHovered] = useState<HoveredMark | null>(null);
  const [pinDrag, setPinDrag] = useState<{ id: number; x: number; y: number } | null>(null);
  const [findOpen, setFindOpen] = useState(false);
  const textEls = useRef(new Map<number, HTMLElement[]>());
  const [textVersion, setTextVersion] = useState(0);
  const [annotations, setAnnotations] = useState<PdfAnnotation[]>([]);
  const [pageInput, setPageInput] = useState<string | null>(null);

  const scrollRef = useRef<HTMLDivElement>(null);
  const pageEls = useRef(new Map<number, HTMLDivElement>());
  const draftRef = useRef<Draft | null>(null);
  const pinPress = useRef<PinPress | null>(null);

  const doc = load.status === 'ready' ? load.doc : null;
  const pageCount = doc?.pages.length ?? 0;
  const layout = prefs.layoutMode;
  const fit = prefs.fit;
  const spreadMode = isSpreadMode(layout);
  const spreads = useMemo(() => buildSpreads(pageCount, layout), [pageCount, layout]);
  const spread = currentSpread(spreads, page);
  const zoom = effectiveZoom({ zoom: prefs.zoom, fit, base: doc?.base ?? null, area, spreadPages: spreadMode ? spread.length : 1 });
  const zoomInput = { zoom: prefs.zoom, fit, base: doc?.base ?? null, area, spreadPages: spreadMode ? spread.length : 1 };
  const displayWidth = (doc?.base.width ?? 0) * zoom;
  const annotating = hasMedia && rotation === 0;
  const moves = pageMoves(pageCount, layout, page);

  const changePrefs = (change: Partial<PdfViewerPrefs>) => setPrefs((p) => writePdfPrefs(p, change));
  /** Fitting on (or off, when it is on already); stored like the zoom. */
  const toggleFit = (mode: Exclude<PdfFitMode, null>) => changePrefs({ fit: fit === mode ? null : mode });
  /** Zoom in or out from the zoom shown; fitting ends. */
  const zoomBy = (direction: 1 | -1) => changePrefs({ fit: null, zoom: steppedZoom(zoomInput, direction) });

  // ---- loading

  useEffect(() => {
    if (!filePath && !hasMedia) return;
    let stale = false;
    void (async () => {
      try {
        const lib = await loadPdfLibrary();
        const bytes = await loadDocumentBytes(filePath, hasMedia ? (mediaId as MediaKey) : null);
        if (stale) return;
        const loaded = await loadPdf(lib, bytes, { cancelled: () => stale });
        if (!stale) setLoad({ status: 'ready', doc: loaded, TextLayer: lib.TextLayer });
      } catch (e) {
        if (stale || e instanceof LoadCancelled) return;
        setLoad({ status: 'error', message: messageOf(e) });
      }
    })();
    return () => {
      stale = true;
    };
  }, [filePath, mediaId, hasMedia]);

  const reload = useCallback(async () => {
    if (!hasMedia) return;
    try {
      const rows = await getAnnotationsForMedia(mediaId as MediaKey);
      setAnnotations(rows.map(withParsedAnchor));
      // Undo and redo close an open note; a change that opens one opens it after this.
      setOpenNote(null);
    } catch (e) {
      console.error(TAG, 'Failed to load PDF annotations', e);
    }
  }, [hasMedia, mediaId]);

  useEffect(() => {
    if (!hasMedia) return;
    let live = true;
    getAnnotationsForMedia(mediaId as MediaKey).then(
      (rows) => live && setAnnotations(rows.map(withParsedAnchor)),
      (e: unknown) => console.error(TAG, 'Failed to load PDF annotations', e),
    );
    return () => {
      live = false;
    };
  }, [hasMedia, mediaId]);

  const { history, canUndo, canRedo } = useAnnotationHistory(hasMedia ? (mediaId as MediaKey) : '', reload);

  // ---- navigation

  /** Makes a page current; a draft box on another page is discarded. */
  const selectPage = useCallback((p: number) => {
    setPage(p);
    if (draftRef.current && draftRef.current.page !== p) {
      draftRef.current = null;
      setDraft(null);
    }
  }, []);

  const goTo = useCallback(
    (p: number) => {
      const target = clampPage(p, pageCount);
      selectPage(target);
      if (layout === 'continuous') {
        requestAnimationFrame(() => {
          const el = pageEls.current.get(target);
          const box = scrollRef.current;
          if (!el || !box) return;
          box.scrollTop += el.getBoundingClientRect().top - box.getBoundingClientRect().top;
        });
      }
    },
    [pageCount, layout, selectPage],
  );

  // The page area's size, for fitting: measured before the first paint, so a
  // fitted document never shows a frame at the stored zoom, then on every resize.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () =>
      setArea((a) => (a.width === el.clientWidth && a.height === el.clientHeight ? a : { width: el.clientWidth, height: el.clientHeight }));
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [load.status, panel, fullscreen]);

  // Continuous layout: the page with the largest visible share is current.
  useEffect(() => {
    const root = scrollRef.current;
    if (!root || layout !== 'continuous' || !doc) return;
    const ratios = new Map<number, number>();
    const io = new IntersectionObserver(
      (entries) => {
        for (const e of entries) ratios.set(Number((e.target as HTMLElement).dataset.page), e.isIntersecting ? e.intersectionRatio : 0);
        let best = 0;
        let bestRatio = 0;
        for (const [p, r] of ratios) {
          if (r > bestRatio) {
            best = p;
            bestRatio = r;
          }
        }
        if (best > 0) selectPage(best);
      },
      { root, threshold: [0.25, 0.5, 0.75] },
    );
    for (const el of pageEls.current.values()) io.observe(el);
    return () => io.disconnect();
  }, [layout, doc, displayWidth, selectPage]);

  // ---- rotation and tools

  const rotate = () => {
    setRotation((r) => {
      const next = (r + 90) % 360;
      if (next !== 0) {
        setTool((t) => (t === 'magnifier' ? t : 'cursor'));
        setDraft(null);
        setOpenNote(null);
      }
      return next;
    });
  };

  const chooseTool = (t: PdfTool) => setTool((cur) => (t === 'magnifier' && cur === 'magnifier' ? 'cursor' : t));

  // ---- find

  const textItems = useMemo(() => (doc ? doc.text.map((t) => (t ? (t.textContent.items as { str?: string }[]) : null)) : []), [doc]);
  const findIndex = useMemo(() => buildFindIndex(textItems), [textItems]);
  const closeFind = useCallback(() => setFindOpen(false), []);

  const onTextRendered = useCallback((p: number, els: HTMLElement[]) => {
    textEls.current.set(p, els);
    setTextVersion((v) => v + 1);
  }, []);

  // ---- keys

  const keyState = useRef({ moves, goTo, fullscreen });
  useEffect(() => {
    keyState.current = { moves, goTo, fullscreen };
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = keyState.current;
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'f') {
        e.preventDefault();
        setFindOpen(true);
        return;
      }
      if (e.key === 'Escape' && k.fullscreen) {
        setFullscreen(false);
        return;
      }
      if (isTyping(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      if (e.key === 'ArrowLeft' && k.moves.previous !== null) k.goTo(k.moves.previous);
      else if (e.key === 'ArrowRight' && k.moves.next !== null) k.goTo(k.moves.next);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // ---- annotations

  const createNote = async (p: number, at: { x: number; y: number }) => {
    try {
      const id = await history.create({ type: 'note', page: p, anchor: at, color, text: '' });
      setOpenNote({ id, draft: '' });
    } catch (e) {
      console.error(TAG, 'Failed to create note', e);
    }
  };

  const saveMark = async (p: number, anchor: AnnotationAnchor) => {
    try {
      await history.create({ type: tool, page: p, anchor, color, text: '' });
    } catch (e) {
      console.error(TAG, 'Failed to save annotation', e);
    }
  };

  const finishDraft = () => {
    const d = draftRef.current;
    draftRef.current = null;
    setDraft(null);
    if (!d || !isMarkTool(tool) || !annotating) return;
    const sel = window.getSelection();
    const pageEl = pageEls.current.get(d.page);
    if (sel && !sel.isCollapsed && sel.rangeCount > 0 && pageEl && pageEl.contains(sel.getRangeAt(0).commonAncestorContainer)) {
      const rects = selectionRects(Array.from(sel.getRangeAt(0).getClientRects()), pageEl.getBoundingClientRect());
      sel.removeAllRanges();
      if (rects.length > 0) {
        void saveMark(d.page, { rects });
        return;
      }
    }
    const box = { x: d.x, y: d.y, w: d.w, h: d.h };
    if (isBigEnough(box)) void saveMark(d.page, box);
  };

  // Releasing anywhere in the window ends a drag (registered with the press).
  const finishDraftRef = useRef(finishDraft);
  useEffect(() => {
    finishDraftRef.current = finishDraft;
  });

  const onPress = (p: number, at: { x: number; y: number }, e: ReactMouseEvent) => {
    if (e.button !== 0 || !annotating) return;
    if (isMarkTool(tool)) {
      const d = { page: p, x0: at.x, y0: at.y, x: at.x, y: at.y, w: 0, h: 0 };
      draftRef.current = d;
      setDraft(d);
      const up = () => {
        window.removeEventListener('mouseup', up);
        finishDraftRef.current();
      };
      window.addEventListener('mouseup', up);
    } else if (tool === 'note') {
      e.preventDefault();
      void createNote(p, at);
    }
  };

  const onMove = (p: number, at: { x: number; y: number }) => {
    const d = draftRef.current;
    if (d && d.page === p) {
      const next = { ...d, ...boxBetween(d.x0, d.y0, at.x, at.y) };
      draftRef.current = next;
      setDraft(next);
      return;
    }
    if (tool !== 'cursor' || pinPress.current) return;
    const el = pageEls.current.get(p);
    const slackX = el ? 12 / el.clientWidth : 0;
    const slackY = el ? 12 / el.clientHeight : 0;
    let hit: HoveredMark | null = null;
    for (const a of annotations) {
      if (a.page !== p || a.type === 'note') continue;
      markRects(a.parsed).forEach((r, index) => {
        if (at.x >= r.x && at.x <= r.x + r.w + slackX && at.y >= r.y - slackY && at.y <= r.y + r.h) hit = { id: a.id, index };
      });
    }
    setHovered((h) => (h?.id === (hit as HoveredMark | null)?.id && h?.index === (hit as HoveredMark | null)?.index ? h : hit));
  };

  const onLeave = () => setHovered(null);

  const removeRow = async (row: PdfAnnotation, ask: boolean) => {
    if (ask && !(await confirmDialog('Delete this annotation?', { action: 'Delete' }))) return;
    try {
      await history.remove(row);
    } catch (e) {
      console.error(TAG, 'Failed to delete annotation', e);
    }
  };

  const onRemoveMark = (mark: PdfAnnotation) => {
    setHovered(null);
    void removeRow(mark, true);
  };

  const onPinPress = (note: PdfAnnotation, e: ReactMouseEvent) => {
    if (e.button !== 0 || tool !== 'cursor') return;
    e.preventDefault();
    const pageEl = note.page ? pageEls.current.get(note.page) : undefined;
    const at = pinPoint(note.parsed);
    if (!pageEl || !at) return;
    pinPress.current = { note, startX: e.clientX, startY: e.clientY, pageBox: pageEl.getBoundingClientRect(), moved: false, at };
    const move = (ev: MouseEvent) => {
      const press = pinPress.current;
      if (!press) return;
      if (!press.moved && Math.hypot(ev.clientX - press.startX, ev.clientY - press.startY) <= NOTE_DRAG_THRESHOLD) return;
      press.moved = true;
      press.at = { x: clamp01((ev.clientX - press.pageBox.left) / press.pageBox.width), y: clamp01((ev.clientY - press.pageBox.top) / press.pageBox.height) };
      setPinDrag({ id: press.note.id, ...press.at });
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      const press = pinPress.current;
      pinPress.current = null;
      if (!press) return;
      if (press.moved) {
        const before = pinPoint(press.note.parsed) ?? { x: 0, y: 0 };
        void history
          .change(press.note.id, { anchor: before }, { anchor: press.at })
          .catch((err: unknown) => console.error(TAG, 'Failed to reposition note', err))
          .finally(() => setPinDrag(null));
      } else {
        setOpenNote((o) => (o?.id === press.note.id ? null : { id: press.note.id, draft: press.note.text ?? '' }));
      }
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const openRow = openNote ? annotations.find((a) => a.id === openNote.id) : undefined;

  const saveNote = async () => {
    if (!openNote || !openRow) return setOpenNote(null);
    const text = openNote.draft.trim();
    setOpenNote(null);
    try {
      if (!text) await history.remove(openRow);
      else if (text !== openRow.text) await history.change(openRow.id, { text: openRow.text ?? '' }, { text });
    } catch (e) {
      console.error(TAG, 'Failed to save note', e);
    }
  };

  const cancelNote = async () => {
    if (!openNote) return;
    const row = openRow;
    const blank = !openNote.draft.trim();
    setOpenNote(null);
    if (row && !row.text && blank) {
      try {
        await history.remove(row);
      } catch (e) {
        console.error(TAG, 'Failed to delete annotation', e);
      }
    }
  };

  const deleteNote = () => {
    const row = openRow;
    setOpenNote(null);
    if (row) void removeRow(row, true);
  };

  // ---- screens

  if (load.status === 'idle' || load.status === 'loading') {
    return (
      <div className="pdf-viewer pdf-viewer-state" role="status">
        {load.status === 'loading' && (
          <>
            <Loader2 className="pdf-spin" size={28} aria-hidden />
            <span>Rendering PDF…</span>
          </>
        )}
      </div>
    );
  }
  if (load.status === 'error') {
    return (
      <div className="pdf-viewer pdf-viewer-state" role="alert">
        <AlertTriangle size={30} color="#dc2626" aria-hidden />
        <strong>Could not render PDF</strong>
        <span className="pdf-error-text">{load.message}</span>
      </div>
    );
  }

  const { doc: loaded, TextLayer } = load;
  const shownPages = layout === 'continuous' ? loaded.pages.map((_, i) => i + 1) : spread;
  const onThisPage = annotations.filter((a) => a.page === page).length;
  const markingOrNote = isMarkTool(tool) || tool === 'note';
  const annotationTitle = (title: string) => (rotation !== 0 ? ROTATE_BACK : title);
  const annotationTools: [PdfTool, string, ReactNode][] = [
    ['highlight', 'Highlight — select text, or click and drag', <Highlighter key="h" size={16} />],
    ['underline', 'Underline — select text, or click and drag', <Underline key="u" size={16} />],
    ['strikethrough', 'Strikethrough — select text, or click and drag', <Strikethrough key="s" size={16} />],
    ['note', 'Add note — click to place', <StickyNote key="n" size={16} />],
  ];
  const layouts: [PdfLayoutMode, string, ReactNode][] = [
    ['single', 'Single page', <Square key="s" size={16} />],
    ['continuous', 'Continuous scroll', <AlignJustify key="c" size={16} />],
    ['twoPage', 'Two-page', <Columns2 key="t" size={16} />],
    ['book', 'Book mode', <BookOpen key="b" size={16} />],
  ];

  return (
    <div className={`pdf-viewer${fullscreen ? ' is-fullscreen' : ''}`} role="region" aria-label="PDF viewer">
      {hasMedia && (
        <div className="pdf-toolbar pdf-annotation-toolbar" role="toolbar" aria-label="Annotation tools">
          <ToolButton title="Cursor" active={tool === 'cursor'} onClick={() => setTool('cursor')}>
            <MousePointer2 size={16} />
          </ToolButton>
          {annotationTools.map(([t, title, icon]) => (
            <ToolButton key={t} title={annotationTitle(title)} active={tool === t} disabled={rotation !== 0} onClick={() => chooseTool(t)}>
              {icon}
            </ToolButton>
          ))}
          <ToolButton title="Magnifier" active={tool === 'magnifier'} onClick={() => chooseTool('magnifier')}>
            <Search size={16} />
          </ToolButton>
          <span className="pdf-tb-divider" />
          <ToolButton title="Undo (Ctrl+Z)" disabled={!canUndo} onClick={() => void history.undo()}>
            <Undo2 size={16} />
          </ToolButton>
          <ToolButton title="Redo (Ctrl+Shift+Z)" disabled={!canRedo} onClick={() => void history.redo()}>
            <Redo2 size={16} />
          </ToolButton>
          {markingOrNote && rotation === 0 && (
            <div className="pdf-swatches" role="radiogroup" aria-label="Colour">
              {ANNOTATION_COLORS.map((c) => (
                <button key={c} type="button" role="radio" aria-checked={c === color} aria-label={`Colour ${c}`} title={c} className={`pdf-swatch${c === color ? ' is-active' : ''}`} style={{ background: c }} onClick={() => setColor(c)} />
              ))}
            </div>
          )}
          <span style={{ flex: 1 }} />
          {onThisPage > 0 && <span className="pdf-tb-count">{countLabel(onThisPage)}</span>}
        </div>
      )}

      <div className="pdf-toolbar pdf-view-toolbar" role="toolbar" aria-label="View">
        <ToolButton title="Thumbnails" active={panel === 'thumbnails'} onClick={() => setPanel((p) => (p === 'thumbnails' ? null : 'thumbnails'))}>
          <Images size={16} />
        </ToolButton>
        <ToolButton title="Table of contents" active={panel === 'outline'} onClick={() => setPanel((p) => (p === 'outline' ? null : 'outline'))}>
          <List size={16} />
        </ToolButton>
        <span className="pdf-tb-divider" />
        {layouts.map(([mode, title, icon]) => (
          <ToolButton key={mode} title={title} active={layout === mode} onClick={() => changePrefs({ layoutMode: mode })}>
            {icon}
          </ToolButton>
        ))}
        <span className="pdf-tb-divider" />
        <ToolButton title="Zoom out" onClick={() => zoomBy(-1)}>
          <ZoomOut size={16} />
        </ToolButton>
        <span className="pdf-zoom-label" aria-label="Zoom">
          {zoomLabel(zoom)}
        </span>
        <ToolButton title="Zoom in" onClick={() => zoomBy(1)}>
          <ZoomIn size={16} />
        </ToolButton>
        <ToolButton title="Fit width" active={fit === 'width'} onClick={() => toggleFit('width')}>
          <MoveHorizontal size={16} />
        </ToolButton>
        <ToolButton title="Fit window" active={fit === 'window'} onClick={() => toggleFit('window')}>
          <Expand size={16} />
        </ToolButton>
        <button
          type="button"
          className="pdf-tb-btn pdf-tb-text"
          title="Actual size"
          aria-label="Actual size"
          onClick={() => changePrefs({ fit: null, zoom: 1 })}
        >
          100%
        </button>
        <span className="pdf-tb-divider" />
        <ToolButton title="Rotate" onClick={rotate}>
          <RotateCw size={16} />
        </ToolButton>
        <ToolButton title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'} onClick={() => setFullscreen((f) => !f)}>
          {fullscreen ? <Minimize size={16} /> : <Maximize size={16} />}
        </ToolButton>
        <span style={{ flex: 1 }} />
        <ToolButton title="Find (Ctrl+F)" active={findOpen} onClick={() => setFindOpen(true)}>
          <Search size={16} />
        </ToolButton>
      </div>

      {pageCount > 1 && (
        <div className="pdf-toolbar pdf-page-bar" role="toolbar" aria-label="Pages">
          <ToolButton title="First page" disabled={moves.previous === null} onClick={() => goTo(1)}>
            <ChevronFirst size={16} />
          </ToolButton>
          <ToolButton title="Previous" disabled={moves.previous === null} onClick={() => moves.previous !== null && goTo(moves.previous)}>
            <ChevronLeft size={16} />
          </ToolButton>
          <input
            className="pdf-page-field"
            type="text"
            inputMode="numeric"
            title="Jump to page"
            aria-label="Jump to page"
            value={pageInput ?? String(page)}
            onChange={(e) => setPageInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              if (pageInput !== null && /^\s*\d+\s*$/.test(pageInput)) goTo(Number(pageInput));
              setPageInput(null);
            }}
            onBlur={() => setPageInput(null)}
          />
          <span className="pdf-page-of">of {pageCount}</span>
          <ToolButton title="Next" disabled={moves.next === null} onClick={() => moves.next !== null && goTo(moves.next)}>
            <ChevronRight size={16} />
          </ToolButton>
          <ToolButton title="Last page" disabled={moves.next === null} onClick={() => goTo(pageCount)}>
            <ChevronLast size={16} />
          </ToolButton>
        </div>
      )}

      <div className="pdf-body">
        {panel === 'thumbnails' && <PdfThumbnailRail pages={loaded.pages} currentPage={page} onJump={goTo} />}
        {panel === 'outline' && <PdfOutlineRail outline={loaded.outline} onJump={goTo} />}
        <div className="pdf-page-area">
          {findOpen && <PdfFind index={findIndex} page={page} textEls={textEls} textVersion={textVersion} goTo={goTo} onClose={closeFind} />}
          <div ref={scrollRef} className="pdf-scroll" data-layout={layout}>
            <div className={layout === 'continuous' ? 'pdf-column' : 'pdf-spread'}>
              {shownPages.map((p) => (
                <PdfPage
                  key={p}
                  page={p}
                  picture={loaded.pages[p - 1]}
                  displayWidth={displayWidth}
                  rotation={rotation}
                  text={loaded.text[p - 1]}
                  TextLayer={TextLayer}
                  onTextRendered={onTextRendered}
                  tool={tool}
                  annotating={annotating}
                  annotations={annotations.filter((a) => a.page === p)}
                  draft={draft && draft.page === p ? { x: draft.x, y: draft.y, w: draft.w, h: draft.h, color } : null}
                  hovered={hovered}
                  pinDrag={pinDrag}
                  noteCard={
                    openNote && openRow?.page === p
                      ? {
                          id: openNote.id,
                          node: (
                            <NoteCard
                              draft={openNote.draft}
                              onDraft={(t) => setOpenNote((o) => (o ? { ...o, draft: t } : o))}
                              onSave={() => void saveNote()}
                              onCancel={() => void cancelNote()}
                              onDelete={deleteNote}
                            />
                          ),
                        }
                      : null
                  }
                  elementRef={(n, el) => {
                    if (el) pageEls.current.set(n, el);
                    else pageEls.current.delete(n);
                  }}
                  onPress={onPress}
                  onMove={onMove}
                  onLeave={onLeave}
                  onPinPress={onPinPress}
                  onRemoveMark={onRemoveMark}
                />
              ))}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

export default PdfViewer;
