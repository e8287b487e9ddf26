/** One media library file over the whole window: the viewer of its kind, or its icon when it has none. */
import { useEffect, useState } from 'react';
import type { MediaItem } from '../../db';
import { readLocalFileAsBlobUrl, resolveVideoSrc } from '../../lib/media';
import { getSignedUrl } from '../../lib/storage';
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { hasNativeBridge } from '../../platform/bridge';
import { MediaFileIcon } from './MediaFileIcon';
import { displayNameOf, downloadMediaCopy, previewKindOf } from './mediaLibrary';

type Row = Pick<MediaItem, 'id' | 'file_name' | 'file_path' | 'storage_path'>;

/** Where a picture of the row is read from (null: nowhere). */
export async function previewSource(row: Pick<MediaItem, 'file_path' | 'storage_path'>, desktopShell: boolean = hasNativeBridge()): Promise<string | null> {
  const path = row.file_path ?? '';
  if (desktopShell && path) return (await readLocalFileAsBlobUrl(path).catch(() => null)) ?? path;
  if (/^(blob:|https?:|data:)/i.test(path)) return path;
  if (row.storage_path) return getSignedUrl(row.storage_path).catch(() => null);
  return null;
}

export function MediaLibraryPreview({ row, onClose }: { row: Row; onClose: () => void }) {
  const kind = previewKindOf(row.file_name);
  const name = displayNameOf(row.file_name);
  const [src, setSrc] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    let made: string | null = null;
    const find = kind === 'video' ? resolveVideoSrc(row).then((s) => s || null) : kind === 'image' ? previewSource(row) : Promise.resolve(null);
    void find.then((url) => {
      if (url?.startsWith('blob:') && url !== row.file_path) made = url;
      if (live) setSrc(url);
      else if (made) URL.revokeObjectURL(made);
    });
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [row, kind]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  let content;
  if (kind === 'pdf') content = <div className="medialib-preview-doc"><PdfViewer filePath={row.file_path} mediaId={row.id} /></div>;
  else if (kind === 'docx') content = <div className="medialib-preview-doc"><WordDocumentViewer filePath={row.file_path} mediaId={row.id} fileName={name} /></div>;
  else if (kind === 'image') content = src ? <img className="medialib-preview-picture" src={src} alt={name} /> : null;
  else if (kind === 'video') content = src ? <video className="medialib-preview-picture" src={src} controls autoPlay /> : null;
  else
    content = (
      <div className="medialib-preview-none">
        <MediaFileIcon fileName={row.file_name} size={64} />
        <strong>{name}</strong>
        <p>Preview not available for this file type</p>
        {row.file_path && (
          <button type="button" className="settings-btn settings-btn-primary" onClick={() => void downloadMediaCopy(row, row.file_name)}>
            ⬇ Download to Open
          </button>
        )}
      </div>
    );

  return (
    <div className="medialib-preview" role="dialog" aria-modal="true" aria-label={name} onClick={(e) => e.target === e.currentTarget && onClose()}>
      <header className="medialib-preview-bar">
        <MediaFileIcon fileName={row.file_name} />
        <span className="medialib-preview-name">{name}</span>
        {row.file_path && (
          <button type="button" className="medialib-preview-button" onClick={() => void downloadMediaCopy(row, name)}>
            ⬇ Download
          </button>
        )}
        <button type="button" className="medialib-preview-button" aria-label="Close" title="Close" onClick={onClose}>
          ×
        </button>
      </header>
      <div className="medialib-preview-content" onClick={(e) => e.target === e.currentTarget && onClose()}>
        {content}
      </div>
    </div>
  );
}
