/**
 * One page of the PDF viewer: its picture, the text layer laid over it for
 * selection and find, the marks and note pins, the draft box of a drag, the
 * open note's card and the magnifier. Pointer positions are handed to the
 * viewer as fractions of the page (rotation 0).
 */
import { X } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import type { AnnotationRect } from '../annotations';
import type { PdfLibrary } from './library';
import type { PdfPagePicture, PdfPageText } from './load';
import { PdfMagnifier } from './PdfMagnifier';
import { clamp01, markRects, pinPoint, pinTitle, type PdfAnnotation, type PdfTool } from './marks';

export interface HoveredMark {
  id: number;
  index: number;
}

export interface PdfPageProps {
  page: number;
  picture: PdfPagePicture;
  /** The shown width in CSS pixels (page 1's width at the effective zoom). */
  displayWidth: number;
  rotation: number;
  text: PdfPageText | null;
  TextLayer: PdfLibrary['TextLayer'] | null;
  onTextRendered: (page: number, elements: HTMLElement[]) => void;
  tool: PdfTool;
  /** Annotating is possible (a media id, rotation 0). */
  annotating: boolean;
  annotations: PdfAnnotation[];
  draft: (AnnotationRect & { color: string }) | null;
  hovered: HoveredMark | null;
  /** The pin being dragged and its live point. */
  pinDrag: { id: number; x: number; y: number } | null;
  /** The open note's card, placed under its pin. */
  noteCard: { id: number; node: ReactNode } | null;
  elementRef: (page: number, el: HTMLDivElement | null) => void;
  onPress: (page: number, at: { x: number; y: number }, e: ReactMouseEvent) => void;
  onMove: (page: number, at: { x: number; y: number }, e: ReactMouseEvent) => void;
  onLeave: (page: number) => void;
  onPinPress: (note: PdfAnnotation, e: ReactMouseEvent) => void;
  onRemoveMark: (mark: PdfAnnotation) => void;
}

const TEXT_LAYER_SCALE = 2;
const PIN_SIZE = 22;

function useTextLayer(
  container: React.RefObject<HTMLDivElement | null>,
  page: number,
  text: PdfPageText | null,
  TextLayer: PdfLibrary['TextLayer'] | null,
  onTextRendered: (page: number, elements: HTMLElement[]) => void,
) {
  const report = useRef(onTextRendered);
  useEffect(() => {
    report.current = onTextRendered;
  });
  useEffect(() => {
    const el = container.current;
    if (!el || !text || !TextLayer) return;
    el.replaceChildren();
    const layer = new TextLayer({ textContentSource: text.textContent, container: el, viewport: text.viewport });
    let live = true;
    layer.render().then(
      () => {
        if (live) report.current(page, layer.textDivs);
      },
      () => undefined,
    );
    return () => {
      live = false;
      layer.cancel();
      el.replaceChildren();
      report.current(page, []);
    };
  }, [container, page, text, TextLayer]);
}

function markStyle(type: string, r: AnnotationRect, color: string): CSSProperties {
  const base: CSSProperties = { position: 'absolute', left: `${r.x * 100}%`, width: `${r.w * 100}%`, background: color };
  if (type === 'underline') return { ...base, top: `${(r.y + r.h * 0.8) * 100}%`, height: `${r.h * 12}%` };
  if (type === 'strikethrough') return { ...base, top: `${(r.y + r.h * 0.44) * 100}%`, height: `${r.h * 12}%` };
  return { ...base, top: `${r.y * 100}%`, height: `${r.h * 100}%`, opacity: 0.4, border: `1px solid ${color}`, boxSizing: 'border-box' };
}

