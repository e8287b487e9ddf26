import { useEffect } from 'react';
import type { MediaItem } from '../../db';
import { PdfViewer } from '../pdf/PdfViewer';
import { WordDocumentViewer } from '../word/WordDocumentViewer';
import { KIND_ICONS, galleryDisplayName, galleryFileKind } from './items';
import './gallery.css';

export interface MediaPreviewOverlayProps {
  item: MediaItem;
  displaySrc: string | null;
  onClose: () => void;
  onDownload: () => void;
}

/** One gallery file over the whole window; the backdrop and Escape close it. */
export function MediaPreviewOverlay({ item, displaySrc, onClose, onDownload }: MediaPreviewOverlayProps) {
  const kind = galleryFileKind(item);
  const name = galleryDisplayName(item.file_name);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const viewer = kind === 'pdf' || (kind === 'word' && /\.docx$/i.test(item.file_name ?? ''));
  let content;
  if (kind === 'image') {
    content = displaySrc ? <img className="media-preview-picture" src={displaySrc} alt={name} /> : null;
  } else if (kind === 'pdf') {
    content = <PdfViewer filePath={item.file_path} mediaId={item.id} />;
  } else if (viewer) {
    // The viewer reads the local file, or the stored object when only the cloud holds it.
    content = (
      <div className="media-preview-doc">
        <WordDocumentViewer filePath={item.file_path ?? ''} mediaId={item.id} fileName={name} />
      </div>
    );
  } else {
    content = (
      <div className="media-preview-nopreview">
        <span style={{ fontSize: 72 }} aria-hidden="true">{KIND_ICONS[kind]}</span>
        <strong>{name}</strong>
        <p>This file type cannot be previewed directly.</p>
        <p>Download to open it.</p>
        <button type="button" className="btn btn-primary" onClick={onDownload}>↓ Download File</button>
      </div>
    );
  }

  return (
    <div className="media-preview-backdrop" role="presentation" onClick={onClose}>
      <div className="media-preview" role="dialog" aria-modal="true" aria-label={name} onClick={(e) => e.stopPropagation()}>
        <header className="media-preview-header">
          {kind !== 'image' && <span aria-hidden="true">{KIND_ICONS[kind]}</span>}
          <span className="media-preview-name">{name}</span>
          <button type="button" className="btn btn-sm" onClick={onDownload}>↓ Download</button>
          <button type="button" className="btn btn-sm btn-ghost" title="Close" aria-label="Close" onClick={onClose}>✕</button>
        </header>
        <div className={`media-preview-body${viewer ? ' media-preview-body-flush' : ''}`}>{content}</div>
      </div>
    </div>
  );
}

export default MediaPreviewOverlay;
