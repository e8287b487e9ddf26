/** A note attachment shown over the window in the PDF or Word viewer. */
import { useEffect, useState } from 'react';
import { Download, X } from 'lucide-react';
import { fileKind } from '../../db';
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { openWithSystem, resolveAttachmentUrl, type NoteAttachment } from './attach';
import { KindIcon } from './KindIcon';

export interface AttachmentPreviewProps {
  att: NoteAttachment;
  onClose(): void;
  onDownload(): void;
}

type Source = { state: 'loading' } | { state: 'none' } | { state: 'ready'; path: string };

export function AttachmentPreview({ att, onClose, onDownload }: AttachmentPreviewProps) {
  const [source, setSource] = useState<Source>({ state: 'loading' });

  useEffect(() => {
    let live = true;
    resolveAttachmentUrl(att)
      .then((path) => live && setSource(path ? { state: 'ready', path } : { state: 'none' }))
      .catch(() => live && setSource({ state: 'none' }));
    return () => {
      live = false;
    };
  }, [att]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const kind = fileKind(att.fileName);
  let body;
  if (source.state === 'loading') body = <p className="note-preview-message muted">Loading…</p>;
  else if (source.state === 'none') body = <p className="note-preview-message">No copy of this file is available on this device.</p>;
  // The attachment's id stands in for a media id: annotations stay with it on this device.
  else if (kind === 'pdf') body = <PdfViewer filePath={source.path} mediaId={att.id} />;
  else if (kind === 'word') body = <WordDocumentViewer filePath={source.path} mediaId={att.id} fileName={att.fileName} />;
  else
    body = (
      <div className="note-preview-message">
        <KindIcon fileName={att.fileName} size={40} />
        <p>Preview not available for this file type.</p>
        <button type="button" className="btn" onClick={() => void openWithSystem(source.path)}>
          Open in Default App
        </button>
      </div>
    );

  return (
    <div className="note-preview-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" aria-label={att.fileName} className="note-preview">
        <header className="note-preview-head">
          <KindIcon fileName={att.fileName} />
          <strong className="note-attachment-name">{att.fileName}</strong>
          <button type="button" className="btn btn-sm" onClick={onDownload}>
            <Download size={14} aria-hidden="true" /> Save a Copy
          </button>
          <button type="button" className="btn btn-sm" onClick={onClose}>
            <X size={14} aria-hidden="true" /> Close
          </button>
        </header>
        <div className="note-preview-body">{body}</div>
      </div>
    </div>
  );
}
