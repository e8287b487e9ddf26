/**
 * The X-ray planning editor: a full-window overlay where a layer of vector
 * objects is drawn over a gallery picture, in the picture's own pixels. The
 * picture is never changed; saving keeps the layer and a flattened "plan"
 * copy, and "Export copy" hands a flattened PNG to the gallery.
 */
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { MediaItem } from '../../../db';
import { readLocalFileAsBlobUrl } from '../../../lib/media';
import { isDesktopShell } from '../../../lib/platform';
import { getSignedUrl } from '../../../lib/storage';
import { useStore } from '../../../store';
import { downloadBlob } from '../../gallery/download';
import { downloadStoredBytes } from '../../../lib/fileTransfer';
import { PlanningObjectView } from '../objects/PlanningObjectView';
import { SelectionHalo } from '../objects/SelectionHalo';
import { translatePlanningObject } from '../objects/geometry';
import type { ImageAnnotation, ImplantObject, PlanningObject, Point } from '../objects/types';
import { extendDraft, finishDraft, type PlanningDraft } from './draft';
import { IMAGE_NOT_READY, flattenPlanningLayer, pictureBytesUrl } from './flatten';
import { applyChange, emptyHistory, recordMove, redoChange, undoChange, type PlanningHistory } from './history';
import { planningDisplayName, plannedExportName, saveFailedText } from './names';
import { newPlanningObjectId } from './objectId';
import { PlanningPropertiesPanel } from './PlanningPropertiesPanel';
import { labelFontSizeRange, newStampLength, planningSizes, suggestedStroke, type PictureSize } from './sizes';
import { StampIcon } from './StampIcon';
import { IMPLANT_STAMPS, INITIAL_PLANNING_COLOR, PLANNING_COLORS, PLANNING_TOOLS, type PlanningToolId } from './tools';
import './planning.css';

export interface PlanningEditorProps {
  item: MediaItem;
  src: string | null;
  onClose: () => void;
  onExport?: (blob: Blob, fileName: string) => void | Promise<void>;
  onSavePlan: (item: MediaItem, blob: Blob | null, planMediaId: number | null) => Promise<number | null>;
}

const FALLBACK_SIZE: PictureSize = { w: 1000, h: 700 };
const SAVED_MS = 1600;
const EXPORTED_MS = 2400;

type Gesture =
  | { kind: 'move'; id: string; start: Point; snapshot: PlanningObject[]; moved: boolean }
  | { kind: 'draw'; draft: PlanningDraft }
  | null;

/** The picture's address as the editor opens it (see the gallery's display URLs); `owned` ones are released on close. */
async function openingUrl(item: MediaItem, src: string | null): Promise<{ url: string | null; owned: boolean }> {
  // The gallery releases its object URLs when it resolves its rows again, so
  // the editor keeps a copy of its own for as long as it is open.
  if (src?.startsWith('blob:')) {
    const copy = await fetch(src).then((r) => (r.ok ? r.blob() : null)).catch(() => null);
    if (copy) return { url: URL.createObjectURL(copy), owned: true };
  }
  if (src) return { url: src, owned: false };
  if (isDesktopShell && item.file_path) {
    const url = await readLocalFileAsBlobUrl(item.file_path);
    if (url) return { url, owned: url.startsWith('blob:') };
  }
  if (/^(blob:|https?:|data:)/i.test(item.file_path ?? '')) return { url: item.file_path, owned: false };
  if (item.storage_path) return { url: await getSignedUrl(item.storage_path).catch(() => null), owned: false };
  return { url: null, owned: false };
}

/** A screen point in picture pixels, through the inverse of the drawing's screen transform (so letterboxing is undone). */
function picturepoint(svg: SVGSVGElement | null, e: { clientX: number; clientY: number }): Point {
  const ctm = svg?.getScreenCTM();
  if (!ctm) return [e.clientX, e.clientY];
  const p = new DOMPoint(e.clientX, e.clientY).matrixTransform(ctm.inverse());
  return [p.x, p.y];
}

