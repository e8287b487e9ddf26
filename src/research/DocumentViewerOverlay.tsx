/**
 * The full-screen viewer of one paper: a header with the name, a download
 * and a close button, and the viewer that the file's kind calls for. Escape
 * and a click on the dimmed background close it.
 *
 * The PDF and Word viewers live with the media screens; they are handed in
 * with `setDocumentViewers` so that this overlay does not depend on how they
 * render. Until then a paper is shown as its name with a download offer.
 */
import { FileText } from 'lucide-react';
import { useEffect, type ComponentType, type CSSProperties, type MouseEvent } from 'react';
import { downloadStoredFile, viewerKind } from './files';

export interface DocumentViewerTarget {
  filePath: string;
  fileName: string;
  mediaId?: number | null;
}

export interface DocumentViewerOverlayProps extends DocumentViewerTarget {
  onClose: () => void;
}

export interface DocumentViewers {
  PdfViewer?: ComponentType<{ filePath: string; mediaId?: number | null }>;
  WordDocumentViewer?: ComponentType<{ filePath: string; mediaId?: number | null; fileName: string }>;
}

let viewers: DocumentViewers = {};

/** Makes the document viewers available to the overlay. */
export function setDocumentViewers(next: DocumentViewers): void {
  viewers = { ...next };
}

const S: Record<string, CSSProperties> = {
  backdrop: { position: 'fixed', inset: 0, zIndex: 9000, background: 'rgba(0,0,0,0.82)', display: 'flex', flexDirection: 'column' },
  header: { background: '#0f172a', padding: '10px 16px', display: 'flex', alignItems: 'center', gap: 12, flexShrink: 0 },
  name: { flex: 1, minWidth: 0, color: '#fff', fontSize: 13, fontWeight: 600, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' },
  download: { background: 'var(--accent)', color: '#fff', border: 'none', borderRadius: 6, padding: '6px 12px', fontSize: 12, fontWeight: 600, cursor: 'pointer' },
  close: { background: 'none', border: '1px solid rgba(255,255,255,0.3)', color: '#fff', fontSize: 18, borderRadius: 6, width: 32, height: 32, lineHeight: 1, cursor: 'pointer' },
  body: { flex: 1, minHeight: 0, overflow: 'hidden', display: 'flex' },
  plain: { margin: 'auto', color: '#e2e8f0', fontSize: 13, textAlign: 'center', padding: 24 },
};

function ViewerBody({ filePath, fileName, mediaId }: DocumentViewerTarget) {
  const kind = viewerKind(fileName);
  const { PdfViewer, WordDocumentViewer } = viewers;
  if (kind === 'pdf' && PdfViewer) return <PdfViewer filePath={filePath} mediaId={mediaId} />;
  if (kind === 'docx' && WordDocumentViewer) return <WordDocumentViewer filePath={filePath} mediaId={mediaId} fileName={fileName} />;
  if (kind === 'other') return null;
  return <div style={S.plain}>This document can be saved with “⬇ Download” and opened in another program.</div>;
}

export function DocumentViewerOverlay({ filePath, fileName, mediaId, onClose }: DocumentViewerOverlayProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  const onBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) onClose();
  };

  return (
    <div style={S.backdrop} onClick={onBackdrop} role="dialog" aria-modal="true" aria-label={fileName}>
      <div style={S.header}>
        <FileText size={16} color="#fff" aria-hidden />
        <span style={S.name} title={fileName}>
          {fileName}
        </span>
        <button type="button" style={S.download} onClick={() => void downloadStoredFile(filePath, fileName, mediaId)}>
          ⬇ Download
        </button>
        <button type="button" style={S.close} onClick={onClose} aria-label="Close">
          ×
        </button>
      </div>
      <div style={S.body}>
        <ViewerBody filePath={filePath} fileName={fileName} mediaId={mediaId} />
      </div>
    </div>
  );
}
