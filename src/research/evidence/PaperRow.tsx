/** One paper of the library views: icon, name (opening the viewer), date, and its buttons; the inline preview under it. */
import { PdfViewer } from '../../media/pdf/PdfViewer';
import { WordDocumentViewer } from '../../media/word/WordDocumentViewer';
import { downloadStoredFile, openStoredFile, viewerKind } from '../files';
import type { MediaItem } from '../records';
import { FileIcon } from './FileIcon';
import { evidenceLibraryStyles as S } from './styles';

// One formatter for every row: building one per call is what made long lists slow to draw.
const PAPER_DATE = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });

/** "Mar 5, 2024"; empty without a date. */
export function paperDate(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  const d = new Date(/[zZ]|[+-]\d\d:?\d\d$/.test(createdAt) ? createdAt : `${createdAt.replace(' ', 'T')}Z`);
  return Number.isNaN(d.getTime()) ? '' : PAPER_DATE.format(d);
}

/** Whether the paper gets a viewer and has a copy to show in it. */
export const isViewable = (p: MediaItem) => viewerKind(p.file_name) !== 'other' && Boolean(p.file_path || p.storage_path);

export interface PaperRowProps {
  paper: MediaItem;
  previewOpen: boolean;
  onTogglePreview: () => void;
  onOpenViewer: () => void;
  onRemove: () => void;
}

export function PaperRow({ paper, previewOpen, onTogglePreview, onOpenViewer, onRemove }: PaperRowProps) {
  const viewable = isViewable(paper);
  const kind = viewerKind(paper.file_name);
  return (
    <div>
      <div style={S.paperRow} data-paper-row={paper.file_name}>
        <FileIcon fileName={paper.file_name} size={20} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div
            role={viewable ? 'link' : undefined}
            tabIndex={viewable ? 0 : undefined}
            title={viewable ? 'Click to preview and annotate' : undefined}
            className={viewable ? 'evidence-paper-link' : undefined}
            onClick={viewable ? onOpenViewer : undefined}
            onKeyDown={viewable ? (e) => e.key === 'Enter' && onOpenViewer() : undefined}
            style={{
              fontSize: 13,
              fontWeight: 600,
              whiteSpace: 'nowrap',
              overflow: 'hidden',
              textOverflow: 'ellipsis',
              color: viewable ? 'var(--accent-text)' : 'var(--text-primary)',
              cursor: viewable ? 'pointer' : 'default',
            }}
          >
            {paper.file_name}
          </div>
          <div style={{ fontSize: 11, color: 'var(--text-muted)' }}>{paperDate(paper.created_at)}</div>
        </div>
        {viewable ? (
          <>
            <button type="button" style={previewOpen ? S.stopPreviewBtn : S.previewBtn} onClick={onTogglePreview}>
              {previewOpen ? '▲ Hide' : '▼ Preview'}
            </button>
            <button type="button" style={S.downloadBtn} title="Download" aria-label="Download" onClick={() => void downloadStoredFile(paper.file_path, paper.file_name, paper.id)}>
              ⬇
            </button>
          </>
        ) : null}
        {paper.file_path ? (
          <button type="button" style={S.openBtn} onClick={() => void openStoredFile(paper.file_path, paper.file_name)}>
            Open
          </button>
        ) : null}
        <button type="button" style={S.iconBtnDanger} title="Remove" aria-label="Remove" onClick={onRemove}>
          ×
        </button>
      </div>
      {previewOpen && viewable ? (
        <div style={{ height: 480, border: '1px solid var(--border)', borderRadius: 8, overflow: 'hidden', marginTop: 6, display: 'flex' }}>
          {kind === 'pdf' ? (
            <PdfViewer filePath={paper.file_path} mediaId={paper.id} />
          ) : (
            <WordDocumentViewer filePath={paper.file_path} mediaId={paper.id} fileName={paper.file_name} />
          )}
        </div>
      ) : null}
    </div>
  );
}
