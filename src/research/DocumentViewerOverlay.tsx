/**
 * The full-screen viewer of one paper: a header with the name, a download
 * and a close button, and the viewer that the file's kind calls for. Escape
 * and a click on the dimmed background close it.
 *
 * The viewers are loaded on first use: pdf.js and the Word converters are
 * large and most sessions never open a paper.
 */
import { FileText } from 'lucide-react';
import { lazy, Suspense, useEffect, type CSSProperties, type MouseEvent } from 'react';
import { downloadStoredFile, viewerKind } from './files';

export interface DocumentViewerTarget {
  filePath: string;
  fileName: string;
  mediaId?: number | null;
}

export interface DocumentViewerOverlayProps extends DocumentViewerTarget {
  onClose: () => void;
}

const PdfViewer = lazy(() => import('../media/pdf/PdfViewer'));
const WordDocumentViewer = lazy(() => import('../media/word/WordDocumentViewer'));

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
  if (kind === 'pdf' || kind === 'docx')
    return (
      <Suspense fallback={<div style={S.plain}>Loading…</div>}>
        {kind === 'pdf' ? <PdfViewer filePath={filePath} mediaId={mediaId} /> : <WordDocumentViewer filePath={filePath} mediaId={mediaId} fileName={fileName} />}
      </Suspense>
    );
  return null;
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