export function PdfPage(props: PdfPageProps) {
  const { page, picture, displayWidth, rotation, text, TextLayer, tool, annotating, annotations, draft, hovered, pinDrag, noteCard } = props;
  const textRef = useRef<HTMLDivElement>(null);
  const [loupe, setLoupe] = useState<{ x: number; y: number } | null>(null);
  useTextLayer(textRef, page, text, TextLayer, props.onTextRendered);

  const height = picture.width > 0 ? (displayWidth * picture.height) / picture.width : displayWidth * 1.294;
  const fractionOf = (e: ReactMouseEvent) => {
    const box = e.currentTarget.getBoundingClientRect();
    return { x: clamp01((e.clientX - box.left) / (box.width || 1)), y: clamp01((e.clientY - box.top) / (box.height || 1)) };
  };
  const onMouseMove = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (tool === 'magnifier') {
      const box = e.currentTarget.getBoundingClientRect();
      setLoupe({ x: e.clientX - box.left, y: e.clientY - box.top });
    }
    props.onMove(page, fractionOf(e), e);
  };
  const onMouseLeave = () => {
    setLoupe(null);
    props.onLeave(page);
  };

  const textInteractive = tool === 'cursor' || (annotating && (tool === 'highlight' || tool === 'underline' || tool === 'strikethrough'));
  const marks = annotations.filter((a) => a.type !== 'note');
  const notes = annotations.filter((a) => a.type === 'note');
  const hoveredMark = hovered ? marks.find((m) => m.id === hovered.id) : undefined;
  const hoveredRect = hoveredMark ? markRects(hoveredMark.parsed)[hovered!.index] : undefined;
  const cursor = tool === 'note' && annotating ? 'copy' : tool === 'magnifier' ? 'zoom-in' : annotating && tool !== 'cursor' ? 'crosshair' : undefined;

  return (
    <div
      ref={(el) => props.elementRef(page, el)}
      className="pdf-page"
      data-page={page}
      role="group"
      aria-label={`Page ${page}`}
      style={{ width: displayWidth, height, transform: rotation ? `rotate(${rotation}deg)` : undefined, cursor }}
      onMouseDown={(e) => props.onPress(page, fractionOf(e), e)}
      onMouseMove={onMouseMove}
      onMouseLeave={onMouseLeave}
    >
      {picture.url ? (
        <img className="pdf-page-picture" src={picture.url} alt={`Page ${page}`} draggable={false} />
      ) : (
        <div className="pdf-page-failed" role="note">
          This page could not be drawn.
        </div>
      )}
      <div className="pdf-marks" aria-hidden="true">
        {marks.flatMap((m) => markRects(m.parsed).map((r, i) => <div key={`${m.id}-${i}`} data-mark={m.type} style={markStyle(m.type, r, m.color)} />))}
      </div>
      {text && (
        <div className="pdf-text-layer-box" style={{ width: text.viewport.width, height: text.viewport.height, transform: `scale(${displayWidth / text.viewport.width})`, pointerEvents: textInteractive ? 'auto' : 'none' }}>
          <div ref={textRef} className="textLayer pdf-text-layer" style={{ ['--scale-factor' as string]: TEXT_LAYER_SCALE, ['--total-scale-factor' as string]: TEXT_LAYER_SCALE }} />
        </div>
      )}
      {draft && (
        <div
          className="pdf-draft"
          data-draft=""
          style={{ left: `${draft.x * 100}%`, top: `${draft.y * 100}%`, width: `${draft.w * 100}%`, height: `${draft.h * 100}%`, background: draft.color, borderColor: draft.color }}
        />
      )}
      {hoveredMark && hoveredRect && tool === 'cursor' && (
        <button
          type="button"
          className="pdf-mark-remove"
          title={`Remove ${hoveredMark.type}`}
          aria-label={`Remove ${hoveredMark.type}`}
          style={{ left: `${(hoveredRect.x + hoveredRect.w) * 100}%`, top: `${hoveredRect.y * 100}%` }}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => props.onRemoveMark(hoveredMark)}
        >
          <X size={12} strokeWidth={3} />
        </button>
      )}
      {notes.map((n) => {
        const at = pinDrag?.id === n.id ? pinDrag : pinPoint(n.parsed);
        if (!at) return null;
        const title = pinTitle(n.text);
        return (
          <button
            key={n.id}
            type="button"
            className="pdf-pin"
            data-note-id={n.id}
            title={title}
            aria-label={title}
            style={{ left: `calc(${at.x * 100}% - 4px)`, top: `calc(${at.y * 100}% - ${PIN_SIZE + 4}px)`, background: n.color, width: PIN_SIZE, height: PIN_SIZE }}
            onMouseDown={(e) => {
              e.stopPropagation();
              props.onPinPress(n, e);
            }}
          />
        );
      })}
      {noteCard &&
        (() => {
          const n = notes.find((a) => a.id === noteCard.id);
          const at = n && pinPoint(n.parsed);
          return at ? (
            <div className="pdf-note-card-at" style={{ left: `${at.x * 100}%`, top: `calc(${at.y * 100}% + 6px)` }} onMouseDown={(e) => e.stopPropagation()}>
              {noteCard.node}
            </div>
          ) : null;
        })()}
      {tool === 'magnifier' && loupe && picture.url && <PdfMagnifier img={{ url: picture.url, width: displayWidth, height }} pos={loupe} />}
    </div>
  );
}

export default PdfPage;