function isEditableTarget(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

const ObjectView = memo(function ObjectView({
  o,
  cursor,
  onPress,
}: {
  o: PlanningObject;
  cursor: string | undefined;
  onPress: (e: ReactPointerEvent<SVGElement>, id: string) => void;
}) {
  return <PlanningObjectView o={o} hitProps={{ onPointerDown: (e) => onPress(e, o.id), style: cursor ? { cursor } : undefined }} />;
});

export function PlanningEditor({ item, src, onClose, onExport, onSavePlan }: PlanningEditorProps) {
  const getImageAnnotation = useStore((s) => s.getImageAnnotation);
  const saveImageAnnotation = useStore((s) => s.saveImageAnnotation);
  const deleteImageAnnotation = useStore((s) => s.deleteImageAnnotation);

  const [url, setUrl] = useState<string | null>(null);
  const [size, setSize] = useState<PictureSize | null>(null);
  const [pictureReady, setPictureReady] = useState(false);
  // Drawing waits for the stored layer, so a late load never replaces new work.
  const [layerLoaded, setLayerLoaded] = useState(false);
  const [history, setHistory] = useState<PlanningHistory>(emptyHistory());
  const [planMediaId, setPlanMediaId] = useState<number | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [tool, setTool] = useState<PlanningToolId>('select');
  const [color, setColor] = useState(INITIAL_PLANNING_COLOR);
  const [strokeSetting, setStrokeSetting] = useState<number | null>(null);
  const [draft, setDraft] = useState<PlanningDraft | null>(null);
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  // The objects as last loaded or saved: anything else on the canvas is unsaved work.
  const [savedObjects, setSavedObjects] = useState<readonly PlanningObject[]>([]);
  const [askingClose, setAskingClose] = useState(false);

  const svgRef = useRef<SVGSVGElement | null>(null);
  const pressedBackdrop = useRef(false);
  const gesture = useRef<Gesture>(null);
  // The latest committed values, for pointer and key handlers; synced before
  // the next event can arrive.
  const historyRef = useRef(history);
  const toolRef = useRef(tool);
  const askingRef = useRef(false);
  useLayoutEffect(() => {
    historyRef.current = history;
    toolRef.current = tool;
    askingRef.current = askingClose;
  });
  const statusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const objects = history.objects;
  const unsaved = JSON.stringify(objects) !== JSON.stringify(savedObjects);
  // Closing without saving: at once when nothing would be lost, otherwise only after asking.
  const requestClose = () => {
    if (unsaved) setAskingClose(true);
    else onClose();
  };
  const requestCloseRef = useRef(requestClose);
  useLayoutEffect(() => {
    requestCloseRef.current = requestClose;
  });
  const sizes = planningSizes(size, strokeSetting);
  const selected = objects.find((o) => o.id === selectedId) ?? null;
  const name = planningDisplayName(item.file_name);

  const showStatus = useCallback((text: string, forMs?: number) => {
    clearTimeout(statusTimer.current);
    setStatus(text);
    if (forMs) statusTimer.current = setTimeout(() => setStatus(''), forMs);
  }, []);
  useEffect(() => () => clearTimeout(statusTimer.current), []);

  // Opening: the picture's address and size, and independently the stored layer.
  useEffect(() => {
    let alive = true;
    let owned: string | null = null;
    void (async () => {
      const opened = await openingUrl(item, src).catch(() => ({ url: null, owned: false }));
      if (!alive) {
        if (opened.owned && opened.url) URL.revokeObjectURL(opened.url);
        return;
      }
      if (opened.owned) owned = opened.url;
      if (!opened.url) {
        setSize(FALLBACK_SIZE);
        return;
      }
      setUrl(opened.url);
      const img = new Image();
      img.onload = () => {
        if (!alive) return;
        const loaded = { w: img.naturalWidth || FALLBACK_SIZE.w, h: img.naturalHeight || FALLBACK_SIZE.h };
        setSize(loaded);
        setPictureReady(true);
        setStrokeSetting((s) => s ?? suggestedStroke(loaded));
      };
      img.onerror = () => {
        if (alive) setSize(FALLBACK_SIZE);
      };
      img.src = opened.url;
    })();
    void getImageAnnotation(item.id)
      .then((layer) => {
        if (!alive || !layer) return;
        const stored = layer as unknown as Partial<ImageAnnotation>;
        if (Array.isArray(stored.objects)) {
          setHistory(emptyHistory(stored.objects));
          setSavedObjects(stored.objects);
        }
        if (stored.planMediaId != null) setPlanMediaId(stored.planMediaId);
      })
      .catch((e: unknown) => console.error('Load annotation failed:', e))
      .finally(() => {
        if (alive) setLayerLoaded(true);
      });
    return () => {
      alive = false;
      if (owned) URL.revokeObjectURL(owned);
    };
  }, [item, src, getImageAnnotation]);

  // Every change of the list is one history step, made from the list as it is then.
  const change = useCallback(
    (next: (list: PlanningObject[]) => PlanningObject[]) => setHistory((h) => applyChange(h, next(h.objects))),
    [],
  );
  const changeSelected = useCallback(
    (update: (o: PlanningObject) => PlanningObject) => {
      if (!selectedId) return;
      change((list) => list.map((o) => (o.id === selectedId ? update(o) : o)));
    },
    [change, selectedId],
  );
  const undo = useCallback(() => {
    setHistory(undoChange);
    setSelectedId(null);
  }, []);
  const redo = useCallback(() => {
    setHistory(redoChange);
    setSelectedId(null);
  }, []);
  const deleteSelected = useCallback(() => {
    if (!selectedId) return;
    change((list) => list.filter((o) => o.id !== selectedId));
    setSelectedId(null);
  }, [change, selectedId]);

  // ---- pointer

  const toPicture = (e: { clientX: number; clientY: number }): Point => picturepoint(svgRef.current, e);

  const capture = (e: ReactPointerEvent<Element>) => {
    try {
      svgRef.current?.setPointerCapture(e.pointerId);
    } catch {
      // a synthetic pointer cannot be captured; the canvas still sees its moves
    }
  };

  // The draft lives in the gesture (read by the next move at once) and in state (drawn).
  const startDraft = (d: PlanningDraft) => {
    gesture.current = { kind: 'draw', draft: d };
    setDraft(d);
  };

  const pressCanvas = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0 || !size) return;
    capture(e);
    const p = toPicture(e);
    const id = newPlanningObjectId();
    switch (tool) {
      case 'select':
        setSelectedId(null);
        return;
      case 'pen':
      case 'outline':
        startDraft({ id, type: tool, pts: [p], color, w: sizes.defaultStroke });
        return;
      case 'line':
      case 'arrow':
        startDraft({ id, type: 'line', x1: p[0], y1: p[1], x2: p[0], y2: p[1], w: sizes.defaultStroke, color, arrow: tool === 'arrow' });
        return;
      case 'text':
        change((list) => [...list, { id, type: 'text', x: p[0], y: p[1], text: 'Label', color, size: sizes.newLabelSize, rot: 0 }]);
        setSelectedId(id);
        setTool('select');
    }
  };

  const pressObject = useCallback((e: ReactPointerEvent<SVGElement>, id: string) => {
    if (toolRef.current !== 'select' || e.button !== 0) return;
    e.stopPropagation();
    try {
      svgRef.current?.setPointerCapture(e.pointerId);
    } catch {
      // see capture()
    }
    setSelectedId(id);
    gesture.current = { kind: 'move', id, start: picturepoint(svgRef.current, e), snapshot: historyRef.current.objects, moved: false };
  }, []);

  const movePointer = (e: ReactPointerEvent<SVGSVGElement>) => {
    const g = gesture.current;
    if (!g) return;
    const p = toPicture(e);
    if (g.kind === 'move') {
      const dx = p[0] - g.start[0];
      const dy = p[1] - g.start[1];
      if (dx === 0 && dy === 0 && !g.moved) return;
      g.moved = true;
      const next = g.snapshot.map((o) => (o.id === g.id ? translatePlanningObject(o, dx, dy) : o));
      setHistory((h) => ({ ...h, objects: next }));
    } else {
      g.draft = extendDraft(g.draft, p, sizes.defaultStroke);
      setDraft(g.draft);
    }
  };

  const releasePointer = () => {
    const g = gesture.current;
    gesture.current = null;
    if (!g) return;
    if (g.kind === 'move') {
      if (g.moved) setHistory((h) => recordMove(h, g.snapshot));
      return;
    }
    const finished = finishDraft(g.draft);
    setDraft(null);
    if (finished) {
      change((list) => [...list, finished]);
      setSelectedId(finished.id);
    }
  };

  // ---- stamps, colours, strokes

  const placeStamp = (kind: string) => {
    if (!size || !layerLoaded || sizes.newStampWeight === null) return;
    const id = newPlanningObjectId();
    const stamp: ImplantObject = {
      id, type: 'implant', kind, x: size.w / 2, y: size.h / 2, rot: 0, len: newStampLength(kind, size), w: sizes.newStampWeight, color,
    };
    change((list) => [...list, stamp]);
    setSelectedId(id);
    setTool('select');
  };

  const pickColor = (c: string) => {
    setColor(c);
    changeSelected((o) => ({ ...o, color: c }));
  };

  const setStroke = (w: number) => {
    setStrokeSetting(w);
    if (selected && selected.type !== 'implant' && selected.type !== 'text') changeSelected((o) => ({ ...o, w }) as PlanningObject);
  };

  const duplicate = () => {
    if (!selected) return;
    const copy = translatePlanningObject(structuredClone(selected), sizes.duplicateOffset, sizes.duplicateOffset);
    copy.id = newPlanningObjectId();
    change((list) => [...list, copy]);
    setSelectedId(copy.id);
  };

  // ---- keys

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // While the close question is open, Escape answers Cancel and nothing else acts on the canvas.
      if (askingRef.current) {
        if (e.key === 'Escape') {
          e.preventDefault();
          setAskingClose(false);
        }
        return;
      }
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toLowerCase();
      if (mod && key === 'z') {
        e.preventDefault();
        if (e.shiftKey) redo();
        else undo();
        return;
      }
      if (mod && key === 'y') {
        e.preventDefault();
        redo();
        return;
      }
      if (isEditableTarget(e.target) || isEditableTarget(document.activeElement)) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        if (selectedId) setSelectedId(null);
        else requestCloseRef.current();
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        if (!selectedId) return;
        e.preventDefault();
        deleteSelected();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [undo, redo, deleteSelected, selectedId]);

  // ---- save and export

  const flatten = async (list: readonly PlanningObject[]): Promise<Blob> => {
    if (!size || !url || !pictureReady) throw new Error(IMAGE_NOT_READY);
    const bytes = await pictureBytesUrl(url, item, { downloadStored: downloadStoredBytes });
    try {
      return await flattenPlanningLayer(bytes.url, list, size.w, size.h);
    } finally {
      bytes.release();
    }
  };

  const layerOf = (list: PlanningObject[], plan: number | null) =>
    ({ version: 1, w: size?.w ?? null, h: size?.h ?? null, objects: list, planMediaId: plan }) as unknown as Parameters<typeof saveImageAnnotation>[1];

  const save = async (close: boolean) => {
    setBusy(true);
    setAskingClose(false);
    const list = objects;
    try {
      if (list.length === 0) {
        await deleteImageAnnotation(item.id);
        await onSavePlan(item, null, planMediaId);
        setPlanMediaId(null);
      } else {
        const png = await flatten(list);
        const plan = (await onSavePlan(item, png, planMediaId)) ?? null;
        setPlanMediaId(plan);
        await saveImageAnnotation(item.id, layerOf(list, plan));
      }
      setSavedObjects(list);
      showStatus('Saved', SAVED_MS);
      if (close) onClose();
    } catch (e) {
      console.error('Save annotation failed:', e);
      showStatus(saveFailedText(e));
    } finally {
      setBusy(false);
    }
  };

  const exportCopy = async () => {
    if (!url || !size) return;
    setBusy(true);
    showStatus('Exporting…');
    const list = objects;
    try {
      const png = await flatten(list);
      const fileName = plannedExportName(item.file_name);
      if (list.length > 0) {
        await saveImageAnnotation(item.id, layerOf(list, planMediaId));
        setSavedObjects(list);
      }
      if (onExport) await onExport(png, fileName);
      else downloadBlob(png, fileName);
      showStatus('Exported flattened copy ✓', EXPORTED_MS);
    } catch (e) {
      console.error('Export failed:', e);
      showStatus('Export failed');
    } finally {
      setBusy(false);
    }
  };

  const cursor = tool === 'select' ? 'move' : undefined;
  const fontRange = selected?.type === 'text' ? labelFontSizeRange(sizes.fontSizeRange, selected.size) : sizes.fontSizeRange;
  const viewBox = size ? `0 0 ${size.w} ${size.h}` : undefined;
  const objectCount = `${objects.length} ${objects.length === 1 ? 'object' : 'objects'}`;
  const statusFailed = status.toLowerCase().includes('fail');
  const canvasCursor = useMemo(() => (tool === 'select' ? 'default' : tool === 'text' ? 'text' : 'crosshair'), [tool]);

  return (
    <div
      className="planning-backdrop"
      role="presentation"
      // A drag that starts on the canvas and ends outside the box is no click on the backdrop.
      onPointerDown={(e) => (pressedBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (pressedBackdrop.current && e.target === e.currentTarget) requestClose();
      }}
    >
      <div
        className="planning-editor"
        role="dialog"
        aria-modal="true"
        aria-label={`Pre-op planning — ${name}`}
        onClick={(e) => e.stopPropagation()}
      >
        <header className="planning-header">
          <span aria-hidden="true">🩻</span>
          <h2 className="planning-title">Pre-op planning — {name}</h2>
          <span className={`planning-status${statusFailed ? ' planning-status-failed' : ''}`} role="status">{status}</span>
          <button type="button" className="btn btn-sm" title="Flatten annotations onto a copy of the image" disabled={busy} onClick={() => void exportCopy()}>
            ⤓ Export copy
          </button>
          <button type="button" className="btn btn-sm" disabled={busy} onClick={() => void save(false)}>Save</button>
          <button type="button" className="btn btn-sm btn-primary" disabled={busy} onClick={() => void save(true)}>Save &amp; Close</button>
          <button type="button" className="btn btn-sm btn-ghost" title="Close" aria-label="Close" onClick={requestClose}>✕</button>
        </header>
        <div className="planning-body">
          <aside className="planning-tools" aria-label="Tools">
            <h3>Tools</h3>
            <div className="planning-tool-grid">
              {PLANNING_TOOLS.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className={`planning-tool${tool === t.id ? ' planning-tool-active' : ''}`}
                  title={t.hint}
                  aria-label={t.label}
                  aria-pressed={tool === t.id}
                  onClick={() => setTool(t.id)}
                >
                  <span className="planning-tool-icon" aria-hidden="true">{t.icon}</span>
                  <span>{t.label}</span>
                </button>
              ))}
            </div>
            <h3>Color</h3>
            <div className="planning-swatches">
              {PLANNING_COLORS.map((c) => (
                <button
                  key={c}
                  type="button"
                  className={`planning-swatch${color === c ? ' planning-swatch-active' : ''}`}
                  style={{ background: c }}
                  title={c}
                  aria-label={`Color ${c}`}
                  aria-pressed={color === c}
                  onClick={() => pickColor(c)}
                />
              ))}
            </div>
            <h3>Stroke</h3>
            <input
              type="range"
              aria-label="Stroke"
              min={sizes.strokeRange[0]}
              max={sizes.strokeRange[1]}
              step={1}
              value={sizes.defaultStroke}
              onChange={(e) => setStroke(Number(e.target.value))}
            />
            <h3>Implants &amp; clamps</h3>
            <div className="planning-stamp-grid">
              {IMPLANT_STAMPS.map((s) => (
                <button key={s.kind} type="button" className="planning-stamp" title={`Place ${s.label}`} aria-label={s.label} disabled={!size || !layerLoaded} onClick={() => placeStamp(s.kind)}>
                  <StampIcon kind={s.kind} height={40} />
                  <span>{s.label}</span>
                </button>
              ))}
            </div>
          </aside>
          <div className="planning-canvas">
            {size && layerLoaded ? (
              <svg
                ref={svgRef}
                className="planning-svg"
                viewBox={viewBox}
                preserveAspectRatio="xMidYMid meet"
                role="img"
                aria-label="Planning canvas"
                style={{ cursor: canvasCursor, touchAction: 'none' }}
                onPointerDown={pressCanvas}
                onPointerMove={movePointer}
                onPointerUp={releasePointer}
                onPointerCancel={releasePointer}
              >
                {url && pictureReady && <image href={url} x={0} y={0} width={size.w} height={size.h} preserveAspectRatio="xMidYMid meet" />}
                {objects.map((o) => <ObjectView key={o.id} o={o} cursor={cursor} onPress={pressObject} />)}
                {selected && <SelectionHalo o={selected} />}
                {draft && <PlanningObjectView o={draft} />}
              </svg>
            ) : (
              <p className="planning-loading">Loading image…</p>
            )}
          </div>
          <PlanningPropertiesPanel
            selected={selected}
            sizes={sizes}
            fontRange={fontRange}
            canUndo={history.undo.length > 0}
            canRedo={history.redo.length > 0}
            hasObjects={objects.length > 0}
            onUndo={undo}
            onRedo={redo}
            onClearAll={() => {
              change(() => []);
              setSelectedId(null);
            }}
            onChange={changeSelected}
            onDuplicate={duplicate}
            onDelete={deleteSelected}
          />
        </div>
        <footer className="planning-footer">{objectCount} · Original image is never modified.</footer>
        {askingClose ? (
          <div className="planning-close-overlay">
            <div className="planning-close-card" role="alertdialog" aria-modal="true" aria-labelledby="planning-close-title" aria-describedby="planning-close-text">
              <h3 id="planning-close-title">Save the plan before closing?</h3>
              <p id="planning-close-text">
                {objects.length === 0
                  ? 'The objects you removed are still on the saved plan.'
                  : `${objectCount} on this picture ${objects.length === 1 ? 'is' : 'are'} not saved. Discarding drops ${objects.length === 1 ? 'it' : 'them'}.`}
              </p>
              <div className="planning-close-buttons">
                <button type="button" className="btn btn-sm" onClick={() => setAskingClose(false)}>Cancel</button>
                <button type="button" className="btn btn-sm btn-danger" onClick={onClose}>Discard</button>
                <button type="button" className="btn btn-sm btn-primary" disabled={busy} autoFocus onClick={() => void save(true)}>Save</button>
              </div>
            </div>
          </div>
        ) : null}
      </div>
    </div>
  );
}

export default PlanningEditor;
