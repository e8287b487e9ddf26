/**
 * The media strip of one context of the open procedure: add from disk, paste
 * pictures, reorder by dragging, resize by the corner handle, rename,
 * download, remove, preview, and open the X-ray planning editor on a picture.
 */
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import type { MediaItem } from '../../db';
import { confirmDialog } from '../../platform/files';
import { useStore } from '../../store';
import { PlanningEditor } from '../planning/PlanningEditor/PlanningEditor';
import { useGalleryDisplayUrls } from './displayUrls';
import { downloadGalleryFile } from './download';
import {
  KIND_ICONS, canPreview, clampTileWidth, galleryDisplayName, galleryFileKind, galleryRows, galleryThumbWidth, reorderedIds,
  type GalleryAccept,
} from './items';
import { MediaPreviewOverlay } from './MediaPreviewOverlay';
import { makeOnExport, makeOnSavePlan, type PlanLinkStore } from './planLinks';
import { pickGalleryFile, stageGalleryBlob, uploadGalleryItem, type StagedGalleryFile } from './staging';
import './gallery.css';

export interface MediaGalleryProps {
  context?: string;
  label?: string;
  accept?: GalleryAccept;
}

const PASTED_NOTE_MS = 2000;

/** The store as the plan links and uploads see it, read fresh at each call. */
const storeLinks: PlanLinkStore = {
  media: () => useStore.getState().media,
  selectedProcId: () => useStore.getState().selectedProcId,
  userId: () => useStore.getState().authUser?.id ?? null,
  addMedia: (input) => useStore.getState().addMedia(input),
  deleteMedia: (id) => useStore.getState().deleteMedia(id),
  updateMediaMeta: (id, fields) => useStore.getState().updateMediaMeta(id, { ...fields }),
  reorderMedia: (order) => useStore.getState().reorderMedia(order),
};

interface Resizing {
  id: number;
  startX: number;
  startWidth: number;
}

