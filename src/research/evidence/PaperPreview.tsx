/**
 * The procedure tab's own preview of a paper (a centred panel over the
 * window, without keyboard shortcut) and its download: the local copy
 * copied where the user chooses, or the bytes of the cloud copy's signed
 * link written there.
 */
import { FileWarning } from 'lucide-react';
import type { MouseEvent } from 'react';
import { isDirectUrl, readLocalFileAsBlobUrl } from '../../lib/media';
import { repairMediaPath } from '../../lib/fileTransfer';
import { getSignedUrl } from '../../lib/storage';
import { hasNativeBridge, invoke } from '../../platform/bridge';
import { askSavePath } from '../../platform/files';
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { extensionOf, type MediaItem } from '../records';
import { NO_COPY_MESSAGE } from '../files';

export type PreviewKind = 'image' | 'pdf' | 'word' | 'other';

export interface PaperPreviewTarget {
  source: string;
  filePath: string;
  storagePath: string;
  kind: PreviewKind;
  fileName: string;
  mediaId: number;
}

const IMAGE_EXTENSIONS = new Set(['jpg', 'jpeg', 'png', 'gif', 'webp']);

export function previewKind(fileName: string | null | undefined): PreviewKind {
  const ext = extensionOf(fileName);
  if (IMAGE_EXTENSIONS.has(ext)) return 'image';
  if (ext === 'pdf') return 'pdf';
  if (ext === 'docx' || ext === 'doc') return 'word';
  return 'other';
}

/** Whether a paper's name opens the preview: it has a copy and is a PDF or a Word file. */
export const hasCopy = (p: Pick<MediaItem, 'file_path' | 'storage_path'>) => Boolean(p.file_path || p.storage_path);
export const opensFromName = (p: MediaItem) => hasCopy(p) && /\.(pdf|docx|doc)$/.test((p.file_name ?? '').toLowerCase());

export async function previewTargetOf(paper: MediaItem): Promise<PaperPreviewTarget> {
  const kind = previewKind(paper.file_name);
  const filePath = paper.file_path || '';
  const storagePath = paper.storage_path || '';
  let source = filePath;
  if (kind === 'image') {
    if (filePath && hasNativeBridge()) source = (await readLocalFileAsBlobUrl(filePath)) ?? filePath;
    else if (!filePath && storagePath) source = (await getSignedUrl(storagePath)) ?? '';
  }
  return { source, filePath, storagePath, kind, fileName: paper.file_name, mediaId: paper.id };
}

/** Saves a copy of a paper where the user chooses; failures reach the console only. */
export async function downloadPaper(filePath: string, storagePath: string, fileName: string): Promise<void> {
  try {
    const signed = !filePath && storagePath ? ((await getSignedUrl(storagePath)) ?? '') : '';
    const source = filePath || signed;
    if (!source) {
      console.error(NO_COPY_MESSAGE);
      return;
    }
    if (hasNativeBridge()) {
      const target = await askSavePath(fileName);
      if (!target) return;
      if (filePath && !isDirectUrl(filePath)) {
        await invoke('plugin:fs|copy_file', { fromPath: repairMediaPath(filePath), toPath: target });
        return;
      }
      const res = await fetch(source);
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      await invoke('plugin:fs|write_file', { path: target, data: new Uint8Array(await res.arrayBuffer()) });
      return;
    }
    const link = document.createElement('a');
    link.href = source;
    link.download = fileName;
    link.click();
  } catch (e) {
    console.error('Download failed', e);
  }
}

const dark = '#1e293b';

export function PaperPreview({ target, onClose }: { target: PaperPreviewTarget; onClose: () => void }) {
  const download = () => void downloadPaper(target.filePath, target.storagePath, target.fileName);
  const onBackdrop = (e: MouseEvent) => e.target === e.currentTarget && onClose();
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={target.fileName}
      onClick={onBackdrop}
      style={{ position: 'fixed', inset: 0, zIndex: 500, background: 'rgba(0,0,0,0.82)', display: 'flex', alignItems: 'center', justifyContent: 'center' }}
    >
      <div style={{ width: '92vw', maxWidth: 900, height: '92vh', borderRadius: 14, overflow: 'hidden', display: 'flex', flexDirection: 'column', background: dark }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '10px 14px', background: '#0f172a', flexShrink: 0 }}>
          <span style={{ flex: 1, minWidth: 0, color: '#fff', fontSize: 13, fontWeight: 600, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }} title={target.fileName}>
            {target.fileName}
          </span>
          <button type="button" className="btn btn-primary btn-sm" onClick={download}>
            ⬇ Download
          </button>
          <button type="button" className="btn btn-sm" aria-label="Close preview" title="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <div style={{ flex: 1, minHeight: 0, overflow: 'auto', display: 'flex', background: dark }}>
          {target.kind === 'image' ? (
            <img src={target.source} alt={target.fileName} style={{ maxWidth: 'calc(100% - 32px)', maxHeight: '76vh', margin: 16, objectFit: 'contain', alignSelf: 'center', marginInline: 'auto' }} />
          ) : target.kind === 'pdf' ? (
            <PdfViewer filePath={target.filePath} mediaId={target.mediaId} />
          ) : target.kind === 'word' ? (
            <WordDocumentViewer filePath={target.filePath} mediaId={target.mediaId} fileName={target.fileName} />
          ) : (
            <div style={{ margin: 'auto', textAlign: 'center', color: '#e2e8f0' }}>
              <FileWarning size={40} aria-hidden />
              <div style={{ fontSize: 15, fontWeight: 600, marginTop: 10 }}>Preview not available</div>
              <div style={{ fontSize: 13, color: '#94a3b8', margin: '6px 0 14px' }}>This file type cannot be previewed inline.</div>
              <button type="button" className="btn btn-primary btn-sm" onClick={download}>
                ⬇ Download to Open
              </button>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
