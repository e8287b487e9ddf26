/** A note picture: its local copy, else its cloud copy; resizable from its right edge. */
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { NodeViewWrapper, type ReactNodeViewProps } from '@tiptap/react';
import { getMediaById } from '../../db';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { hasNativeBridge } from '../../platform/bridge';
import { ownLocalFile } from '../../lib/localFiles';

export const MIN_IMAGE_WIDTH = 60;

/** Where the picture shows from, in order: a direct URL, the own local copy, the media row's signed URL. */
export async function pictureSource(src: string | null, mediaId: number | null): Promise<{ url: string; objectUrl: boolean } | null> {
  if (!src) return null;
  if (!hasNativeBridge() || isDirectUrl(src)) return { url: src, objectUrl: false };
  const local = await ownLocalFile(src);
  if (local) {
    const url = await readLocalFileAsBlobUrl(local);
    if (url) return { url, objectUrl: true };
  }
  if (mediaId) {
    try {
      const row = await getMediaById(mediaId);
      const url = row?.storage_path ? await getSignedUrl(row.storage_path) : null;
      if (url) return { url, objectUrl: false };
    } catch {
      // no cloud copy: the placeholder stays
    }
  }
  return null;
}

/** The width a drag gives: never below the minimum, in whole pixels. */
export const resizedWidth = (startWidth: number, movedBy: number) => Math.max(MIN_IMAGE_WIDTH, Math.round(startWidth + movedBy));

export function LocalImageView({ node, updateAttributes }: Pick<ReactNodeViewProps, 'node' | 'updateAttributes'>) {
  const { src, alt, width, mediaId } = node.attrs as { src: string | null; alt: string; width: number | null; mediaId: number | null };
  const [url, setUrl] = useState<string | null>(null);
  const img = useRef<HTMLImageElement>(null);
  const drag = useRef<{ x: number; width: number } | null>(null);

  useEffect(() => {
    let live = true;
    let made: string | null = null;
    void pictureSource(src, mediaId).then((found) => {
      if (!found) return;
      if (!live) {
        if (found.objectUrl) URL.revokeObjectURL(found.url);
        return;
      }
      if (found.objectUrl) made = found.url;
      setUrl(found.url);
    });
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [src, mediaId]);

  const onPointerDown = (e: PointerEvent<HTMLSpanElement>) => {
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, width: img.current?.getBoundingClientRect().width || width || MIN_IMAGE_WIDTH };
  };
  const onPointerMove = (e: PointerEvent<HTMLSpanElement>) => {
    if (!drag.current) return;
    updateAttributes({ width: resizedWidth(drag.current.width, e.clientX - drag.current.x) });
  };
  const endDrag = () => {
    drag.current = null;
  };

  return (
    <NodeViewWrapper className="note-image" data-drag-handle="">
      {url ? (
        <span className="note-image-frame" style={width ? { width } : undefined}>
          <img ref={img} src={url} alt={alt ?? ''} draggable={false} style={width ? { width } : undefined} />
          <span
            className="note-image-resize"
            title="Drag to resize"
            role="separator"
            aria-label="Drag to resize"
            onPointerDown={onPointerDown}
            onPointerMove={onPointerMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
          />
        </span>
      ) : (
        <span className="note-image-loading">Loading image…</span>
      )}
    </NodeViewWrapper>
  );
}