export function MediaGallery({ context = 'procedure', label = 'Images', accept = 'image' }: MediaGalleryProps) {
  const media = useStore((s) => s.media);
  const procId = useStore((s) => s.selectedProcId);
  const annotated = useStore((s) => s.annotatedImageIds);
  const plans = useStore((s) => s.planImageIds);
  const rows = useMemo(() => galleryRows(media, context, procId), [media, context, procId]);
  const { urls, unavailable, retry } = useGalleryDisplayUrls(rows);

  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const [resizing, setResizing] = useState<Resizing | null>(null);
  const [liveWidths, setLiveWidths] = useState<Record<number, number>>({});
  const [editing, setEditing] = useState<{ id: number; text: string } | null>(null);
  const [preview, setPreview] = useState<{ item: MediaItem; src: string | null } | null>(null);
  const [editor, setEditor] = useState<{ item: MediaItem; src: string | null } | null>(null);
  const [adding, setAdding] = useState(false);
  const [pasted, setPasted] = useState(false);
  const hovering = useRef(false);

  const widthOf = useCallback(
    (row: MediaItem) => liveWidths[row.id] ?? galleryThumbWidth(row.display_size),
    [liveWidths],
  );

  const addStaged = useCallback(
    async (staged: StagedGalleryFile) => {
      const { addMedia, updateMediaMeta, authUser } = useStore.getState();
      const id = await addMedia({ filePath: staged.filePath, fileName: staged.fileName, context });
      if (id === null) return;
      await uploadGalleryItem(id, staged, procId, context, (mediaId, fields) => updateMediaMeta(mediaId, { ...fields }), {
        userId: authUser?.id,
      });
    },
    [context, procId],
  );

  const onAdd = async () => {
    setAdding(true);
    try {
      const staged = await pickGalleryFile(accept, context, procId);
      if (staged) await addStaged(staged);
    } catch (e) {
      console.warn('[gallery] adding a file failed:', e instanceof Error ? e.message : e);
    } finally {
      setAdding(false);
    }
  };

  // Only the gallery under the pointer takes a pasted picture.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onPaste = (e: ClipboardEvent) => {
      if (!hovering.current) return;
      const item = Array.from(e.clipboardData?.items ?? []).find((i) => i.kind === 'file' && i.type.startsWith('image/'));
      const file = item?.getAsFile();
      if (!file) return;
      e.preventDefault();
      void (async () => {
        try {
          const staged = await stageGalleryBlob(file, `paste_${Date.now()}.png`, context, procId);
          await addStaged(staged);
          setPasted(true);
          clearTimeout(timer);
          timer = setTimeout(() => setPasted(false), PASTED_NOTE_MS);
        } catch (err) {
          console.warn('[gallery] paste failed:', err instanceof Error ? err.message : err);
        }
      })();
    };
    window.addEventListener('paste', onPaste);
    return () => {
      window.removeEventListener('paste', onPaste);
      clearTimeout(timer);
    };
  }, [addStaged, context, procId]);

  // Resizing follows the mouse on the whole window until release.
  useEffect(() => {
    if (!resizing) return;
    let width = resizing.startWidth;
    const onMove = (e: MouseEvent) => {
      width = clampTileWidth(resizing.startWidth + e.clientX - resizing.startX);
      setLiveWidths((w) => ({ ...w, [resizing.id]: width }));
    };
    const onUp = () => {
      setResizing(null);
      void useStore.getState().updateMediaMeta(resizing.id, { display_size: String(Math.round(width)) }).finally(() =>
        setLiveWidths((w) => {
          const next = { ...w };
          delete next[resizing.id];
          return next;
        }));
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    return () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
  }, [resizing]);

  const clearDrag = () => {
    setDragFrom(null);
    setDragOver(null);
  };

  const onDrop = async (e: DragEvent, to: number) => {
    e.preventDefault();
    const from = dragFrom;
    clearDrag();
    if (from === null) return;
    const ids = reorderedIds(rows, from, to);
    if (!ids) return;
    await useStore.getState().reorderMedia(ids.map((id, position) => ({ id, sort_order: position })));
  };

  const startResize = (e: ReactMouseEvent, row: MediaItem) => {
    e.preventDefault();
    e.stopPropagation();
    setResizing({ id: row.id, startX: e.clientX, startWidth: widthOf(row) });
  };

  const commitRename = async () => {
    if (!editing) return;
    const text = editing.text.trim();
    setEditing(null);
    if (text) await useStore.getState().updateMediaMeta(editing.id, { file_name: text });
  };

  const remove = async (row: MediaItem) => {
    if (await confirmDialog(`Remove "${galleryDisplayName(row.file_name)}"?`, { action: 'Remove' })) await useStore.getState().deleteMedia(row.id);
  };

  const download = (row: MediaItem) =>
    void downloadGalleryFile(row, urls[row.id] ?? null, galleryDisplayName(row.file_name) || 'download');

  const openPreview = (row: MediaItem) => {
    if (!canPreview(row, urls[row.id])) return;
    setPreview({ item: row, src: urls[row.id] ?? null });
  };

  const onSavePlan = useMemo(() => makeOnSavePlan(storeLinks), []);
  const onExport = useMemo(() => makeOnExport(storeLinks, context), [context]);

  return (
    <section
      className="media-gallery"
      aria-label={label}
      onMouseEnter={() => (hovering.current = true)}
      onMouseLeave={() => (hovering.current = false)}
      onMouseMove={() => (hovering.current = true)}
    >
      <header className="media-gallery-header">
        <h3 className="media-gallery-title">{label}</h3>
        {pasted && <span className="media-gallery-pasted" role="status">✓ Pasted</span>}
        <span className="media-gallery-hint">Ctrl+V to paste</span>
        <button type="button" className="btn btn-sm" disabled={adding} onClick={() => void onAdd()}>
          {adding ? '…' : accept === 'image' ? '+ Add Image' : '+ Add File'}
        </button>
      </header>
      {rows.length > 0 && <p className="media-gallery-hint">Drag to reorder · Click image to preview · Drag corner handle to resize</p>}
      <ul className="media-gallery-tiles">
        {rows.map((row, index) => {
          const kind = galleryFileKind(row);
          const name = galleryDisplayName(row.file_name);
          const width = widthOf(row);
          const url = urls[row.id];
          // A plan id may come from another device and name any row: only a row
          // carrying the plan ending counts as a plan picture.
          const isPlan = kind === 'image' && plans.includes(row.id) && row.file_name.endsWith('_plan.png');
          const isAnnotated = annotated.includes(row.id);
          const classes = ['media-tile'];
          if (dragOver === index && dragFrom !== null && dragFrom !== index) classes.push('media-tile-target');
          if (dragFrom === index) classes.push('media-tile-source');
          return (
            <li
              key={row.id}
              className={classes.join(' ')}
              style={{ width }}
              aria-label={name}
              data-media-id={row.id}
              draggable={resizing?.id !== row.id}
              onDragStart={(e) => {
                e.dataTransfer.effectAllowed = 'move';
                e.dataTransfer.setData('text/plain', String(row.id));
                setDragFrom(index);
              }}
              onDragOver={(e) => {
                if (dragFrom === null) return;
                e.preventDefault();
                e.dataTransfer.dropEffect = 'move';
                if (dragOver !== index) setDragOver(index);
              }}
              onDrop={(e) => void onDrop(e, index)}
              onDragEnd={clearDrag}
            >
              <div className="media-tile-thumb" style={{ height: width }} onClick={() => openPreview(row)}>
                {kind === 'image' ? (
                  url ? (
                    <img src={url} alt={name} draggable={false} />
                  ) : unavailable.has(row.id) ? (
                    <div className="media-tile-missing">
                      <span aria-hidden="true">⚠️</span>
                      <span>Image unavailable</span>
                      <button type="button" className="btn btn-sm" onClick={(e) => { e.stopPropagation(); void retry(row); }}>Retry</button>
                    </div>
                  ) : (
                    <span className="media-tile-loading">Loading…</span>
                  )
                ) : (
                  <div className="media-tile-doc">
                    <span style={{ fontSize: Math.max(28, 0.25 * width) }} aria-hidden="true">{KIND_ICONS[kind]}</span>
                    {width >= 100 && <span className="media-tile-doc-name">{name}</span>}
                  </div>
                )}
                {isPlan && <span className="media-badge media-badge-plan" title="Flattened pre-op plan — edit the original to update">Plan</span>}
                {!isPlan && kind === 'image' && isAnnotated && <span className="media-badge" title="Has a pre-op plan">Planned</span>}
              </div>
              {editing?.id === row.id ? (
                <div className="media-tile-rename">
                  <input
                    aria-label="File name"
                    value={editing.text}
                    autoFocus
                    onChange={(e) => setEditing({ id: row.id, text: e.target.value })}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') void commitRename();
                      if (e.key === 'Escape') setEditing(null);
                    }}
                  />
                  <button type="button" className="btn btn-sm btn-ghost" title="Save name" onClick={() => void commitRename()}>✓</button>
                  <button type="button" className="btn btn-sm btn-ghost" title="Cancel" onClick={() => setEditing(null)}>✕</button>
                </div>
              ) : (
                <div className="media-tile-name" title={name}>{name}</div>
              )}
              <div className="media-tile-actions">
                {kind === 'image' && !isPlan && url && (
                  <button
                    type="button"
                    className={`btn btn-sm media-editor-button${isAnnotated ? ' btn-primary' : ''}`}
                    title="Open X-ray / pre-op planning editor"
                    onClick={() => setEditor({ item: row, src: url })}
                  >
                    X-ray Editor
                  </button>
                )}
                <span className="media-tile-tools">
                  <button type="button" className="btn btn-sm btn-ghost" title="Download" onClick={() => download(row)}>↓</button>
                  <button type="button" className="btn btn-sm btn-ghost" title="Rename" onClick={() => setEditing({ id: row.id, text: name })}>✎</button>
                  <button type="button" className="btn btn-sm btn-ghost" title="Remove" onClick={() => void remove(row)}>✕</button>
                </span>
              </div>
              <span className="media-tile-resize" title="Drag to resize" onMouseDown={(e) => startResize(e, row)} />
            </li>
          );
        })}
      </ul>
      {preview && (
        <MediaPreviewOverlay
          item={preview.item}
          displaySrc={preview.src}
          onClose={() => setPreview(null)}
          onDownload={() => download(preview.item)}
        />
      )}
      {editor && (
        <PlanningEditor
          item={editor.item}
          src={editor.src}
          onClose={() => setEditor(null)}
          onExport={onExport}
          onSavePlan={onSavePlan}
        />
      )}
    </section>
  );
}

export default MediaGallery;
